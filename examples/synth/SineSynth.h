// Public facts of the sine synth example, for hosts and tests: its class identifier and
// the tone it adds to its input.
#pragma once

#include <windows.h>

#include <cmath>

// {225FAC00-FBFD-478B-BF04-DCEB1BA25799}
static const CLSID CLSID_SineSynthExample = {
    0x225FAC00, 0xFBFD, 0x478B, {0xBF, 0x04, 0xDC, 0xEB, 0x1B, 0xA2, 0x57, 0x99}};

static const double kSineFrequencyHz = 440.0;
static const double kSineLevel = 0.25;  // peak, in full scale (-12 dBFS)

// The tone at frame llFrame of a stream at nSamplesPerSec, in full scale, for a frequency
// and a peak level (the synth's parameters "Frequency" and "Level"). The phase depends on
// the frame's position alone, so any division of the stream into buffers renders the
// same values.
inline float SineSynthValue(LONGLONG llFrame, DWORD nSamplesPerSec, double dFrequencyHz,
                            double dLevel)
{
    const double kTwoPi = 6.283185307179586476925;
    double dRate = static_cast<double>(nSamplesPerSec);
    double dCycle = std::fmod(static_cast<double>(llFrame) * dFrequencyHz, dRate) / dRate;
    return static_cast<float>(dLevel * std::sin(kTwoPi * dCycle));
}

// The tone of a new synth, at its default frequency and level.
inline float SineSynthValue(LONGLONG llFrame, DWORD nSamplesPerSec)
{
    return SineSynthValue(llFrame, nSamplesPerSec, kSineFrequencyHz, kSineLevel);
}
