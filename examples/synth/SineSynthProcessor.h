// Processor of the sine synth example: adds a sine tone to its input, in place, for
// 16-bit integer PCM (saturated) and 32-bit float PCM, on every channel.
#pragma once

#include <windows.h>

#include <atomic>

#include "PlugInBases.h"
#include "SampleFormat.h"

// The two parameters, "Frequency" (Hz) and "Level" (peak, full scale 1).
enum ESineSynthParameter
{
    SineParamFrequency = 0,
    SineParamLevel = 1,
    kSineParamCount = 2,
};

// Timed buffers get the tone for their stream position. Buffers without a time continue
// from the end of the previous buffer; each start of streaming begins at position 0.
// The parameters are read once at the start of each buffer.
class CSineSynthProcessor final
    : public CTimedProcessorBase<CSineSynthProcessor, CParameterTableOf<kSineParamCount>>
{
public:
    CSineSynthProcessor();

    // IPlugInParameters, answered beside the processor.
    void* QueryOwnInterface(REFIID riid) { return AnswerParameters(riid); }

    // IPlugInProcessor: no pages (the library's generic page edits the parameters), no
    // state (a host keeps the parameters), no tail (the tone rides on the input and ends
    // with it); those slots are the base's.
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE StartProcessing() override;

    // IInPlaceProcessor
    BOOL STDMETHODCALLTYPE ProcessInPlace(BYTE* pBuffer, LONG cFrames) override;
    // IPlugInTimedProcessor
    BOOL STDMETHODCALLTYPE ProcessInPlaceAt(LONGLONG llPosition, BYTE* pBuffer,
                                            LONG cFrames) override;

private:
    // Set while stopped (SetInputFormat) and read under the receive lock.
    ESampleFormat m_eFormat;
    WORD m_nChannels;
    DWORD m_nSamplesPerSec;
    // Position of the next untimed buffer; receive lock.
    LONGLONG m_llNextPosition;
};
