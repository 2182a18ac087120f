// CBaseInputPin: IMemInputPin, flushing state and the streaming check.
#include "baseinputpin.h"

#include <string.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include "basefilter.h"

// Takes samples from the upstream pin and holds the allocator agreed with it. Upstream may ask
// GetAllocator for a proposal and names its choice through NotifyAllocator; BreakConnect drops it.
// Receive first asks CheckStreaming, then fills m_SampleProps, which the next sample overwrites.
// BeginFlush, EndFlush and Inactive change the flags that CheckStreaming reads. PassNotify sends
// quality messages the other way, to the sink or the connected pin.
CBaseInputPin::CBaseInputPin(const WCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock,
                             HRESULT* phr, LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_INPUT),
      m_pAllocator(nullptr),
      m_bReadOnly(FALSE),
      m_bFlushing(FALSE),
      m_SampleProps()
{
}

CBaseInputPin::~CBaseInputPin()
{
    if (m_pAllocator) m_pAllocator->Release();
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IMemInputPin))
        return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (!ppAllocator) return E_POINTER;
    CAutoLock lock(m_pLock);
    // Once an allocator is held, whether created here or kept by NotifyAllocator, later calls
    // return that same one.
    if (!m_pAllocator)
    {
        const HRESULT hr =
            CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IMemAllocator, reinterpret_cast<void**>(&m_pAllocator));
        if (FAILED(hr) || !m_pAllocator)
        {
            m_pAllocator = nullptr;
            *ppAllocator = nullptr;
            return FAILED(hr) ? hr : E_NOINTERFACE;
        }
    }
    // The creation reference stays with the pin; this one belongs to the caller.
    m_pAllocator->AddRef();
    *ppAllocator = m_pAllocator;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly)
{
    if (!pAllocator) return E_POINTER;
    CAutoLock lock(m_pLock);
    // AddRef comes first because upstream may hand back the very allocator GetAllocator proposed;
    // releasing first could destroy it.
    pAllocator->AddRef();
    if (m_pAllocator) m_pAllocator->Release();
    m_pAllocator = pAllocator;
    m_bReadOnly = bReadOnly;
    return S_OK;
}

// Takes no lock, as Connect, ReceiveConnection and Disconnect call it with the lock held. It also
// runs after a failed attempt, when there may be no allocator yet.
HRESULT CBaseInputPin::BreakConnect()
{
    if (m_pAllocator)
    {
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    m_bReadOnly = FALSE;
    return S_OK;
}

// The properties of a sample without IMediaSample2, read through IMediaSample. A type
// change is flagged, but pMediaType stays null: the type copy that GetMediaType hands
// out is freed here, as nothing else would free it.
static HRESULT ReadSampleProperties(IMediaSample* pSample, AM_SAMPLE2_PROPERTIES* pProps)
{
    // m_SampleProps is reused from sample to sample and the flags below are OR-ed in, so old
    // values must go first.
    memset(pProps, 0, sizeof(*pProps));
    pProps->cbData = sizeof(*pProps);
    pProps->dwStreamId = AM_STREAM_MEDIA;

    HRESULT hr = pSample->GetTime(&pProps->tStart, &pProps->tStop);
    if (SUCCEEDED(hr))
    {
        pProps->dwSampleFlags |= AM_SAMPLE_TIMEVALID;
        // GetTime returns VFW_S_NO_STOP_TIME, a success code, when only the start time is set;
        // then just TIMEVALID is flagged.
        if (hr == S_OK) pProps->dwSampleFlags |= AM_SAMPLE_STOPVALID;
    }
    // These queries answer no with S_FALSE, which SUCCEEDED would accept, hence the comparison
    // with S_OK.
    if (pSample->IsSyncPoint() == S_OK) pProps->dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
    if (pSample->IsPreroll() == S_OK) pProps->dwSampleFlags |= AM_SAMPLE_PREROLL;
    if (pSample->IsDiscontinuity() == S_OK) pProps->dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;

    AM_MEDIA_TYPE* pmt = nullptr;
    if (pSample->GetMediaType(&pmt) == S_OK && pmt)
    {
        pProps->dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
        DeleteMediaType(pmt);
    }

    pProps->lActual = pSample->GetActualDataLength();
    pProps->cbBuffer = pSample->GetSize();
    hr = pSample->GetPointer(&pProps->pbBuffer);
    if (FAILED(hr)) return hr;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::Receive(IMediaSample* pSample)
{
    if (!pSample) return E_POINTER;
    HRESULT hr = CheckStreaming();
    // CheckStreaming returns S_FALSE during a flush. That is a success code, so testing with
    // FAILED would let the sample through.
    if (hr != S_OK) return hr;

    IMediaSample2* pSample2 = nullptr;
    if (SUCCEEDED(
            pSample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&pSample2))) &&
        pSample2)
    {
        hr =
            pSample2->GetProperties(sizeof(m_SampleProps), reinterpret_cast<BYTE*>(&m_SampleProps));
        pSample2->Release();
        // Other success codes are folded into S_OK, since ReceiveMultiple treats anything else as
        // a refusal.
        return FAILED(hr) ? hr : S_OK;
    }
    return ReadSampleProperties(pSample, &m_SampleProps);
}

// Stops at the first sample that is not accepted with S_OK and returns its result.
HRESULT STDMETHODCALLTYPE CBaseInputPin::ReceiveMultiple(IMediaSample** pSamples, long nSamples,
                                                         long* nSamplesProcessed)
{
    if (!pSamples || !nSamplesProcessed) return E_POINTER;
    *nSamplesProcessed = 0;
    HRESULT hr = S_OK;
    // Receive is virtual, so a derived pin's processing runs for each sample. If a flush begins
    // before the third of five samples, the result is S_FALSE with a count of 2; with no samples
    // it is S_OK and 0.
    for (long i = 0; i < nSamples; i++)
    {
        hr = Receive(pSamples[i]);
        if (hr != S_OK) break;
        (*nSamplesProcessed)++;
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::ReceiveCanBlock()
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps)
{
    if (!pProps) return E_POINTER;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::BeginFlush()
{
    CAutoLock lock(m_pLock);
    // Only raises the flag that turns new samples away; a Receive already past CheckStreaming
    // carries on.
    m_bFlushing = TRUE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::EndFlush()
{
    CAutoLock lock(m_pLock);
    m_bFlushing = FALSE;
    // A flush also clears a run-time error, so samples are accepted again afterwards.
    m_bRunTimeError = false;
    return S_OK;
}

// Input pins get no quality messages from downstream; the call is accepted and ignored.
HRESULT STDMETHODCALLTYPE CBaseInputPin::Notify(IBaseFilter* /*pSender*/, Quality /*q*/)
{
    return S_OK;
}

HRESULT CBaseInputPin::CheckStreaming()
{
    // The order decides which result wins: stopped hides a flush, and a flush hides a run-time
    // error. A pin that is both flushing and in error returns S_FALSE.
    if (IsStopped()) return VFW_E_WRONG_STATE;
    if (m_bFlushing) return S_FALSE;
    if (m_bRunTimeError) return VFW_E_RUNTIME_ERROR;
    return S_OK;
}

HRESULT CBaseInputPin::PassNotify(Quality& q)
{
    IQualityControl* pSink = m_pQSink;
    // A sink replaces the upstream route completely; its result is returned even if it fails, and
    // the connected pin is not tried.
    if (pSink) return pSink->Notify(m_pFilter, q);

    IPin* pConnected = m_Connected;
    if (!pConnected) return VFW_E_NOT_FOUND;
    IQualityControl* pUpstream = nullptr;
    HRESULT hr =
        pConnected->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&pUpstream));
    if (FAILED(hr) || !pUpstream) return VFW_E_NOT_FOUND;
    hr = pUpstream->Notify(m_pFilter, q);
    pUpstream->Release();
    return hr;
}

// Stopping decommits the allocator, which releases a sender blocked in GetBuffer.
HRESULT CBaseInputPin::Inactive()
{
    m_bRunTimeError = false;
    // Cleared so that a stop in the middle of a flush does not leave the next run refusing
    // samples.
    m_bFlushing = FALSE;
    if (!m_pAllocator) return S_OK;
    return m_pAllocator->Decommit();
}
