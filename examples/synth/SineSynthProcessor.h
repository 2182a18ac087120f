// Processor of the sine synth example: adds a sine tone to its input, in place, for
// 16-bit integer PCM (saturated) and 32-bit float PCM, on every channel.
#pragma once

#include <windows.h>

#include <atomic>

#include "ActiveMovieManager.h"
#include "SampleFormat.h"

// Timed buffers get the tone for their stream position. Buffers without a time continue
// from the end of the previous buffer; each start of streaming begins at position 0.
class CSineSynthProcessor final : public IPlugInTimedProcessor
{
public:
    // A new processor with no reference; null when out of memory.
    static IUnknown* Create();

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IPlugInProcessor
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) override;
    LONG STDMETHODCALLTYPE GetStateSize() override;
    BOOL STDMETHODCALLTYPE GetState(BYTE* pState, LONG cbState) override;
    BOOL STDMETHODCALLTYPE SetState(const BYTE* pState, LONG cbState) override;
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE StartProcessing() override;
    BOOL STDMETHODCALLTYPE RenderTail(BYTE* pBuffer, LONG cFramesAvailable,
                                      LONG* pcFramesWritten) override;
    BOOL STDMETHODCALLTYPE StopProcessing() override;

    // IInPlaceProcessor
    BOOL STDMETHODCALLTYPE ProcessInPlace(BYTE* pBuffer, LONG cFrames) override;
    // IPlugInTimedProcessor
    BOOL STDMETHODCALLTYPE ProcessInPlaceAt(LONGLONG llPosition, BYTE* pBuffer,
                                            LONG cFrames) override;

private:
    CSineSynthProcessor();
    ~CSineSynthProcessor() = default;

    std::atomic<ULONG> m_cRef;
    // Set while stopped (SetInputFormat) and read under the receive lock.
    ESampleFormat m_eFormat;
    WORD m_nChannels;
    DWORD m_nSamplesPerSec;
    // Position of the next untimed buffer; receive lock.
    LONGLONG m_llNextPosition;
};
