// CTransformFilter: the pins, the state changes with their streaming hooks, and the
// per-sample path from input buffer to output buffer.
#include "transformfilter.h"

#include <dshow.h>

#include <new>

#include "transforminputpin.h"
#include "transformoutputpin.h"

CTransformFilter::CTransformFilter(const WCHAR* pName, LPUNKNOWN pUnk, REFCLSID clsid)
    : CBaseFilter(pName, pUnk, &m_csFilter, clsid),
      m_bEOSDelivered(FALSE),
      m_bSampleSkipped(FALSE),
      m_bQualityChanged(FALSE),
      m_pInput(nullptr),
      m_pOutput(nullptr)
{
}

CTransformFilter::~CTransformFilter()
{
    delete m_pOutput;
    delete m_pInput;
}

int CTransformFilter::GetPinCount()
{
    return 2;
}

// The pins are made together under the filter lock, input first, by the CreateInputPin
// and CreateOutputPin hooks; m_pInput is published last, so a reader that sees it set
// sees both pins.
CBasePin* CTransformFilter::GetPin(int n)
{
    if (!m_pInput)
    {
        CAutoLock lock(&m_csFilter);
        if (!m_pInput)
        {
            HRESULT hr = S_OK;
            CTransformInputPin* pInput = CreateInputPin(&hr);
            CTransformOutputPin* pOutput = nullptr;
            if (pInput && SUCCEEDED(hr)) pOutput = CreateOutputPin(&hr);
            if (!pOutput || FAILED(hr))
            {
                delete pOutput;
                delete pInput;
                return nullptr;
            }
            m_pOutput = pOutput;
            MemoryBarrier();
            m_pInput = pInput;
        }
    }
    if (n == 0) return m_pInput;
    if (n == 1) return m_pOutput;
    return nullptr;
}

CTransformInputPin* CTransformFilter::CreateInputPin(HRESULT* phr)
{
    return new (std::nothrow) CTransformInputPin(L"Transform input pin", this, phr, L"XForm In");
}

CTransformOutputPin* CTransformFilter::CreateOutputPin(HRESULT* phr)
{
    return new (std::nothrow) CTransformOutputPin(L"Transform output pin", this, phr, L"XForm Out");
}

HRESULT STDMETHODCALLTYPE CTransformFilter::FindPin(LPCWSTR Id, IPin** ppPin)
{
    if (!ppPin) return E_POINTER;
    *ppPin = nullptr;
    if (!Id) return E_POINTER;
    int n;
    if (lstrcmpW(Id, L"In") == 0)
        n = 0;
    else if (lstrcmpW(Id, L"Out") == 0)
        n = 1;
    else
        return VFW_E_NOT_FOUND;
    CBasePin* pPin = GetPin(n);
    if (!pPin) return E_OUTOFMEMORY;
    *ppPin = pPin;
    (*ppPin)->AddRef();
    return S_OK;
}

// Both pins are deactivated before the receive lock is taken: decommitting the
// allocators makes a streaming thread blocked in GetBuffer give up and leave Receive.
HRESULT STDMETHODCALLTYPE CTransformFilter::Stop()
{
    CAutoLock lock(&m_csFilter);
    if (m_State == State_Stopped) return S_OK;
    m_bEOSDelivered = FALSE;
    if (!m_pInput || !m_pInput->IsConnected() || !m_pOutput->IsConnected())
        return CBaseFilter::Stop();

    m_pInput->Inactive();
    m_pOutput->Inactive();
    CAutoLock receiveLock(&m_csReceive);
    const HRESULT hr = StopStreaming();
    if (FAILED(hr)) return hr;
    m_State = State_Stopped;
    return S_OK;
}

// A pin that fails Active leaves the filter stopped (CBaseFilter::Pause), so streaming
// started here is stopped again and the failure returned.
HRESULT STDMETHODCALLTYPE CTransformFilter::Pause()
{
    CAutoLock lock(&m_csFilter);
    bool bStarted = false;
    if (m_State == State_Stopped)
    {
        const bool bInput = m_pInput && m_pInput->IsConnected();
        const bool bOutput = m_pOutput && m_pOutput->IsConnected();
        if (bInput && bOutput)
        {
            CAutoLock receiveLock(&m_csReceive);
            m_bSampleSkipped = FALSE;
            m_bQualityChanged = FALSE;
            const HRESULT hr = StartStreaming();
            if (FAILED(hr)) return hr;
            bStarted = true;
        }
        else if (bOutput && !m_bEOSDelivered)
        {
            // No input, so no data will come: downstream must not wait for any. The
            // filter's own end of stream takes the base pin's path, past any gate a
            // derived pin keeps for deliveries of its own.
            m_pOutput->CBaseOutputPin::DeliverEndOfStream();
            m_bEOSDelivered = TRUE;
        }
    }
    const HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr) && bStarted)
    {
        CAutoLock receiveLock(&m_csReceive);
        StopStreaming();
    }
    return hr;
}

HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*)
{
    return E_UNEXPECTED;
}

HRESULT CTransformFilter::StartStreaming()
{
    return S_OK;
}

HRESULT CTransformFilter::StopStreaming()
{
    return S_OK;
}

HRESULT CTransformFilter::AlterQuality(Quality)
{
    return S_FALSE;
}

HRESULT CTransformFilter::SetMediaType(PIN_DIRECTION, const CMediaType*)
{
    return S_OK;
}

HRESULT CTransformFilter::CheckConnect(PIN_DIRECTION, IPin*)
{
    return S_OK;
}

HRESULT CTransformFilter::BreakConnect(PIN_DIRECTION)
{
    return S_OK;
}

HRESULT CTransformFilter::CompleteConnect(PIN_DIRECTION, IPin*)
{
    return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* pSample)
{
    if (!pSample) return E_POINTER;
    if (m_pInput->SampleProps()->dwStreamId != AM_STREAM_MEDIA) return m_pOutput->Deliver(pSample);

    IMediaSample* pOutSample = nullptr;
    HRESULT hr = InitializeOutputSample(pSample, &pOutSample);
    if (FAILED(hr)) return hr;
    hr = Transform(pSample, pOutSample);
    if (hr == S_OK)
    {
        m_bSampleSkipped = FALSE;
        hr = m_pOutput->Deliver(pOutSample);
    }
    else if (hr == S_FALSE)
    {
        m_bSampleSkipped = TRUE;
        if (!m_bQualityChanged)
        {
            m_bQualityChanged = TRUE;
            NotifyEvent(EC_QUALITY_CHANGE, 0, 0);
        }
        hr = S_OK;
    }
    pOutSample->Release();
    return hr;
}

HRESULT CTransformFilter::EndOfStream()
{
    return m_pOutput->DeliverEndOfStream();
}

HRESULT CTransformFilter::BeginFlush()
{
    return m_pOutput->DeliverBeginFlush();
}

HRESULT CTransformFilter::EndFlush()
{
    m_bEOSDelivered = FALSE;
    m_bSampleSkipped = FALSE;
    m_bQualityChanged = FALSE;
    return m_pOutput->DeliverEndFlush();
}

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    return m_pOutput->DeliverNewSegment(tStart, tStop, dRate);
}

// Pooled samples come back with their last owner's times, flags, media type and length
// (the platform's allocator does not reset them), so every property is written here:
// the input's where it has one, cleared where it has none. The data length starts at 0;
// Transform sets it to what it writes.
HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample)
{
    if (!pSample || !ppOutSample) return E_POINTER;
    *ppOutSample = nullptr;

    const AM_SAMPLE2_PROPERTIES* const pProps = m_pInput->SampleProps();
    const DWORD dwSampleFlags = pProps->dwSampleFlags;
    DWORD dwBufferFlags = m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0;
    if (!(dwSampleFlags & AM_SAMPLE_SPLICEPOINT)) dwBufferFlags |= AM_GBF_NOTASYNCPOINT;

    IMediaSample* pOut = nullptr;
    const HRESULT hr = m_pOutput->GetDeliveryBuffer(&pOut, nullptr, nullptr, dwBufferFlags);
    if (FAILED(hr)) return hr;

    REFERENCE_TIME tStart = pProps->tStart;
    REFERENCE_TIME tStop = pProps->tStop;
    if (!(dwSampleFlags & AM_SAMPLE_TIMEVALID))
        pOut->SetTime(nullptr, nullptr);
    else if (dwSampleFlags & AM_SAMPLE_STOPVALID)
        pOut->SetTime(&tStart, &tStop);
    else
        pOut->SetTime(&tStart, nullptr);

    LONGLONG llStart = 0;
    LONGLONG llStop = 0;
    if (pSample->GetMediaTime(&llStart, &llStop) == S_OK)
        pOut->SetMediaTime(&llStart, &llStop);
    else
        pOut->SetMediaTime(nullptr, nullptr);

    pOut->SetSyncPoint((dwSampleFlags & AM_SAMPLE_SPLICEPOINT) ? TRUE : FALSE);
    pOut->SetPreroll((dwSampleFlags & AM_SAMPLE_PREROLL) ? TRUE : FALSE);
    pOut->SetDiscontinuity((dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) ? TRUE : FALSE);
    pOut->SetMediaType(nullptr);
    pOut->SetActualDataLength(0);

    *ppOutSample = pOut;
    return S_OK;
}
