// Processor of the gain example: multiplies every sample by one factor, in place, for
// 16-bit integer PCM (saturated) and 32-bit float PCM; IGainControl sets the factor, and
// so does the one declared parameter, "Gain" in dB: both are views of one value.
#pragma once

#include <windows.h>

#include <atomic>

#include "GainControl.h"
#include "PlugInBases.h"
#include "SampleFormat.h"

// The gain lives in one atomic, because control and state calls come from host threads
// while the streaming thread processes. The streaming side reads it once per buffer and
// keeps the factor for the last value it saw. The output peak is another atomic, raised
// by the streaming side and taken (reset) by meters.
class CGainProcessor final
    : public CInPlaceProcessorBase<CGainProcessor, IGainControl, IGainMeter, CParameterTableOf<1>>
{
public:
    CGainProcessor();

    // IGainControl, IGainMeter and IPlugInParameters, answered beside the processor.
    void* QueryOwnInterface(REFIID riid);

    // IPlugInProcessor: pages, state and the format; the other slots are the base's.
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) override;
    LONG STDMETHODCALLTYPE GetStateSize() override;
    BOOL STDMETHODCALLTYPE GetState(BYTE* pState, LONG cbState) override;
    BOOL STDMETHODCALLTYPE SetState(const BYTE* pState, LONG cbState) override;
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE StartProcessing() override;

    // IInPlaceProcessor
    BOOL STDMETHODCALLTYPE ProcessInPlace(BYTE* pBuffer, LONG cFrames) override;

    // IGainControl
    HRESULT STDMETHODCALLTYPE SetGainDb(double dGainDb) override;
    HRESULT STDMETHODCALLTYPE GetGainDb(double* pdGainDb) override;

    // IGainMeter
    HRESULT STDMETHODCALLTYPE TakePeakLevel(float* pfPeak) override;

    // IPlugInParameters: the gain in dB is the value SetGainDb sets, not the table's.
    float STDMETHODCALLTYPE GetParameter(LONG nIndex) override;
    BOOL STDMETHODCALLTYPE SetParameter(LONG nIndex, float fValue) override;

private:
    // The factor for the current gain; streaming side only.
    float CurrentFactor();
    // Raises the output peak to fPeak (full scale 1.0) unless it is higher already.
    void RaisePeak(float fPeak);

    std::atomic<double> m_dGainDb;
    std::atomic<float> m_fPeak;
    // Set by SetInputFormat, read by ProcessInPlace; both run with the filter stopped
    // or under its receive lock, never at once.
    ESampleFormat m_eFormat;
    WORD m_nChannels;
    // Streaming side: the gain the factor was computed for.
    double m_dFactorGainDb;
    float m_fFactor;
};
