// What reaches the private sound device while this test program runs: the recording that
// scripts/wine-run makes for it (DSP_AUDIO=capture:FILE.wav), 44.1 kHz 16-bit stereo,
// written in real time from before the program starts, silence between sounds.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

const double kCaptureRate = 44100.0;

class CLiveCapture
{
public:
    // Finds the recording named by DSP_AUDIO_CAPTURE.
    CLiveCapture();

    bool IsAvailable() const { return !m_path.empty(); }
    // The recording's length now, in bytes of audio, to read from later.
    ULONGLONG Mark() const;
    // The left channel, in full scale, from a mark to what has been written now.
    std::vector<float> Since(ULONGLONG llMark) const;

private:
    std::wstring m_path;
};

// Where the sound in a recording starts and ends (seconds from its first sample), the
// sound being what rises above dThreshold (full scale) in 5 ms blocks. false: silence.
struct SSoundSpan
{
    double m_dStart = 0.0;
    double m_dEnd = 0.0;
    double Seconds() const { return m_dEnd - m_dStart; }
};
bool FindSound(const std::vector<float>& samples, double dThreshold, SSoundSpan* pSpan);
// The longest run of 5 ms blocks that stay under dThreshold inside the span, in seconds.
double LongestGap(const std::vector<float>& samples, const SSoundSpan& span, double dThreshold);
// How long a tone near dFrequency (within a fifth of it) sounds inside the span, in
// 10 ms blocks whose zero crossings give their frequency.
double SecondsOfTone(const std::vector<float>& samples, const SSoundSpan& span, double dFrequency);
// The samples from dFrom to dTo seconds.
std::vector<float> Slice(const std::vector<float>& samples, double dFrom, double dTo);

// Writes a 16-bit stereo WAV file of sine tones, one after another: each of dSeconds
// at its frequency, at the peak dPeak (full scale). false on failure.
bool WriteTones(const std::wstring& path, DWORD nRate, const std::vector<double>& frequencies,
                double dSeconds, double dPeak);
