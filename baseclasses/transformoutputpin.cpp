// CTransformOutputPin: output types and buffer sizes from the filter, quality messages,
// and IMediaSeeking through a pass-through to the pin upstream of the input.
#include "transformoutputpin.h"

#include <dshow.h>

#include <new>

#include "memallocator.h"
#include "seekingpassthru.h"
#include "transformfilter.h"
#include "transforminputpin.h"

CTransformOutputPin::CTransformOutputPin(const WCHAR* pObjectName,
                                         CTransformFilter* pTransformFilter, HRESULT* phr,
                                         LPCWSTR pName)
    : CBaseOutputPin(pObjectName, pTransformFilter, &pTransformFilter->m_csFilter, phr, pName),
      m_pPosition(nullptr),
      m_pTransformFilter(pTransformFilter)
{
}

// m_pPosition is the pass-through's non-delegating unknown seen as an IUnknown; calls go
// through the type it really has.
static INonDelegatingUnknown* PassThru(LPUNKNOWN pPosition)
{
    return reinterpret_cast<INonDelegatingUnknown*>(pPosition);
}

CTransformOutputPin::~CTransformOutputPin()
{
    if (m_pPosition) PassThru(m_pPosition)->NonDelegatingRelease();
}

// The pass-through is made on the first request without a lock: the first request can
// come from downstream on the streaming thread (a renderer asking for the position at end
// of stream) while Stop holds the filter lock and waits for that thread. Racing requests
// each make one; the first published wins and the others are released.
HRESULT STDMETHODCALLTYPE CTransformOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid != IID_IMediaSeeking) return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    LPUNKNOWN pPosition = static_cast<LPUNKNOWN>(InterlockedCompareExchangePointer(
        reinterpret_cast<PVOID volatile*>(&m_pPosition), nullptr, nullptr));
    if (!pPosition)
    {
        HRESULT hr = S_OK;
        CPosPassThru* pPassThru = new (std::nothrow) CPosPassThru(
            L"Seeking pass-through", static_cast<IPin*>(this), &hr, m_pTransformFilter->m_pInput);
        if (!pPassThru) return E_OUTOFMEMORY;
        if (FAILED(hr))
        {
            delete pPassThru;
            return hr;
        }
        pPassThru->NonDelegatingAddRef();
        LPUNKNOWN pMade =
            reinterpret_cast<LPUNKNOWN>(static_cast<INonDelegatingUnknown*>(pPassThru));
        pPosition = static_cast<LPUNKNOWN>(InterlockedCompareExchangePointer(
            reinterpret_cast<PVOID volatile*>(&m_pPosition), pMade, nullptr));
        if (pPosition)
            pPassThru->NonDelegatingRelease();
        else
            pPosition = pMade;
    }
    return PassThru(pPosition)->NonDelegatingQueryInterface(riid, ppv);
}

HRESULT STDMETHODCALLTYPE CTransformOutputPin::QueryId(LPWSTR* Id)
{
    if (!Id) return E_POINTER;
    *Id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof(L"Out")));
    if (!*Id) return E_OUTOFMEMORY;
    CopyMemory(*Id, L"Out", sizeof(L"Out"));
    return S_OK;
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pPin)
{
    if (!m_pTransformFilter->m_pInput->IsConnected()) return E_UNEXPECTED;
    const HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pPin);
    if (FAILED(hr)) return hr;
    return CBaseOutputPin::CheckConnect(pPin);
}

HRESULT CTransformOutputPin::BreakConnect()
{
    m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
    return CBaseOutputPin::BreakConnect();
}

// The allocator is agreed before the filter's hook runs, so that the hook (an in-place
// filter reconnecting its input) finds the downstream allocator in place.
HRESULT CTransformOutputPin::CompleteConnect(IPin* pReceivePin)
{
    const HRESULT hr = CBaseOutputPin::CompleteConnect(pReceivePin);
    if (FAILED(hr)) return hr;
    return m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, pReceivePin);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* mtOut)
{
    CTransformInputPin* const pInput = m_pTransformFilter->m_pInput;
    if (!pInput->IsConnected()) return E_INVALIDARG;
    return m_pTransformFilter->CheckTransform(&pInput->CurrentMediaType(), mtOut);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* pmt)
{
    const HRESULT hr = CBaseOutputPin::SetMediaType(pmt);
    if (FAILED(hr)) return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, pmt);
}

// The input pin's requirements are read as the base class reads them; a failure of any
// step with our allocator leaves the whole choice to the base class.
HRESULT CTransformOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc)
{
    if (!pPin || !ppAlloc) return E_POINTER;
    *ppAlloc = nullptr;
    ALLOCATOR_PROPERTIES request = {};
    if (FAILED(pPin->GetAllocatorRequirements(&request))) request = ALLOCATOR_PROPERTIES();
    if (request.cbAlign == 0) request.cbAlign = 1;

    IMemAllocator* pOwn = nullptr;
    if (SUCCEEDED(CMemAllocator::Create(&pOwn)))
    {
        HRESULT hr = DecideBufferSize(pOwn, &request);
        if (SUCCEEDED(hr)) hr = pPin->NotifyAllocator(pOwn, FALSE);
        if (SUCCEEDED(hr))
        {
            *ppAlloc = pOwn;
            return S_OK;
        }
        pOwn->Release();
    }
    return CBaseOutputPin::DecideAllocator(pPin, ppAlloc);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp)
{
    return m_pTransformFilter->DecideBufferSize(pAlloc, pProp);
}

// The output types depend on the input type, so there are none before it is known.
HRESULT CTransformOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    if (!m_pTransformFilter->m_pInput->IsConnected()) return VFW_S_NO_MORE_ITEMS;
    return m_pTransformFilter->GetMediaType(iPosition, pMediaType);
}

HRESULT STDMETHODCALLTYPE CTransformOutputPin::Notify(IBaseFilter*, Quality q)
{
    const HRESULT hr = m_pTransformFilter->AlterQuality(q);
    if (hr != S_FALSE) return hr;
    return m_pTransformFilter->m_pInput->PassNotify(q);
}
