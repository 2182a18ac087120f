// Conversion of interleaved frames between the stream encodings (16-bit PCM, 32-bit
// float) and the resampler's float frames, with the mono/stereo mapping on the way.
#pragma once

#include <windows.h>

#include "SampleFormat.h"

// Channel mapping: equal counts copy; one channel to two duplicates it; two to one
// takes the mean of the pair. Other combinations are not supported.
bool CanMapChannels(WORD nFrom, WORD nTo);

// cFrames frames of eFormat with nInChannels to float frames with nOutChannels, in full
// scale (16-bit values divided by 32768).
void ReadFrames(const BYTE* pIn, ESampleFormat eFormat, WORD nInChannels, LONG cFrames, float* pOut,
                WORD nOutChannels);

// cFrames float frames with nInChannels to eFormat with nOutChannels. 16-bit output
// rounds to the nearest value (ties to even) and saturates at the ends of the range;
// float output is not limited.
void WriteFrames(const float* pIn, WORD nInChannels, LONG cFrames, BYTE* pOut,
                 ESampleFormat eFormat, WORD nOutChannels);
