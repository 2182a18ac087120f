// Signal source filter: one output pin that pushes a deterministic PCM signal from a
// streaming thread of its own, with times, end of stream and seeking.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <mmreg.h>

#include "basefilter.h"
#include "critsec.h"

class CPushSourcePin;

// {38A6113A-5E54-4631-8660-F1B09FB40A96}
extern const CLSID CLSID_DspPushSource;

// The streaming thread starts when the filter leaves Stopped and ends when it stops
// (see CPushSourcePin). Stop downstream filters first, as the graph does: a downstream
// renderer that holds a sample while paused releases it when it stops or flushes.
class CPushSource : public CBaseFilter
{
public:
    enum SampleFormat
    {
        FormatPcm16,    // WAVE_FORMAT_PCM, 16-bit signed integers
        FormatFloat32,  // WAVE_FORMAT_IEEE_FLOAT, 32-bit floats
    };
    enum Signal
    {
        SignalRamp,     // interleaved sample n of the stream is n mod 65536 as a signed
                        // 16-bit value; float streams carry that value divided by 32768
        SignalSine,     // m_dAmplitude * sin(2 pi m_dFrequency t), the same on every channel
        SignalSilence,  // zeros
        SignalNoise,    // full-scale white noise, a fixed function of m_uNoiseSeed and n
        SignalImpulse,  // full scale on frame 0 and every m_cImpulseSpacing frames, else 0
    };
    enum Timing
    {
        TimesFromStreamPosition,  // start/stop are the frames' positions in the stream
        TimesFromSegmentStart,    // times restart at 0 after each seek; NewSegment carries the
                                  // position
        TimesNone,                // samples carry no time stamps
    };

    struct Config
    {
        SampleFormat m_eFormat = FormatPcm16;
        WORD m_nChannels = 2;
        DWORD m_nSamplesPerSec = 44100;
        LONG m_cFramesPerBuffer = 441;  // every sample but the last holds this many frames
        LONGLONG m_llTotalFrames = 44100;
        Signal m_eSignal = SignalRamp;
        double m_dFrequency = 1000.0;
        double m_dAmplitude = 0.5;
        unsigned m_uNoiseSeed = 1;
        LONG m_cImpulseSpacing = 4096;
        Timing m_eTiming = TimesFromStreamPosition;
        bool m_bMediaTimes = false;         // media times are frame indices in the stream
        bool m_bNewSegmentOnStart = false;  // NewSegment before the first sample of each start
        bool m_bReadOnlyAllocator = false;  // NotifyAllocator(..., TRUE)
        LONG m_cBuffers = 4;                // at least; downstream may ask for more
    };

    // Makes a source with one reference on its non-delegating unknown (the caller's).
    // E_INVALIDARG for a config without channels, rate or buffer frames, or with
    // negative length; E_POINTER for a null ppSource.
    static HRESULT Create(const Config& config, LPUNKNOWN pUnkOuter, CPushSource** ppSource);
    static HRESULT Create(const Config& config, CPushSource** ppSource)
    {
        return Create(config, nullptr, ppSource);
    }

    // The signal as the source renders it: cFrames frames from frame llFirstFrame of the
    // stream, interleaved, into pDst (cFrames * nBlockAlign bytes). Any thread.
    static void Render(const Config& config, LONGLONG llFirstFrame, LONG cFrames, BYTE* pDst);
    // The stream's format; cbSize 0.
    static WAVEFORMATEX Format(const Config& config);
    // Position of a frame in 100 ns units, truncated.
    static REFERENCE_TIME FrameToTime(const Config& config, LONGLONG llFrame);

    const Config& GetConfig() const { return m_Config; }
    // Borrowed; lives as long as the filter.
    CPushSourcePin* OutputPin() const { return m_pPin; }

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

private:
    CPushSource(const Config& config, LPUNKNOWN pUnkOuter, HRESULT* phr);
    ~CPushSource() override;

    CCritSec m_csFilter;
    const Config m_Config;
    CPushSourcePin* m_pPin;  // owned
};
