// Test signals and stream runs through the resampler.
#include "ResampleSignals.h"

#include <cmath>

std::vector<float> MakeSine(double dHz, double dRate, LONG cFrames, WORD nChannels, double dPeak)
{
    const double kTwoPi = 6.283185307179586476925;
    std::vector<float> samples(static_cast<size_t>(cFrames) * nChannels);
    for (LONG i = 0; i < cFrames; ++i)
    {
        // Whole periods are removed before the sine is taken, so the phase stays below 1 and late
        // samples keep their precision. At 1000 Hz and 44100 Hz, frame 45 gives 45000 mod 44100 =
        // 900, a phase of about 0.02.
        const double dPhase = std::fmod(i * dHz, dRate) / dRate;
        const float fValue = static_cast<float>(dPeak * std::sin(kTwoPi * dPhase));
        for (WORD c = 0; c < nChannels; ++c)
        {
            samples[static_cast<size_t>(i) * nChannels + c] = fValue;
        }
    }
    return samples;
}

std::vector<float> ResampleAll(const std::vector<float>& input, DWORD nInRate, DWORD nOutRate,
                               WORD nChannels, EResampleQuality eQuality, LONG cChunk,
                               LONG cReadCapacity)
{
    CSincResampler resampler;
    std::vector<float> output;
    if (!resampler.Configure(nInRate, nOutRate, nChannels, eQuality, cChunk))
    {
        return output;
    }
    std::vector<float> block(static_cast<size_t>(cReadCapacity) * nChannels);
    const LONG cFrames = static_cast<LONG>(input.size() / nChannels);
    LONG iNext = 0;
    // Reads until the resampler has nothing ready and returns the frames gained, which lets the
    // loop below notice a stall.
    auto drain = [&]()
    {
        LONG cRead = 0;
        LONG cTotal = 0;
        while ((cRead = resampler.Read(block.data(), cReadCapacity)) > 0)
        {
            output.insert(output.end(), block.begin(), block.begin() + cRead * nChannels);
            cTotal += cRead;
        }
        return cTotal;
    };
    while (iNext < cFrames)
    {
        const LONG cWant = cFrames - iNext < cChunk ? cFrames - iNext : cChunk;
        // Write may take fewer frames than offered, so iNext moves by what was taken and the rest
        // is offered again.
        const LONG cTaken =
            resampler.Write(input.data() + static_cast<size_t>(iNext) * nChannels, cWant);
        iNext += cTaken;
        // drain stands first so that it runs on every pass; behind cTaken == 0 it would be skipped
        // whenever frames were taken. No progress on either side would loop forever, so the run is
        // given up.
        if (drain() == 0 && cTaken == 0)
        {
            return std::vector<float>();
        }
    }
    resampler.EndOfInput();
    drain();
    if (!resampler.Drained())
    {
        return std::vector<float>();
    }
    return output;
}
