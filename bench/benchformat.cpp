// Stream format and pin lookup.
#include "benchformat.h"

// Gives the benchmarks one fixed PCM type and the means to join two filters with it.
// ConnectDirectly looks up a pin on each side, and ConnectDirect then joins them without inserting
// other filters.
HRESULT BuildBenchType(CMediaType* pmt)
{
    if (pmt == nullptr) return E_POINTER;
    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Audio);
    pmt->SetSubtype(&MEDIASUBTYPE_PCM);
    pmt->SetFormatType(&FORMAT_WaveFormatEx);
    pmt->SetTemporalCompression(FALSE);
    pmt->SetSampleSize(g_cbBenchFrame);
    WAVEFORMATEX* pwfx =
        reinterpret_cast<WAVEFORMATEX*>(pmt->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    if (pwfx == nullptr) return E_OUTOFMEMORY;
    pwfx->wFormatTag = WAVE_FORMAT_PCM;
    pwfx->nChannels = 2;
    pwfx->nSamplesPerSec = g_nBenchRate;
    pwfx->wBitsPerSample = 16;
    pwfx->nBlockAlign = static_cast<WORD>(g_cbBenchFrame);
    // 44100 frames of 4 bytes make 176400 bytes a second; the block size is 2 channels of 16 bits.
    pwfx->nAvgBytesPerSec = g_nBenchRate * g_cbBenchFrame;
    pwfx->cbSize = 0;
    return S_OK;
}

HRESULT FindPinByDirection(IBaseFilter* pFilter, PIN_DIRECTION dir, IPin** ppPin)
{
    if (pFilter == nullptr || ppPin == nullptr) return E_POINTER;
    *ppPin = nullptr;
    IEnumPins* pEnum = nullptr;
    HRESULT hr = pFilter->EnumPins(&pEnum);
    if (FAILED(hr)) return hr;
    IPin* pPin = nullptr;
    while (pEnum->Next(1, &pPin, nullptr) == S_OK)
    {
        PIN_DIRECTION pinDir = PINDIR_INPUT;
        if (SUCCEEDED(pPin->QueryDirection(&pinDir)) && pinDir == dir)
        {
            *ppPin = pPin;
            // Leaving here skips the Release below, so the reference from Next passes to the
            // caller, while pins that do not match are released.
            break;
        }
        pPin->Release();
    }
    pEnum->Release();
    return *ppPin != nullptr ? S_OK : VFW_E_NOT_FOUND;
}

HRESULT ConnectDirectly(IFilterGraph* pGraph, IBaseFilter* pUp, IBaseFilter* pDown,
                        const CMediaType* pmt)
{
    IPin* pOut = nullptr;
    IPin* pIn = nullptr;
    HRESULT hr = FindPinByDirection(pUp, PINDIR_OUTPUT, &pOut);
    if (SUCCEEDED(hr)) hr = FindPinByDirection(pDown, PINDIR_INPUT, &pIn);
    if (SUCCEEDED(hr)) hr = pGraph->ConnectDirect(pOut, pIn, pmt);
    // The lookup references are dropped on success and failure alike; a pin that was not found is
    // still null.
    if (pIn != nullptr) pIn->Release();
    if (pOut != nullptr) pOut->Release();
    return hr;
}
