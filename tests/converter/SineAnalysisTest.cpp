// The sine fit behind the level and THD+N figures: it finds a known sine's amplitude and
// frequency, and reports a known amount of added noise and distortion.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SineAnalysis.h"

namespace
{
const double kTwoPi = 6.283185307179586476925;

TEST(SineAnalysis, FindsAmplitudeFrequencyAndOffsetOfAPureSine)
{
    std::vector<float> samples(20000);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        samples[i] = static_cast<float>(0.3 * std::sin(kTwoPi * 1000.2 * i / 48000.0 + 0.7) + 0.01);
    }
    SSineFit fit;
    // Started 0.5 Hz off, the fit still finds the frequency.
    ASSERT_TRUE(FitSine(samples.data(), samples.size(), 1, 48000.0, 999.7, &fit));
    EXPECT_NEAR(1000.2, fit.m_dFrequencyHz, 1e-4);
    EXPECT_NEAR(0.3, fit.m_dAmplitude, 1e-6);
    EXPECT_NEAR(0.01, fit.m_dOffset, 1e-6);
    EXPECT_NEAR(20.0 * std::log10(0.3 / std::sqrt(2.0)), fit.LevelDb(), 1e-4);
    // Float rounding alone is far below anything a converter leaves.
    EXPECT_LT(fit.ThdNDb(), -130.0);
}

// A third harmonic at 1/100 of the fundamental is -40 dB of THD+N; read from the second
// channel of interleaved frames.
TEST(SineAnalysis, ReportsAddedHarmonicAsThdN)
{
    std::vector<float> frames(2 * 30000);
    for (size_t i = 0; i < 30000; ++i)
    {
        const double w = kTwoPi * 1000.0 * i / 44100.0;
        frames[2 * i] = 0.0f;
        frames[2 * i + 1] = static_cast<float>(0.5 * std::sin(w) + 0.005 * std::sin(3 * w));
    }
    SSineFit fit;
    ASSERT_TRUE(FitSine(frames.data() + 1, 30000, 2, 44100.0, 1000.0, &fit));
    EXPECT_NEAR(-40.0, fit.ThdNDb(), 0.05);
    EXPECT_NEAR(0.5, fit.m_dAmplitude, 1e-4);
}

TEST(SineAnalysis, RefusesTooFewSamplesAndFrequenciesOutsideTheBand)
{
    std::vector<float> samples(100, 0.5f);
    SSineFit fit;
    EXPECT_FALSE(FitSine(samples.data(), 15, 1, 44100.0, 1000.0, &fit));
    EXPECT_FALSE(FitSine(samples.data(), 100, 1, 44100.0, 30000.0, &fit));
    EXPECT_FALSE(FitSine(samples.data(), 100, 1, 44100.0, 0.0, &fit));
    EXPECT_FALSE(FitSine(nullptr, 100, 1, 44100.0, 1000.0, &fit));
}
}  // namespace
