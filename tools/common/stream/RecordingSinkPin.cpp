// Input pin of the test renderer.
#include "RecordingSinkPin.h"

#include <mmreg.h>
#include <vfwmsgs.h>
#include <uuids.h>

// Decides which audio formats the sink accepts and passes the streaming calls on to the sink,
// which keeps the records. SetMediaType stores the block size and rate of the connection, and
// Receive hands both over with each sample. Receive and EndOfStream hold the sink's receive lock
// and pass nothing on unless the base class answers exactly S_OK.
CRecordingSinkPin::CRecordingSinkPin(CRecordingSink* pSink, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(L"Recording sink input", pSink, pLock, phr, L"In"),
      m_pSink(pSink),
      m_nBlockAlign(0),
      m_nSamplesPerSec(0)
{
}

HRESULT CRecordingSinkPin::CheckMediaType(const CMediaType* pmt)
{
    if (!pmt) return E_POINTER;
    const CRecordingSink::Config& config = m_pSink->GetConfig();
    if (config.m_bRefuseAll) return VFW_E_TYPE_NOT_ACCEPTED;
    if (pmt->majortype != MEDIATYPE_Audio || pmt->formattype != FORMAT_WaveFormatEx)
    {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (config.m_pSubtype && pmt->subtype != *config.m_pSubtype) return VFW_E_TYPE_NOT_ACCEPTED;
    // PCMWAVEFORMAT is 16 bytes and ends with wBitsPerSample, so a block without cbSize passes.
    // The checks below therefore must not read cbSize.
    if (!pmt->pbFormat || pmt->cbFormat < sizeof(PCMWAVEFORMAT)) return VFW_E_TYPE_NOT_ACCEPTED;

    const WAVEFORMATEX* pwfx = reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat);
    // SetMediaType stores both values without a check of its own, so zeros have to be turned away
    // here.
    if (pwfx->nBlockAlign == 0 || pwfx->nSamplesPerSec == 0) return VFW_E_TYPE_NOT_ACCEPTED;
    // A zero in the config leaves that property open: with m_nChannels 2 and m_nSamplesPerSec 0,
    // stereo passes at any non-zero rate.
    if (config.m_wFormatTag && pwfx->wFormatTag != config.m_wFormatTag)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (config.m_nChannels && pwfx->nChannels != config.m_nChannels) return VFW_E_TYPE_NOT_ACCEPTED;
    if (config.m_nSamplesPerSec && pwfx->nSamplesPerSec != config.m_nSamplesPerSec)
    {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (config.m_wBitsPerSample && pwfx->wBitsPerSample != config.m_wBitsPerSample)
    {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT CRecordingSinkPin::SetMediaType(const CMediaType* pmt)
{
    const HRESULT hr = CBaseInputPin::SetMediaType(pmt);
    if (FAILED(hr)) return hr;
    // No length check here: this relies on CheckMediaType having accepted the type first.
    const WAVEFORMATEX* pwfx = reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat);
    m_nBlockAlign = pwfx->nBlockAlign;
    m_nSamplesPerSec = pwfx->nSamplesPerSec;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CRecordingSinkPin::Receive(IMediaSample* pSample)
{
    if (!pSample) return E_POINTER;
    CAutoLock receive(&m_pSink->m_csReceive);
    const HRESULT hr = CBaseInputPin::Receive(pSample);
    // Interlocked because ReceivesWhileStopped reads this counter without taking the receive lock.
    if (hr == VFW_E_WRONG_STATE) InterlockedIncrement(&m_pSink->m_cReceivesWhileStopped);
    if (hr != S_OK) return hr;
    // The callback runs before the sample is passed on and with the receive lock held, so a slow
    // one holds up the stream.
    if (m_pSink->m_Config.m_fnWhileStreaming)
        m_pSink->m_Config.m_fnWhileStreaming(CRecordingSink::EventSample, m_Connected);
    return m_pSink->OnReceive(pSample, m_nBlockAlign, m_nSamplesPerSec);
}

HRESULT STDMETHODCALLTYPE CRecordingSinkPin::EndOfStream()
{
    CAutoLock receive(&m_pSink->m_csReceive);
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
    if (m_pSink->m_Config.m_fnWhileStreaming)
        m_pSink->m_Config.m_fnWhileStreaming(CRecordingSink::EventEndOfStream, m_Connected);
    return m_pSink->OnEndOfStream();
}

HRESULT STDMETHODCALLTYPE CRecordingSinkPin::BeginFlush()
{
    CAutoLock lock(m_pLock);
    const HRESULT hr = CBaseInputPin::BeginFlush();
    if (FAILED(hr)) return hr;
    m_pSink->OnBeginFlush();
    return hr;
}

HRESULT STDMETHODCALLTYPE CRecordingSinkPin::EndFlush()
{
    CAutoLock lock(m_pLock);
    // The sink is told before the base class ends the flush, so it is ready before samples are let
    // in again.
    m_pSink->OnEndFlush();
    return CBaseInputPin::EndFlush();
}

HRESULT STDMETHODCALLTYPE CRecordingSinkPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                                        double dRate)
{
    m_pSink->OnNewSegment(tStart, tStop, dRate);
    return CBaseInputPin::NewSegment(tStart, tStop, dRate);
}

HRESULT STDMETHODCALLTYPE CRecordingSinkPin::NotifyAllocator(IMemAllocator* pAllocator,
                                                             BOOL bReadOnly)
{
    const HRESULT hr = CBaseInputPin::NotifyAllocator(pAllocator, bReadOnly);
    // An allocator that the base class refused is not recorded.
    if (SUCCEEDED(hr)) m_pSink->OnNotifyAllocator(pAllocator, bReadOnly);
    return hr;
}

HRESULT STDMETHODCALLTYPE CRecordingSinkPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps)
{
    if (!pProps) return E_POINTER;
    const CRecordingSink::Config& config = m_pSink->GetConfig();
    if (!config.m_bHasRequirements) return E_NOTIMPL;
    *pProps = config.m_Requirements;
    return S_OK;
}
