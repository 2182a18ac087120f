// CBaseOutputPin: allocator negotiation and delivery to the peer's IMemInputPin.
#include "baseoutputpin.h"

#include <uuids.h>
#include <vfwmsgs.h>

// Pushes samples and stream events to the connected input pin and settles the allocator both ends
// use. While connecting, CheckConnect obtains the peer's IMemInputPin, CompleteConnect stores what
// DecideAllocator returns, and BreakConnect gives both back. Active must commit the allocator
// before GetDeliveryBuffer can supply samples. Samples travel through m_pInputPin, while end of
// stream, flushes and segments go through m_Connected.
CBaseOutputPin::CBaseOutputPin(const WCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock,
                               HRESULT* phr, LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_OUTPUT),
      m_pAllocator(nullptr),
      m_pInputPin(nullptr)
{
}

CBaseOutputPin::~CBaseOutputPin()
{
    if (m_pAllocator) m_pAllocator->Release();
    if (m_pInputPin) m_pInputPin->Release();
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pPin)
{
    // The base check turns away a null peer and one of the same direction, so pPin can be used
    // below.
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr)) return hr;
    IMemInputPin* pInputPin = nullptr;
    hr = pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pInputPin));
    if (FAILED(hr) || !pInputPin) return VFW_E_NO_TRANSPORT;
    // Drops an interface kept from an earlier check, which would otherwise leak when overwritten.
    if (m_pInputPin) m_pInputPin->Release();
    m_pInputPin = pInputPin;
    return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect()
{
    if (m_pAllocator)
    {
        // The peer may hold its own reference from NotifyAllocator, so releasing ours need not end
        // the allocator. Decommit makes GetBuffer fail regardless.
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    if (m_pInputPin)
    {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin* /*pReceivePin*/)
{
    // Depends on CheckConnect having stored the interface; a derived CheckConnect that skips this
    // class's version ends up here.
    if (!m_pInputPin) return E_UNEXPECTED;
    if (m_pAllocator)
    {
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    IMemAllocator* pAllocator = nullptr;
    const HRESULT hr = DecideAllocator(m_pInputPin, &pAllocator);
    // m_pInputPin is kept on failure. Connect runs CheckConnect once for all candidate types, so
    // the next type still needs it; BreakConnect releases it if they all fail.
    if (FAILED(hr)) return hr;
    m_pAllocator = pAllocator;
    return S_OK;
}

// Sizes pAlloc with DecideBufferSize and tells the input pin; on failure nothing is
// kept and the caller still owns pAlloc.
static HRESULT OfferAllocator(CBaseOutputPin* pPin, IMemInputPin* pInputPin, IMemAllocator* pAlloc,
                              ALLOCATOR_PROPERTIES* pRequest)
{
    // Works on a copy, so changes DecideBufferSize makes for one allocator do not carry over. If
    // the peer asks for 1 buffer and the first offer raises that to 4, the second offer starts
    // from 1 again.
    ALLOCATOR_PROPERTIES request = *pRequest;
    HRESULT hr = pPin->DecideBufferSize(pAlloc, &request);
    if (FAILED(hr)) return hr;
    return pInputPin->NotifyAllocator(pAlloc, FALSE);
}

// The input pin's requirements (E_NOTIMPL or any failure: none, an alignment of 1),
// then its allocator, else our own from InitAllocator.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** pAlloc)
{
    if (!pPin || !pAlloc) return E_POINTER;
    *pAlloc = nullptr;

    ALLOCATOR_PROPERTIES request = {};
    // A failed call may have written part of the structure, so it is reset to zeros.
    if (FAILED(pPin->GetAllocatorRequirements(&request))) request = ALLOCATOR_PROPERTIES();
    // Also covers a peer that succeeds but leaves the alignment at 0, which the platform's memory
    // allocator rejects.
    if (request.cbAlign == 0) request.cbAlign = 1;

    IMemAllocator* pAllocator = nullptr;
    HRESULT hr = pPin->GetAllocator(&pAllocator);
    if (SUCCEEDED(hr) && pAllocator)
    {
        hr = OfferAllocator(this, pPin, pAllocator, &request);
        // The reference from GetAllocator passes to the caller. If either sizing or notification
        // fails, the peer's allocator is released below and our own is tried.
        if (SUCCEEDED(hr))
        {
            *pAlloc = pAllocator;
            return S_OK;
        }
    }
    if (pAllocator)
    {
        pAllocator->Release();
        pAllocator = nullptr;
    }

    // Virtual, so a derived pin can supply its own kind of allocator as the fallback.
    hr = InitAllocator(&pAllocator);
    if (FAILED(hr) || !pAllocator) return FAILED(hr) ? hr : E_NOINTERFACE;
    hr = OfferAllocator(this, pPin, pAllocator, &request);
    if (FAILED(hr))
    {
        pAllocator->Release();
        return hr;
    }
    *pAlloc = pAllocator;
    return S_OK;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAlloc)
{
    if (!ppAlloc) return E_POINTER;
    *ppAlloc = nullptr;
    return CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                            reinterpret_cast<void**>(ppAlloc));
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                          REFERENCE_TIME* pEndTime, DWORD dwFlags)
{
    if (!ppSample) return E_POINTER;
    *ppSample = nullptr;
    IMemAllocator* pAllocator = m_pAllocator;
    if (!m_Connected || !pAllocator) return VFW_E_NOT_CONNECTED;
    // May block until a sample is free, so the filter lock must not be held here: Stop needs that
    // lock to reach Inactive, whose Decommit wakes the waiting thread.
    return pAllocator->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample)
{
    if (!pSample) return E_POINTER;
    IMemInputPin* pInputPin = m_pInputPin;
    if (!m_Connected || !pInputPin) return VFW_E_NOT_CONNECTED;
    // The peer's result comes back unchanged. A CBaseInputPin that is flushing answers S_FALSE, so
    // callers should stop sending on anything but S_OK, not just on failures.
    return pInputPin->Receive(pSample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    IPin* pConnected = m_Connected;
    if (!pConnected) return VFW_E_NOT_CONNECTED;
    return pConnected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush()
{
    IPin* pConnected = m_Connected;
    if (!pConnected) return VFW_E_NOT_CONNECTED;
    return pConnected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush()
{
    IPin* pConnected = m_Connected;
    if (!pConnected) return VFW_E_NOT_CONNECTED;
    // Has to follow DeliverBeginFlush: a CBaseInputPin peer keeps refusing samples until EndFlush
    // or Inactive clears its flag.
    return pConnected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    IPin* pConnected = m_Connected;
    if (!pConnected) return VFW_E_NOT_CONNECTED;
    return pConnected->NewSegment(tStart, tStop, dRate);
}

HRESULT CBaseOutputPin::Active()
{
    // Failing here makes CBaseFilter::Pause fail and deactivate the pins it had already activated.
    if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive()
{
    m_bRunTimeError = false;
    // Having no allocator is no error when stopping, unlike in Active, so Stop does not report a
    // failure for this pin.
    if (!m_pAllocator) return S_OK;
    return m_pAllocator->Decommit();
}

HRESULT STDMETHODCALLTYPE CBaseOutputPin::EndOfStream()
{
    // Replaces CBasePin's version, which would accept the call with S_OK.
    return E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE CBaseOutputPin::BeginFlush()
{
    return E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE CBaseOutputPin::EndFlush()
{
    return E_UNEXPECTED;
}
