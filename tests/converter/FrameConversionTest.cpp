// Frame conversion between 16-bit PCM, float and the resampler's frames: scaling,
// rounding, saturation and the mono/stereo mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "FrameConversion.h"

namespace
{
TEST(FrameConversion, SixteenBitValuesBecomeFullScaleFloats)
{
    // Dividing by 32768 is exact in a float for every 16-bit value, so the results are compared
    // for equality. The negative end reaches -1.0, while the positive end stops one step short of
    // 1.0.
    const SHORT kIn[] = {-32768, -16384, 0, 1, 16384, 32767};
    float aOut[6] = {};
    ReadFrames(reinterpret_cast<const BYTE*>(kIn), SampleFormatPcm16, 1, 6, aOut, 1);
    const float kExpected[] = {-1.0f, -0.5f, 0.0f, 1.0f / 32768.0f, 0.5f, 32767.0f / 32768.0f};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(kExpected[i], aOut[i]) << i;
    }
}

struct SRoundCase
{
    float m_fIn;
    SHORT m_sExpected;
};

class FrameRounding : public ::testing::TestWithParam<SRoundCase>
{
};

// Nearest value with ties to even, saturated at both ends; NaN becomes silence.
TEST_P(FrameRounding, FloatToSixteenBitRoundsAndSaturates)
{
    const SRoundCase& c = GetParam();
    // No case expects 99, so an output left unwritten fails.
    SHORT sOut = 99;
    WriteFrames(&c.m_fIn, 1, 1, reinterpret_cast<BYTE*>(&sOut), SampleFormatPcm16, 1);
    EXPECT_EQ(c.m_sExpected, sOut) << c.m_fIn;
}

// Inputs are given in steps of 1 / 32768. The halves tell the rounding modes apart: 2.5 goes to 2,
// where rounding away from zero would give 3. 1.0 scales to 32768, one past the largest SHORT, and
// is held at 32767, while -1.0 fits exactly.
const SRoundCase kRounding[] = {
    {0.0f, 0},
    {0.4f / 32768.0f, 0},
    {0.5f / 32768.0f, 0},
    {0.6f / 32768.0f, 1},
    {1.5f / 32768.0f, 2},
    {2.5f / 32768.0f, 2},
    {-1.5f / 32768.0f, -2},
    {-0.6f / 32768.0f, -1},
    {0.5f, 16384},
    {32766.6f / 32768.0f, 32767},
    {1.0f, 32767},
    {1.7f, 32767},
    {-1.0f, -32768},
    {-1.00001f, -32768},
    {-3.0f, -32768},
    {std::numeric_limits<float>::infinity(), 32767},
    {-std::numeric_limits<float>::infinity(), -32768},
    {std::numeric_limits<float>::quiet_NaN(), 0},
};

INSTANTIATE_TEST_SUITE_P(Values, FrameRounding, ::testing::ValuesIn(kRounding));

// Only 16-bit output saturates; float output has to carry overshoots through unchanged.
TEST(FrameConversion, FloatOutputKeepsValuesBeyondFullScale)
{
    const float kIn[] = {1.5f, -2.25f};
    float aOut[2] = {};
    WriteFrames(kIn, 2, 1, reinterpret_cast<BYTE*>(aOut), SampleFormatFloat32, 2);
    EXPECT_EQ(1.5f, aOut[0]);
    EXPECT_EQ(-2.25f, aOut[1]);
}

TEST(FrameConversion, MonoInputIsDuplicatedOnBothChannels)
{
    const SHORT kIn[] = {100, -200, 32767};
    float aOut[6] = {};
    ReadFrames(reinterpret_cast<const BYTE*>(kIn), SampleFormatPcm16, 1, 3, aOut, 2);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(kIn[i] / 32768.0f, aOut[2 * i]);
        EXPECT_EQ(kIn[i] / 32768.0f, aOut[2 * i + 1]);
    }
    // Writing maps channels as reading does: 0.25 * 32768 = 8192 lands in both samples of the
    // first frame.
    const float kMono[] = {0.25f, -0.5f};
    SHORT aPcm[4] = {};
    WriteFrames(kMono, 1, 2, reinterpret_cast<BYTE*>(aPcm), SampleFormatPcm16, 2);
    EXPECT_EQ(8192, aPcm[0]);
    EXPECT_EQ(8192, aPcm[1]);
    EXPECT_EQ(-16384, aPcm[2]);
    EXPECT_EQ(-16384, aPcm[3]);
}

TEST(FrameConversion, StereoBecomesTheMeanOfItsChannels)
{
    const float kIn[] = {0.5f, 0.25f, -1.0f, 1.0f, 0.75f, 0.75f};
    float aOut[3] = {};
    ReadFrames(reinterpret_cast<const BYTE*>(kIn), SampleFormatFloat32, 2, 3, aOut, 1);
    EXPECT_EQ(0.375f, aOut[0]);
    EXPECT_EQ(0.0f, aOut[1]);
    EXPECT_EQ(0.75f, aOut[2]);
    // Two full-scale channels of opposite 16-bit extremes meet in the middle.
    const SHORT kPcm[] = {32767, -32768, -32768, -32768};
    // The mean of 32767 and -32768 is -0.5, half a step, which survives only if the averaging is
    // done in floating point; integer division would lose it.
    ReadFrames(reinterpret_cast<const BYTE*>(kPcm), SampleFormatPcm16, 2, 2, aOut, 1);
    EXPECT_EQ(-0.5f / 32768.0f, aOut[0]);
    EXPECT_EQ(-1.0f, aOut[1]);
    SHORT aMono[1] = {};
    const float kStereo[] = {0.9f, 0.9f};
    WriteFrames(kStereo, 2, 1, reinterpret_cast<BYTE*>(aMono), SampleFormatPcm16, 1);
    // 0.9 * 32768 is 29491.2, which rounds down.
    EXPECT_EQ(29491, aMono[0]);
}

TEST(FrameConversion, ChannelMappingCoversMonoAndStereoOnly)
{
    EXPECT_TRUE(CanMapChannels(1, 1));
    EXPECT_TRUE(CanMapChannels(1, 2));
    EXPECT_TRUE(CanMapChannels(2, 1));
    EXPECT_TRUE(CanMapChannels(2, 2));
    // Equal counts pass even beyond stereo, but six channels are not mixed to two, nor one spread
    // to six, and zero is refused.
    EXPECT_TRUE(CanMapChannels(6, 6));
    EXPECT_FALSE(CanMapChannels(6, 2));
    EXPECT_FALSE(CanMapChannels(1, 6));
    EXPECT_FALSE(CanMapChannels(0, 1));
}
}  // namespace
