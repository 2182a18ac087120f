// The resampler as a stream: output length, alignment with the input, independence of
// how the input is divided, capacity limits, held-input limits, bypass and reset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ResampleSignals.h"
#include "SincResampler.h"

namespace
{
// Runs the resampler as a stream of interleaved float frames, partly through ResampleAll and
// partly by direct calls. Vector sizes count values, so they are divided by the channel count
// wherever frames are compared. A stream needs a successful Configure before Write or Read moves
// any frames. Writes and reads may then alternate, and EndOfInput lets the last frames out. The
// signals are sines from MakeSine, which makes the expected output computable at any rate.
struct SLengthCase
{
    DWORD m_nInRate;
    DWORD m_nOutRate;
    LONG m_cFrames;
    LONGLONG m_llExpected;  // ceil(frames * out / in)
};

class ResamplerLength : public ::testing::TestWithParam<SLengthCase>
{
};

TEST_P(ResamplerLength, DrainedStreamHasTheInputsDurationAtTheOutputRate)
{
    const SLengthCase& c = GetParam();
    const std::vector<float> input = MakeSine(440.0, c.m_nInRate, c.m_cFrames, 2, 0.5);
    const std::vector<float> output =
        ResampleAll(input, c.m_nInRate, c.m_nOutRate, 2, ResampleQualityStandard, 333, 100);
    EXPECT_EQ(c.m_llExpected, static_cast<LONGLONG>(output.size() / 2));
}

// Lengths that divide evenly stand next to ones that leave a remainder. 44100 to 48000 reduces to
// 160/147, so 147 frames give exactly 160, while 148 give 161.09 and round up to 162. A single
// frame gives 1.09 and therefore 2.
const SLengthCase kLengths[] = {
    {44100, 48000, 44100, 48000}, {44100, 48000, 1, 2},         {44100, 48000, 147, 160},
    {44100, 48000, 148, 162},     {48000, 44100, 48000, 44100}, {48000, 44100, 1001, 920},
    {192000, 11025, 19200, 1103}, {8000, 48000, 999, 5994},     {44101, 48000, 44101, 48000},
    {44100, 44100, 12345, 12345}, {22050, 11025, 3, 2},
};

INSTANTIATE_TEST_SUITE_P(Rates, ResamplerLength, ::testing::ValuesIn(kLengths));

// Output frame k is the input's waveform at time k / outRate: no delay, no offset.
TEST(ResamplerAlignment, OutputFramesSampleTheInputWaveformAtTheirOwnInstants)
{
    // 44101 and 48000 share no factor, so that ratio cannot be reduced, unlike the other three.
    const DWORD kPairs[][2] = {{44100, 48000}, {48000, 44100}, {44101, 48000}, {96000, 22050}};
    for (const auto& pair : kPairs)
    {
        // As many frames as the rate is one second of sound, so the output must be exactly pair[1]
        // frames long.
        const std::vector<float> input = MakeSine(997.0, pair[0], pair[0], 1, 0.5);
        const std::vector<float> output =
            ResampleAll(input, pair[0], pair[1], 1, ResampleQualityHigh);
        const std::vector<float> expected = MakeSine(997.0, pair[1], pair[1], 1, 0.5);
        ASSERT_EQ(expected.size(), output.size());
        double dWorst = 0.0;
        // Near the ends the filter reaches past the signal, where the sine does not go on, so the
        // outer tenths are left out. Of 48000 output frames, 4800 to 43199 are compared.
        for (size_t i = output.size() / 10; i < output.size() * 9 / 10; ++i)
        {
            dWorst = std::fmax(dWorst, std::fabs(static_cast<double>(output[i]) - expected[i]));
        }
        // The limit is tight enough to show a shift: one frame of delay at 48000 Hz would change a
        // 997 Hz sine of amplitude 0.5 by up to about 0.065.
        EXPECT_LT(dWorst, 1e-4) << pair[0] << " to " << pair[1];
    }
}

// The same stream divided into other writes and reads gives the same output, bit for bit.
TEST(ResamplerChunking, OutputDoesNotDependOnHowTheStreamIsDivided)
{
    const std::vector<float> input = MakeSine(1234.5, 44100, 9000, 2, 0.7);
    const std::vector<float> reference =
        ResampleAll(input, 44100, 48000, 2, ResampleQualityStandard, 4096, 8192);
    const LONG kDivisions[][2] = {{1, 1}, {7, 3}, {441, 441}, {1000, 5000}};
    for (const auto& division : kDivisions)
    {
        const std::vector<float> output =
            ResampleAll(input, 44100, 48000, 2, ResampleQualityStandard, division[0], division[1]);
        // The sizes must agree first, because the comparison below reads output.size() values from
        // both vectors.
        ASSERT_EQ(reference.size(), output.size()) << division[0] << "/" << division[1];
        EXPECT_EQ(0, std::memcmp(reference.data(), output.data(), sizeof(float) * output.size()))
            << division[0] << "/" << division[1];
    }
}

// Read writes no more frames than it is offered, and nothing behind them.
TEST(ResamplerCapacity, ReadStaysWithinTheCapacityItIsGiven)
{
    CSincResampler resampler;
    ASSERT_TRUE(resampler.Configure(11025, 48000, 2, ResampleQualityStandard, 4096));
    const std::vector<float> input = MakeSine(500.0, 11025, 4096, 2, 0.5);
    // 4096 frames at 11025 Hz allow roughly 17800 at 48000 Hz, far more than the 133 read below.
    // Each Read can therefore fill its capacity, and a smaller count would be an error.
    ASSERT_EQ(4096, resampler.Write(input.data(), 4096));
    // Far outside the sine's range of 0.5, so a resampled value cannot be taken for an untouched
    // one.
    const float kGuard = 12345.0f;
    std::vector<float> out(2 * 64 + 16, kGuard);
    LONG cTotal = 0;
    // The 0 in the middle shows that an empty read returns 0 and does not disturb the reads after
    // it.
    for (LONG cCapacity : {1L, 5L, 64L, 0L, 63L})
    {
        // Refilled each time, or values left by the 64-frame read would be found behind the
        // smaller reads that follow.
        std::fill(out.begin(), out.end(), kGuard);
        const LONG cRead = resampler.Read(out.data(), cCapacity);
        EXPECT_EQ(cCapacity, cRead);
        for (size_t i = 2 * static_cast<size_t>(cCapacity); i < out.size(); ++i)
        {
            ASSERT_EQ(kGuard, out[i]) << "capacity " << cCapacity << ", value " << i;
        }
        cTotal += cRead;
    }
    EXPECT_EQ(133, cTotal);
    // The bound for the next buffer covers what Read then gives.
    EXPECT_LE(static_cast<LONG>(4096.0 * 48000 / 11025), resampler.MaxOutputFrames(4096));
}

// Input beyond what is held waits until Read has taken the output it allows.
TEST(ResamplerHeldInput, WriteTakesOnlyWhatFitsUntilReadCatchesUp)
{
    CSincResampler resampler;
    ASSERT_TRUE(resampler.Configure(48000, 44100, 1, ResampleQualityDraft, 100));
    const std::vector<float> input = MakeSine(440.0, 48000, 2000, 1, 0.5);
    const LONG cFirst = resampler.Write(input.data(), 2000);
    EXPECT_GT(cFirst, 100);
    EXPECT_LT(cFirst, 2000);
    // Nothing was read in between, so no held input has been given up and there is no room for
    // even one frame.
    EXPECT_EQ(0, resampler.Write(input.data() + cFirst, 2000 - cFirst));
    std::vector<float> out(4096);
    EXPECT_GT(resampler.Read(out.data(), 4096), 0);
    EXPECT_GT(resampler.Write(input.data() + cFirst, 2000 - cFirst), 0);
}

TEST(ResamplerBypass, EqualRatesPassFramesThroughUnchanged)
{
    const std::vector<float> input = MakeSine(3000.0, 48000, 5000, 2, 0.9);
    const std::vector<float> output =
        ResampleAll(input, 48000, 48000, 2, ResampleQualityHigh, 77, 50);
    ASSERT_EQ(input.size(), output.size());
    EXPECT_EQ(0, std::memcmp(input.data(), output.data(), sizeof(float) * input.size()));
    CSincResampler resampler;
    ASSERT_TRUE(resampler.Configure(48000, 48000, 2, ResampleQualityHigh, 64));
    // Frames that pass through unchanged need no later input, so nothing is held back.
    EXPECT_EQ(0, resampler.LookAheadFrames());
}

TEST(ResamplerReset, AStreamAfterResetMatchesTheFirst)
{
    const std::vector<float> input = MakeSine(1000.0, 22050, 3000, 1, 0.5);
    CSincResampler resampler;
    ASSERT_TRUE(resampler.Configure(22050, 44100, 1, ResampleQualityStandard, 3000));
    std::vector<float> first(7000);
    std::vector<float> second(7000);
    for (std::vector<float>* pOut : {&first, &second})
    {
        // The first pass resets a newly configured resampler, the second one that has ended and
        // drained. Without this call the second pass could write nothing, since input is refused
        // after EndOfInput.
        resampler.Reset();
        ASSERT_EQ(1000, resampler.Write(input.data(), 1000));
        // How many frames come out here depends on the look-ahead, so only the sum of both reads
        // is checked. The second read continues at cRead.
        LONG cRead = resampler.Read(pOut->data(), 7000);
        ASSERT_EQ(2000, resampler.Write(input.data() + 1000, 2000));
        resampler.EndOfInput();
        cRead += resampler.Read(pOut->data() + cRead, 7000 - cRead);
        EXPECT_EQ(6000, cRead);
        EXPECT_TRUE(resampler.Drained());
        EXPECT_EQ(0, resampler.Write(input.data(), 10)) << "no input after the end";
    }
    // Compares all 7000 values. The 1000 behind the output stay zero in both vectors unless Read
    // wrote too far.
    EXPECT_EQ(first, second);
}

TEST(ResamplerConfigure, RefusesRatesChannelsAndSizesOutsideItsRange)
{
    CSincResampler resampler;
    EXPECT_FALSE(resampler.Configure(0, 48000, 2, ResampleQualityStandard, 100));
    EXPECT_FALSE(resampler.Configure(44100, 0, 2, ResampleQualityStandard, 100));
    EXPECT_FALSE(resampler.Configure(44100, 2000000, 2, ResampleQualityStandard, 100));
    EXPECT_FALSE(resampler.Configure(44100, 48000, 0, ResampleQualityStandard, 100));
    EXPECT_FALSE(resampler.Configure(44100, 48000, 9, ResampleQualityStandard, 100));
    EXPECT_FALSE(resampler.Configure(44100, 48000, 2, ResampleQualityStandard, 0));
    EXPECT_FALSE(resampler.Configure(44100, 48000, 2, static_cast<EResampleQuality>(3), 100));
    // A refused Configure leaves the object unconfigured, and it then takes and gives no frames. A
    // later valid call still succeeds.
    EXPECT_FALSE(resampler.IsConfigured());
    float f = 0.0f;
    EXPECT_EQ(0, resampler.Write(&f, 1));
    EXPECT_EQ(0, resampler.Read(&f, 1));
    EXPECT_TRUE(resampler.Configure(44100, 48000, 2, ResampleQualityStandard, 100));
    // The greatest common divisor of 48000 and 44100 is 300, which gives 160 and 147.
    EXPECT_EQ(160u, resampler.UpFactor());
    EXPECT_EQ(147u, resampler.DownFactor());
}
}  // namespace
