// Processor of the converter example: any 16-bit or float, mono or stereo input from 8 to
// 192 kHz to any offered output, through the band-limited resampler, with the mono/stereo
// mapping and 16-bit/float conversion on the way. Its look-ahead comes out through
// RenderTail at the end of the stream.
#pragma once

#include <windows.h>

#include <atomic>
#include <vector>

#include "PlugInBases.h"
#include "ConverterFormats.h"
#include "ConverterState.h"
#include "SincResampler.h"

// Settings live in atomics: state and parameter calls come from host threads at any
// time. The quality (also the one declared parameter, "Quality", enumerated) applies from
// the next start of streaming, since the resampler's history is built for one quality;
// the offered outputs from the next negotiation. Everything else is set while stopped and
// used under the receive lock.
class CConverterProcessor final
    : public CBufToBufProcessorBase<CConverterProcessor, CParameterTableOf<1>>
{
public:
    CConverterProcessor();

    // IPlugInParameters, answered beside the processor.
    void* QueryOwnInterface(REFIID riid) { return AnswerParameters(riid); }
    // The quality parameter reads and sets the quality the state holds.
    float STDMETHODCALLTYPE GetParameter(LONG nIndex) override;
    BOOL STDMETHODCALLTYPE SetParameter(LONG nIndex, float fValue) override;

    // IPlugInProcessor: all but the pages (none), which are the base's.
    LONG STDMETHODCALLTYPE GetStateSize() override;
    BOOL STDMETHODCALLTYPE GetState(BYTE* pState, LONG cbState) override;
    BOOL STDMETHODCALLTYPE SetState(const BYTE* pState, LONG cbState) override;
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE StartProcessing() override;
    BOOL STDMETHODCALLTYPE RenderTail(BYTE* pBuffer, LONG cFramesAvailable,
                                      LONG* pcFramesWritten) override;
    BOOL STDMETHODCALLTYPE StopProcessing() override;

    // IBufToBufProcessor
    BOOL STDMETHODCALLTYPE CheckOutputFormat(const WAVEFORMATEX* pwfxOut) override;
    BOOL STDMETHODCALLTYPE CheckFormatPair(const WAVEFORMATEX* pwfxIn,
                                           const WAVEFORMATEX* pwfxOut) override;
    BOOL STDMETHODCALLTYPE SetOutputFormat(const WAVEFORMATEX* pwfxOut) override;
    BOOL STDMETHODCALLTYPE GetOutputBufferFrames(LONG cInputFrames, LONG* pcOutputFrames) override;
    BOOL STDMETHODCALLTYPE ProcessBuffers(const BYTE* pInput, LONG cInputFrames, BYTE* pOutput,
                                          LONG cOutputCapacity, LONG* pcFramesWritten) override;

private:
    // Converts what the resampler can give into pOutput from frame *pcWritten on, up to
    // cCapacity frames.
    void DrainInto(BYTE* pOutput, LONG cCapacity, LONG* pcWritten);

    std::atomic<DWORD> m_dwQuality;
    std::atomic<DWORD> m_dwOffered;

    SStreamFormat m_In;
    SStreamFormat m_Out;
    // Channels the resampler runs with: the smaller count (mix down first, spread after).
    WORD m_nWorkChannels;
    bool m_bStreaming;
    CSincResampler m_Resampler;
    // The configuration m_Resampler was last set up for, to skip the work on a restart.
    DWORD m_nConfiguredIn;
    DWORD m_nConfiguredOut;
    WORD m_nConfiguredChannels;
    DWORD m_dwConfiguredQuality;
    // Float frames on their way in and out, one chunk each; sized at start.
    std::vector<float> m_InFrames;
    std::vector<float> m_OutFrames;
};
