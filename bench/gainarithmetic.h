// The benchmark's gain arithmetic, shared by its in-place processor and its DMO peer:
// stereo Q15 fixed point, rounded and saturated.
#pragma once

#include <windows.h>

// Gains of the benchmark: just under unity, so repeated passes keep the signal alive.
const LONG g_lBenchGainLeft = 32700;
const LONG g_lBenchGainRight = 32000;

inline SHORT ScaleSample(SHORT sIn, LONG lGain)
{
    LONG l = (static_cast<LONG>(sIn) * lGain + 0x4000) >> 15;
    if (l > 32767)
        l = 32767;
    else if (l < -32768)
        l = -32768;
    return static_cast<SHORT>(l);
}
