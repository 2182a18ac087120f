// Sine fit per channel for dsphost stats.
#include "SineStats.h"

#include <vector>

#include "Console.h"
#include "RiffWave.h"
#include "SineAnalysis.h"

// Reads the whole WAV file into interleaved samples, then hands FitSine one channel at a time by
// starting at that channel's first sample and stepping nChannels values. The channels are handled
// in file order and the first one that fails ends the command, so lines for earlier channels may
// already be printed.
EExitCode PrintSineFit(const wchar_t* pPath, double dHz)
{
    SWavInfo info;
    std::wstring why;
    std::vector<float> samples;
    if (ProbeWavFile(pPath, &info, &why) != WavOk || !ReadWavSamples(pPath, info, &samples, &why))
    {
        return Fail(kExitInputMissing, L"cannot read '%ls': %ls", pPath, why.c_str());
    }
    const WORD nChannels = info.m_Format.Format.nChannels;
    const double dRate = info.m_Format.Format.nSamplesPerSec;
    const size_t cFrames = samples.size() / nChannels;
    // Of 48000 frames, 4800 are skipped at each end and 38400 are fitted.
    const size_t iFirst = cFrames / 10;
    // Written as a negated comparison so that a NaN frequency is refused too.
    if (!(dHz < dRate / 2.0))
    {
        return Fail(kExitBadArguments, L"--fundamental: %g Hz is not below half the rate, %g Hz",
                    dHz, dRate / 2.0);
    }
    for (WORD c = 0; c < nChannels; ++c)
    {
        SSineFit fit;
        if (!FitSine(samples.data() + iFirst * nChannels + c, cFrames - 2 * iFirst, nChannels,
                     dRate, dHz, &fit))
        {
            return Fail(kExitBadWav, L"'%ls' channel %u: no sine near %g Hz to fit", pPath,
                        unsigned(c + 1), dHz);
        }
        PrintOut(L"  channel %u: sine %.3f Hz at %.3f dBFS RMS, THD+N %.1f dB\n", unsigned(c + 1),
                 fit.m_dFrequencyHz, fit.LevelDb(), fit.ThdNDb());
    }
    return kExitOk;
}
