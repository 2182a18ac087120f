// Measured quality of the converter's resampler: a 1 kHz sine through rate changes keeps
// its level and stays clean (level and THD+N from a four-parameter sine fit), and tones
// above the lower Nyquist rate are removed rather than folded back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "ResampleSignals.h"
#include "SincResampler.h"
#include "SineAnalysis.h"

namespace
{
const double kPeak = 0.5;  // -6 dBFS

// Fit of one channel, leaving out a tenth at each end (the edges of the stream).
SSineFit FitMiddle(const std::vector<float>& samples, WORD nChannels, WORD nChannel, double dRate,
                   double dHz)
{
    SSineFit fit;
    const size_t cFrames = samples.size() / nChannels;
    const size_t iFirst = cFrames / 10;
    EXPECT_TRUE(FitSine(samples.data() + iFirst * nChannels + nChannel, cFrames - 2 * iFirst,
                        nChannels, dRate, dHz, &fit));
    return fit;
}

double RmsDb(const std::vector<float>& samples, size_t iFirst, size_t iEnd)
{
    double dSum = 0.0;
    for (size_t i = iFirst; i < iEnd; ++i)
    {
        dSum += static_cast<double>(samples[i]) * samples[i];
    }
    return 10.0 * std::log10(dSum / static_cast<double>(iEnd - iFirst));
}

struct SRoundTripCase
{
    const char* m_pLabel;
    DWORD m_nRate;
    DWORD m_nOtherRate;
    WORD m_nChannels;
    EResampleQuality m_eQuality;
};

class ResamplerRoundTrip : public ::testing::TestWithParam<SRoundTripCase>
{
};

// The sine converted to the other rate and back: level within 0.1 dB of the original and
// THD+N below -80 dB, both after the first conversion and after the return.
TEST_P(ResamplerRoundTrip, KeepsLevelAndStaysBelowMinus80DbThdN)
{
    const SRoundTripCase& c = GetParam();
    const LONG cFrames = static_cast<LONG>(2 * c.m_nRate);
    const std::vector<float> input = MakeSine(1000.0, c.m_nRate, cFrames, c.m_nChannels, kPeak);
    const std::vector<float> there =
        ResampleAll(input, c.m_nRate, c.m_nOtherRate, c.m_nChannels, c.m_eQuality);
    ASSERT_FALSE(there.empty());
    const std::vector<float> back =
        ResampleAll(there, c.m_nOtherRate, c.m_nRate, c.m_nChannels, c.m_eQuality, 1000, 777);
    ASSERT_EQ(input.size(), back.size());

    const SSineFit original = FitMiddle(input, c.m_nChannels, 0, c.m_nRate, 1000.0);
    for (WORD nChannel = 0; nChannel < c.m_nChannels; ++nChannel)
    {
        const SSineFit mid = FitMiddle(there, c.m_nChannels, nChannel, c.m_nOtherRate, 1000.0);
        const SSineFit fit = FitMiddle(back, c.m_nChannels, nChannel, c.m_nRate, 1000.0);
        const double dLevelError = fit.LevelDb() - original.LevelDb();
        std::printf(
            "[ measured ] %s channel %u: level %+.5f dB, THD+N %.1f dB (%u Hz), "
            "%.1f dB after the return\n",
            c.m_pLabel, unsigned(nChannel), dLevelError, mid.ThdNDb(), unsigned(c.m_nOtherRate),
            fit.ThdNDb());
        EXPECT_NEAR(1000.0, fit.m_dFrequencyHz, 1e-3);
        EXPECT_LT(std::fabs(dLevelError), 0.1);
        EXPECT_LT(std::fabs(mid.LevelDb() - original.LevelDb()), 0.1);
        EXPECT_LT(mid.ThdNDb(), -80.0);
        EXPECT_LT(fit.ThdNDb(), -80.0);
    }
}

const SRoundTripCase kRoundTrips[] = {
    {"44100 to 48000 and back, standard, stereo", 44100, 48000, 2, ResampleQualityStandard},
    {"44100 to 48000 and back, high, mono", 44100, 48000, 1, ResampleQualityHigh},
    {"48000 to 22050 and back, standard, mono", 48000, 22050, 1, ResampleQualityStandard},
    {"8000 to 11025 and back, standard, mono", 8000, 11025, 1, ResampleQualityStandard},
    {"192000 to 11025 and back, standard, mono", 192000, 11025, 1, ResampleQualityStandard},
    // No small ratio: the interpolated coefficient table.
    {"44101 to 48000 and back, standard, stereo", 44101, 48000, 2, ResampleQualityStandard},
    {"96001 to 44100 and back, high, mono", 96001, 44100, 1, ResampleQualityHigh},
};

std::string RoundTripName(const ::testing::TestParamInfo<SRoundTripCase>& info)
{
    return "Case" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Rates, ResamplerRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         RoundTripName);

struct SStopbandCase
{
    DWORD m_nInRate;
    DWORD m_nOutRate;
    double m_dToneHz;  // above the output's Nyquist rate
    EResampleQuality m_eQuality;
    double m_dMaxDb;  // output RMS against the input's
};

class ResamplerStopband : public ::testing::TestWithParam<SStopbandCase>
{
};

// A tone the output rate cannot carry comes out as near silence, not as an alias.
TEST_P(ResamplerStopband, RemovesTonesAboveTheOutputBand)
{
    const SStopbandCase& c = GetParam();
    const LONG cFrames = static_cast<LONG>(c.m_nInRate);
    const std::vector<float> input = MakeSine(c.m_dToneHz, c.m_nInRate, cFrames, 1, kPeak);
    const std::vector<float> output =
        ResampleAll(input, c.m_nInRate, c.m_nOutRate, 1, c.m_eQuality);
    ASSERT_FALSE(output.empty());
    const double dInputDb = RmsDb(input, 0, input.size());
    const double dOutputDb = RmsDb(output, output.size() / 10, output.size() * 9 / 10);
    std::printf("[ measured ] %u Hz tone, %u to %u Hz: %.1f dB\n", unsigned(c.m_dToneHz),
                unsigned(c.m_nInRate), unsigned(c.m_nOutRate), dOutputDb - dInputDb);
    EXPECT_LT(dOutputDb - dInputDb, c.m_dMaxDb);
}

const SStopbandCase kStopbands[] = {
    {48000, 44100, 23500.0, ResampleQualityStandard, -80.0},
    {96000, 44100, 30000.0, ResampleQualityStandard, -80.0},
    {96000, 44100, 30000.0, ResampleQualityHigh, -100.0},
    {44100, 11025, 8000.0, ResampleQualityStandard, -80.0},
    {44100, 11025, 8000.0, ResampleQualityDraft, -50.0},
    {96001, 44100, 30000.0, ResampleQualityStandard, -80.0},
};

INSTANTIATE_TEST_SUITE_P(Rates, ResamplerStopband, ::testing::ValuesIn(kStopbands));

// Constant input comes out constant: the kernel's gain at 0 Hz is one, for every ratio
// and both kinds of coefficient rows.
TEST(ResamplerGain, DirectCurrentPassesAtUnityGain)
{
    const DWORD kRates[][2] = {{44100, 48000}, {48000, 44100}, {192000, 11025}, {44101, 48000}};
    for (const auto& rates : kRates)
    {
        for (int q = 0; q < kResampleQualityCount; ++q)
        {
            const std::vector<float> input(rates[0] / 2, 0.25f);
            const std::vector<float> output =
                ResampleAll(input, rates[0], rates[1], 1, static_cast<EResampleQuality>(q));
            ASSERT_FALSE(output.empty());
            const size_t iMiddle = output.size() / 2;
            EXPECT_NEAR(0.25, output[iMiddle], 0.25 * 1e-3)
                << rates[0] << " to " << rates[1] << ", quality " << q;
        }
    }
}
}  // namespace
