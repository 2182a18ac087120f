// Signals and whole-stream runs for the resampler tests.
#pragma once

#include <windows.h>

#include <vector>

#include "SincResampler.h"

// cFrames frames of a sine of the given peak at dHz, the same on every channel.
std::vector<float> MakeSine(double dHz, double dRate, LONG cFrames, WORD nChannels, double dPeak);

// Runs the whole signal through a resampler configured for the rates: writes in chunks
// of cChunk frames, reads with at most cReadCapacity frames a call, then drains. The
// output, or an empty vector when the resampler fails to take or give frames.
std::vector<float> ResampleAll(const std::vector<float>& input, DWORD nInRate, DWORD nOutRate,
                               WORD nChannels, EResampleQuality eQuality, LONG cChunk = 441,
                               LONG cReadCapacity = 4096);
