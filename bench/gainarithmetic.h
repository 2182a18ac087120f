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

// cFrames stereo frames from ps into pd (which may be ps). Every gain of the benchmarks,
// the DMO peer's too, runs this loop with gains it reads at run time, as a plug-in reads
// its parameters: gains the compiler sees as constants let it drop the saturation and
// would make one contender's copy of the loop faster than another's.
inline void ScaleStereoFrames(const SHORT* ps, SHORT* pd, LONG cFrames, LONG lGainLeft,
                              LONG lGainRight)
{
    for (LONG i = 0; i < cFrames; ++i)
    {
        pd[2 * i] = ScaleSample(ps[2 * i], lGainLeft);
        pd[2 * i + 1] = ScaleSample(ps[2 * i + 1], lGainRight);
    }
}
