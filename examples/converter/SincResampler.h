// Band-limited sample-rate conversion of interleaved float frames: a Kaiser-windowed sinc
// low-pass evaluated at each output instant, exact polyphase rows for ratios with few
// phases and an interpolated coefficient table for the others.
#pragma once

#include <windows.h>

#include <vector>

enum EResampleQuality
{
    ResampleQualityDraft = 0,     // 8 zero crossings a side, about 60 dB stopband
    ResampleQualityStandard = 1,  // 24 zero crossings a side, about 90 dB stopband
    ResampleQualityHigh = 2,      // 48 zero crossings a side, about 120 dB stopband
};
static const int kResampleQualityCount = 3;

// Output frame k stands for input time k * inRate / outRate: the output is aligned with
// the input, with no delay, and a stream of N input frames gives ceil(N * outRate /
// inRate) output frames once EndOfInput has drained it. Equal rates pass frames through.
//
// Write and Read may be mixed in any pattern; the output does not depend on how the
// input is divided. Configure allocates everything; Write, Read and EndOfInput never
// allocate. One thread at a time.
class CSincResampler
{
public:
    CSincResampler();

    // Rates from 1 Hz to 1 MHz, 1 to 8 channels, cMaxWrite the largest Write that must
    // fit at once after a drained Read. false (and unconfigured) on bad values or when
    // memory runs out.
    bool Configure(DWORD nInRate, DWORD nOutRate, WORD nChannels, EResampleQuality eQuality,
                   LONG cMaxWrite);
    bool IsConfigured() const { return m_nChannels != 0; }

    // Back to the start of a stream: nothing held, the next frame written is frame 0.
    void Reset();

    // Appends up to cFrames frames; returns how many were taken (fewer when the held
    // input is full because Read has not taken the output it allows).
    LONG Write(const float* pFrames, LONG cFrames);

    // Writes up to cCapacity output frames that the input written so far determines
    // (after EndOfInput: every remaining frame, the missing input read as silence);
    // returns how many.
    LONG Read(float* pFrames, LONG cCapacity);

    // No more input: Read drains what is held.
    void EndOfInput() { m_bEndOfInput = true; }
    // Every output frame of the stream has been read (only after EndOfInput).
    bool Drained() const;

    // Input frames the filter reaches ahead of an output instant: what is held back
    // until more input or the end arrives.
    LONG LookAheadFrames() const { return m_cHalfTaps; }
    // Upper bound of the frames Read can give after cFrames more input.
    LONG MaxOutputFrames(LONG cFrames) const;
    // The reduced ratio: L output frames for every M input frames.
    DWORD UpFactor() const { return m_nUp; }
    DWORD DownFactor() const { return m_nDown; }

private:
    // The row of taps for the output position's fraction m_nFrac / m_nUp.
    const float* TapsForFraction();
    // The windowed sinc at t input frames from the output instant.
    double Kernel(double dT) const;
    void Compact();

    WORD m_nChannels;
    DWORD m_nUp;              // L
    DWORD m_nDown;            // M
    bool m_bBypass;           // equal rates
    LONG m_cHalfTaps;         // taps on each side of an output instant
    double m_dScale;          // min(1, L/M): the kernel's bandwidth in input terms
    double m_dCutoff;         // passband edge as a fraction of the lower Nyquist rate
    double m_dBeta;           // Kaiser window shape
    double m_dZeroCrossings;  // kernel half-width in zero crossings
    double m_dInvI0Beta;
    // Exact rows: m_nUp rows of 2 * m_cHalfTaps taps; or, when m_bInterpolated, the
    // kernel sampled kTablePhases times per zero crossing, and one row filled per output.
    bool m_bInterpolated;
    std::vector<float> m_Rows;
    std::vector<float> m_Table;
    std::vector<float> m_Row;

    // Held input, interleaved; frame i is absolute input frame m_llHeldStart + i.
    std::vector<float> m_Held;
    LONG m_cHeldCapacity;
    LONG m_cHeld;
    LONGLONG m_llHeldStart;
    LONGLONG m_llWritten;  // input frames written in this stream

    // Output position: input time m_llBase + m_nFrac / m_nUp; m_llRead frames read.
    LONGLONG m_llBase;
    DWORD m_nFrac;
    LONGLONG m_llRead;
    bool m_bEndOfInput;
};
