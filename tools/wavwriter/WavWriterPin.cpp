// Input pin of the WAV writer.
#include "WavWriterPin.h"

#include <mmreg.h>
#include <vfwmsgs.h>
#include <uuids.h>

// Checks the offered audio format, then drives the writer's file through the stream's life. Going
// active opens the file with the connected format, each accepted sample is appended, the end of
// stream completes the sizes, and going inactive closes the file. The pin keeps no file state of
// its own: it all lives in the writer, and the streaming calls and the close take the writer's
// m_csReceive before touching it.
CWavWriterPin::CWavWriterPin(CWavWriterFilter* pWriter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(L"WAV writer input", pWriter, pLock, phr, L"In"), m_pWriter(pWriter)
{
}

HRESULT CWavWriterPin::CheckMediaType(const CMediaType* pmt)
{
    if (!pmt) return E_POINTER;
    if (pmt->majortype != MEDIATYPE_Audio || pmt->formattype != FORMAT_WaveFormatEx)
    {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // A null subtype leaves the encoding to the format block, as converting filters
    // offer their types.
    const bool bAnySubtype = pmt->subtype == GUID_NULL;
    if (pmt->subtype != MEDIASUBTYPE_PCM && pmt->subtype != MEDIASUBTYPE_IEEE_FLOAT && !bAnySubtype)
    {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (!pmt->pbFormat || pmt->cbFormat < sizeof(PCMWAVEFORMAT)) return VFW_E_TYPE_NOT_ACCEPTED;
    const WAVEFORMATEX* pwfx = reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat);
    if (pwfx->nChannels == 0 || pwfx->nSamplesPerSec == 0 || pwfx->nBlockAlign == 0)
    {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }

    // The tag, or the extensible format's sub-format (whose GUIDs are the subtypes'),
    // must agree with the subtype, or be PCM or float under a null subtype.
    if (bAnySubtype &&
        (pwfx->wFormatTag == WAVE_FORMAT_PCM || pwfx->wFormatTag == WAVE_FORMAT_IEEE_FLOAT))
    {
        return S_OK;
    }
    // Under a null subtype this yields the float tag, but the next test ignores it then; only an
    // extensible format can still pass.
    const WORD wTag = pmt->subtype == MEDIASUBTYPE_PCM ? WAVE_FORMAT_PCM : WAVE_FORMAT_IEEE_FLOAT;
    if (pwfx->wFormatTag == wTag && !bAnySubtype) return S_OK;
    if (pwfx->wFormatTag != WAVE_FORMAT_EXTENSIBLE) return VFW_E_TYPE_NOT_ACCEPTED;
    // The length is tested first because a block of PCMWAVEFORMAT size, 16 bytes, ends before
    // cbSize. An extensible block needs 40 bytes and a cbSize of at least 22.
    if (pmt->cbFormat < sizeof(WAVEFORMATEXTENSIBLE) ||
        pwfx->cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX))
    {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    const WAVEFORMATEXTENSIBLE* pwfxe = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(pwfx);
    if (bAnySubtype)
    {
        return pwfxe->SubFormat == MEDIASUBTYPE_PCM || pwfxe->SubFormat == MEDIASUBTYPE_IEEE_FLOAT
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
    return pwfxe->SubFormat == pmt->subtype ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CWavWriterPin::Active()
{
    const HRESULT hr = CBaseInputPin::Active();
    if (FAILED(hr)) return hr;
    return m_pWriter->OpenFile(reinterpret_cast<const WAVEFORMATEX*>(m_mt.Format()),
                               m_mt.FormatLength());
}

HRESULT CWavWriterPin::Inactive()
{
    // Runs before the receive lock is taken, so a streaming thread can be released first instead
    // of being waited for. A close error outranks the base's result.
    const HRESULT hr = CBaseInputPin::Inactive();
    CAutoLock receive(&m_pWriter->m_csReceive);
    const HRESULT hrClose = m_pWriter->CloseFile();
    return FAILED(hrClose) ? hrClose : hr;
}

HRESULT STDMETHODCALLTYPE CWavWriterPin::Receive(IMediaSample* pSample)
{
    if (!pSample) return E_POINTER;
    CAutoLock receive(&m_pWriter->m_csReceive);
    HRESULT hr = CBaseInputPin::Receive(pSample);
    // S_FALSE also stops here: the sample is dropped and the base's answer goes back upstream
    // unchanged.
    if (hr != S_OK) return hr;
    BYTE* pData = nullptr;
    hr = pSample->GetPointer(&pData);
    if (FAILED(hr)) return hr;
    return m_pWriter->WriteData(pData, pSample->GetActualDataLength());
}

HRESULT STDMETHODCALLTYPE CWavWriterPin::EndOfStream()
{
    CAutoLock receive(&m_pWriter->m_csReceive);
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
    // Patched before the event is raised, so the file is already complete when the application
    // sees EC_COMPLETE.
    const HRESULT hrPatch = m_pWriter->PatchSizes();
    m_pWriter->OnEndOfStream(hrPatch);
    return hrPatch;
}

HRESULT STDMETHODCALLTYPE CWavWriterPin::BeginFlush()
{
    CAutoLock lock(m_pLock);
    const HRESULT hr = CBaseInputPin::BeginFlush();
    {
        // The empty scope waits for a Receive or EndOfStream already under way. Without it, a late
        // OnEndOfStream could set the flags again after they are cleared below.
        CAutoLock receive(&m_pWriter->m_csReceive);
    }
    m_pWriter->ClearEndOfStream();
    return hr;
}
