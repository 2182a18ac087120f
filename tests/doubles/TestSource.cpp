// Test source whose samples the test pushes itself.
#include "TestSource.h"

#include <algorithm>
#include <new>
#include <string.h>

#include "TestSourcePin.h"

// Delivers samples through one output pin without a thread of its own: the caller of Push supplies
// data and properties, and delivery happens on that caller's thread. At connection the pin offers
// its one configured type, and DecideAllocator tries the peer's allocator and then one of its own,
// each through Offer, which sizes it with DecideBufferSize and announces it to the peer. Push
// later draws its buffer from the connection and delivers it. The pin reads its settings from the
// configuration the filter copied at construction.
const CLSID CLSID_DspTestSource = {
    0x0b1b0e52, 0x4a8c, 0x4a53, {0x9d, 0x6e, 0x3c, 0x1f, 0x1e, 0x6a, 0x2b, 0x03}};

CTestSource* CTestSource::Make(const Config& config)
{
    HRESULT hr = S_OK;
    CTestSource* pSource = new (std::nothrow) CTestSource(config, &hr);
    if (pSource && FAILED(hr))
    {
        delete pSource;
        return nullptr;
    }
    return pSource;
}

CTestSource::CTestSource(const Config& config, HRESULT* phr)
    : CBaseFilter(L"Test source", nullptr, &m_csFilter, CLSID_DspTestSource),
      m_Config(config),
      m_pPin(nullptr)
{
    m_pPin = new (std::nothrow) CTestSourcePin(this, &m_csFilter, phr);
    if (!m_pPin) *phr = E_OUTOFMEMORY;
}

CTestSource::~CTestSource()
{
    delete m_pPin;
}

CBasePin* CTestSource::GetPin(int n)
{
    return n == 0 ? m_pPin : nullptr;
}

CTestSourcePin::CTestSourcePin(CTestSource* pSource, CCritSec* pLock, HRESULT* phr)
    : CBaseOutputPin(L"Test source pin", pSource, pLock, phr, L"Out"), m_pSource(pSource)
{
}

HRESULT CTestSourcePin::CheckMediaType(const CMediaType* pmt)
{
    return *pmt == m_pSource->GetConfig().m_mt ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTestSourcePin::GetMediaType(int iPosition, CMediaType* pmt)
{
    if (iPosition < 0) return E_INVALIDARG;
    if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
    *pmt = m_pSource->GetConfig().m_mt;
    return S_OK;
}

HRESULT CTestSourcePin::Offer(IMemInputPin* pPin, IMemAllocator* pAlloc,
                              const ALLOCATOR_PROPERTIES& request)
{
    // DecideBufferSize takes a writable pointer, so it gets a copy and request stays unchanged for
    // a second offer.
    ALLOCATOR_PROPERTIES props = request;
    const HRESULT hr = DecideBufferSize(pAlloc, &props);
    if (FAILED(hr)) return hr;
    return pPin->NotifyAllocator(pAlloc, m_pSource->GetConfig().m_bReadOnly ? TRUE : FALSE);
}

// The base sequence, with the configured read-only flag and the choice of never taking
// the peer's allocator.
HRESULT CTestSourcePin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc)
{
    *ppAlloc = nullptr;
    ALLOCATOR_PROPERTIES request = {};
    // A peer may decline to state requirements; the request is then reset to zeros, and the
    // configured sizes decide in DecideBufferSize.
    if (FAILED(pPin->GetAllocatorRequirements(&request))) request = ALLOCATOR_PROPERTIES();
    IMemAllocator* pAlloc = nullptr;
    if (!m_pSource->GetConfig().m_bOwnAllocator && SUCCEEDED(pPin->GetAllocator(&pAlloc)) && pAlloc)
    {
        // On success the reference obtained from GetAllocator passes to the caller through
        // ppAlloc; on refusal it is released before pAlloc is reused for the pin's own allocator.
        if (SUCCEEDED(Offer(pPin, pAlloc, request)))
        {
            *ppAlloc = pAlloc;
            return S_OK;
        }
        pAlloc->Release();
        pAlloc = nullptr;
    }
    HRESULT hr = InitAllocator(&pAlloc);
    if (FAILED(hr)) return hr;
    hr = Offer(pPin, pAlloc, request);
    if (FAILED(hr))
    {
        pAlloc->Release();
        return hr;
    }
    *ppAlloc = pAlloc;
    return S_OK;
}

HRESULT CTestSourcePin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest)
{
    const CTestSource::Config& config = m_pSource->GetConfig();
    ALLOCATOR_PROPERTIES request = *pRequest;
    // The larger of the peer's and the configured value wins: a request for 4 buffers of 1000
    // bytes against the defaults of 2 and 4096 becomes 4 of 4096. An alignment of 0 becomes 1.
    request.cBuffers = std::max(request.cBuffers, config.m_cBuffers);
    request.cbBuffer = std::max(request.cbBuffer, config.m_cbBuffer);
    request.cbAlign = std::max(request.cbAlign, 1L);
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = pAlloc->SetProperties(&request, &actual);
    if (FAILED(hr)) return hr;
    // SetProperties can succeed and still grant less than was asked, so the granted buffer size is
    // compared as well.
    return actual.cbBuffer < request.cbBuffer ? E_FAIL : S_OK;
}

// Sets the stream identifier, which only IMediaSample2 reaches.
static HRESULT SetStreamId(IMediaSample* pSample, DWORD dwStreamId)
{
    IMediaSample2* pSample2 = nullptr;
    HRESULT hr = pSample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&pSample2));
    if (FAILED(hr)) return hr;
    AM_SAMPLE2_PROPERTIES props = {};
    // SetProperties takes the whole structure, so the current values are read first and only the
    // stream identifier is changed.
    hr = pSample2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props));
    if (SUCCEEDED(hr))
    {
        props.dwStreamId = dwStreamId;
        hr = pSample2->SetProperties(sizeof(props), reinterpret_cast<const BYTE*>(&props));
    }
    pSample2->Release();
    return hr;
}

HRESULT CTestSourcePin::Push(const SampleSpec& wanted, const void** ppDelivered)
{
    IMediaSample* pSample = nullptr;
    HRESULT hr = GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* pData = nullptr;
    hr = pSample->GetPointer(&pData);
    const long cb = static_cast<long>(wanted.m_Data.size());
    // Data may fill the buffer exactly: 4096 bytes fit a 4096-byte buffer, while 4097 give
    // VFW_E_BUFFER_OVERFLOW, with nothing copied or delivered.
    if (SUCCEEDED(hr) && cb > pSample->GetSize()) hr = VFW_E_BUFFER_OVERFLOW;
    if (SUCCEEDED(hr))
    {
        if (cb > 0) memcpy(pData, wanted.m_Data.data(), wanted.m_Data.size());
        pSample->SetActualDataLength(cb);
        REFERENCE_TIME tStart = wanted.m_tStart;
        REFERENCE_TIME tStop = wanted.m_tStop;
        // A null start clears the times. Properties that are not wanted are cleared explicitly,
        // here and below, because a pooled sample can still carry values from its last use.
        pSample->SetTime(wanted.m_bTime ? &tStart : nullptr,
                         wanted.m_bTime && wanted.m_bStopTime ? &tStop : nullptr);
        LONGLONG llStart = wanted.m_llMediaStart;
        LONGLONG llStop = wanted.m_llMediaStop;
        if (wanted.m_bMediaTime)
            pSample->SetMediaTime(&llStart, &llStop);
        else
            pSample->SetMediaTime(nullptr, nullptr);
        pSample->SetSyncPoint(wanted.m_bSyncPoint ? TRUE : FALSE);
        pSample->SetPreroll(wanted.m_bPreroll ? TRUE : FALSE);
        pSample->SetDiscontinuity(wanted.m_bDiscontinuity ? TRUE : FALSE);
        pSample->SetMediaType(const_cast<AM_MEDIA_TYPE*>(wanted.m_pType));
        if (wanted.m_dwStreamId != AM_STREAM_MEDIA) hr = SetStreamId(pSample, wanted.m_dwStreamId);
        // The identity is stored before delivery, so the caller has it even when Deliver fails.
        if (ppDelivered) *ppDelivered = pSample;
        if (SUCCEEDED(hr)) hr = Deliver(pSample);
    }
    // Reached on success and failure alike once a buffer was had; a peer that keeps the sample
    // needs its own reference.
    pSample->Release();
    return hr;
}

HRESULT STDMETHODCALLTYPE CTestSourcePin::Notify(IBaseFilter* pSender, Quality)
{
    // The sender is stored before the count rises, so a thread that sees the new count does not
    // find an older sender.
    m_pQualitySender = pSender;
    InterlockedIncrement(&m_cQuality);
    return S_OK;
}
