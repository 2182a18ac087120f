// Conversion between encodings: lossless round trips, rounding and saturation, and the
// noise floor of TPDF dither.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "EdgeWavFiles.h"
#include "SampleConvert.h"

namespace
{

// Tests the sample converter directly on memory, without filters, and then the functions that
// choose and describe formats. Convert and ConvertBytes wrap ConvertSamples and report a failed
// conversion themselves, so the tests look only at values. EveryValue supplies inputs for the
// round trips, while OffStepSine and ErrorInSteps measure rounding and dither noise in units of
// one 16-bit step. Expected numbers are worked out in the tests and do not come from the
// converter, except where two of its own results are compared.
template <typename T>
std::vector<T> Convert(ESampleType eFrom, const void* pSrc, ESampleType eTo, size_t cSamples,
                       SDither* pDither = nullptr)
{
    // One byte more than needed, filled with a marker that must survive the call.
    std::vector<BYTE> out(cSamples * SampleBytes(eTo) + 1, 0xCD);
    EXPECT_TRUE(ConvertSamples(eFrom, pSrc, eTo, out.data(), cSamples, pDither));
    EXPECT_EQ(0xCD, out.back()) << "wrote past the end";
    std::vector<T> values(cSamples);
    // If T does not have the size of the target sample, nothing is copied and the values stay
    // zero.
    if (sizeof(T) == SampleBytes(eTo)) std::memcpy(values.data(), out.data(), cSamples * sizeof(T));
    return values;
}

std::vector<BYTE> ConvertBytes(ESampleType eFrom, const std::vector<BYTE>& src, ESampleType eTo,
                               SDither* pDither = nullptr)
{
    // Bytes after the last whole sample are ignored.
    const size_t cSamples = src.size() / SampleBytes(eFrom);
    std::vector<BYTE> out(cSamples * SampleBytes(eTo));
    EXPECT_TRUE(ConvertSamples(eFrom, src.data(), eTo, out.data(), cSamples, pDither));
    return out;
}

// Reads a little-endian 24-bit sample with its sign: 00 00 80 moves up to 0x80000000 and back down
// to -8388608.
int32_t Int24(const BYTE* p)
{
    return static_cast<int32_t>((uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16))
                                << 8) >>
           8;
}

// The dither is used only on the way back to the file type. The pointer is not owned, and null
// means none.
struct SRoundTrip
{
    const char* m_pName;
    ESampleType m_eFile;
    ESampleType m_eInside;
    SDither* m_pDither;
};

class LosslessRoundTrip : public ::testing::TestWithParam<SRoundTrip>
{
};

// Every value of 8 and 16 bits, and a dense sweep of 24 bits with the extremes.
std::vector<BYTE> EveryValue(ESampleType eType)
{
    std::vector<BYTE> bytes;
    if (eType == SamplePcm8)
    {
        for (int v = 0; v < 256; ++v) bytes.push_back(static_cast<BYTE>(v));
    }
    else if (eType == SamplePcm16)
    {
        // The counter is an int because a 16-bit one could never reach 32768 and end the loop.
        for (int v = -32768; v < 32768; ++v)
        {
            const int16_t s = static_cast<int16_t>(v);
            const BYTE* p = reinterpret_cast<const BYTE*>(&s);
            bytes.insert(bytes.end(), p, p + 2);
        }
    }
    else if (eType == SamplePcm24)
    {
        // The step is odd, so the low byte runs through all 256 values, and each value comes with
        // its neighbour, one even and one odd.
        for (int32_t v = -8388608; v < 8388608; v += 97)
        {
            for (int32_t w : {v, v + 1})
            {
                bytes.push_back(static_cast<BYTE>(w));
                bytes.push_back(static_cast<BYTE>(w >> 8));
                bytes.push_back(static_cast<BYTE>(w >> 16));
            }
        }
        // The sweep starts at the minimum but ends with the pair 8388512 and 8388513, so the
        // maximum 0x7FFFFF has to be added by hand.
        bytes.insert(bytes.end(), {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80});
    }
    else
    {
        bytes = SignalBytes(eType, 100000, 3);
        // These edges are 32-bit integers, which suits SamplePcm32, the one type that takes this
        // branch in these tests.
        const int32_t aEdges[] = {std::numeric_limits<int32_t>::min(), -1, 0, 1,
                                  std::numeric_limits<int32_t>::max()};
        const BYTE* p = reinterpret_cast<const BYTE*>(aEdges);
        bytes.insert(bytes.end(), p, p + sizeof(aEdges));
    }
    return bytes;
}

// Shared by all the dithered cases, so the noise one case gets may depend on which ran before it.
// The round trip must be exact whatever the noise is.
SDither g_Dither(12345);

TEST_P(LosslessRoundTrip, GivesBackEverySampleBitForBit)
{
    const SRoundTrip& c = GetParam();
    const std::vector<BYTE> original = EveryValue(c.m_eFile);
    const std::vector<BYTE> inside = ConvertBytes(c.m_eFile, original, c.m_eInside);
    EXPECT_TRUE(IsLosslessConversion(c.m_eFile, c.m_eInside));
    // Only this step may use dither. Equality below requires that a sample already lying exactly
    // on a step of the file type is left alone, although dither of up to one step would move many
    // of them.
    const std::vector<BYTE> back = ConvertBytes(c.m_eInside, inside, c.m_eFile, c.m_pDither);
    ASSERT_EQ(original.size(), back.size());
    EXPECT_TRUE(original == back);
}

// Each inside type can hold every value of its file type: a float's 24-bit mantissa carries up to
// 24 bits, and 32 bits need the 53 bits of a double.
INSTANTIATE_TEST_SUITE_P(
    Encodings, LosslessRoundTrip,
    ::testing::Values(SRoundTrip{"Pcm8ThroughPcm16", SamplePcm8, SamplePcm16, nullptr},
                      SRoundTrip{"Pcm8ThroughPcm16Dithered", SamplePcm8, SamplePcm16, &g_Dither},
                      SRoundTrip{"Pcm8ThroughFloat32", SamplePcm8, SampleFloat32, &g_Dither},
                      SRoundTrip{"Pcm16ThroughFloat32", SamplePcm16, SampleFloat32, nullptr},
                      SRoundTrip{"Pcm16ThroughFloat32Dithered", SamplePcm16, SampleFloat32,
                                 &g_Dither},
                      SRoundTrip{"Pcm16ThroughPcm24", SamplePcm16, SamplePcm24, &g_Dither},
                      SRoundTrip{"Pcm24ThroughFloat32", SamplePcm24, SampleFloat32, nullptr},
                      SRoundTrip{"Pcm24ThroughPcm32", SamplePcm24, SamplePcm32, nullptr},
                      SRoundTrip{"Pcm32ThroughFloat64", SamplePcm32, SampleFloat64, nullptr}),
    [](const ::testing::TestParamInfo<SRoundTrip>& p) { return std::string(p.param.m_pName); });

TEST(SampleConvert, Pcm32ThroughFloat32StaysWithinWhatAFloatCarries)
{
    const std::vector<BYTE> original = EveryValue(SamplePcm32);
    const std::vector<BYTE> back = ConvertBytes(
        SampleFloat32, ConvertBytes(SamplePcm32, original, SampleFloat32), SamplePcm32);
    ASSERT_EQ(original.size(), back.size());
    int64_t maxError = 0;
    for (size_t i = 0; i < original.size(); i += 4)
    {
        int32_t a = 0;
        int32_t b = 0;
        std::memcpy(&a, &original[i], 4);
        std::memcpy(&b, &back[i], 4);
        // The samples are widened before subtracting, as a difference of 32-bit extremes does not
        // fit in 32 bits.
        maxError = std::max<int64_t>(maxError, std::llabs(int64_t(a) - int64_t(b)));
    }
    // 24 bits of mantissa on 31 bits of magnitude: half a step of 2^7.
    EXPECT_LE(maxError, 64);
    // For example 2^30 + 1 lies between floats 128 apart and comes back as 2^30. An error of 0
    // throughout would mean that the input tested nothing.
    EXPECT_GT(maxError, 0) << "the sweep should include values a float cannot carry";
}

// One full-scale input with the result expected at each of three integer widths.
struct SRounding
{
    double m_dIn;
    int m_nOut16;
    int32_t m_nOut24;
    int m_nOut8;  // the stored unsigned byte
};

TEST(SampleConvert, FloatToIntegerRoundsToTheNearestStepAndSaturates)
{
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    // In the row 1.51 / 32768, 16 bits round 1.51 to 2, 24 bits round 1.51 * 256 = 386.56 to 387,
    // and 8 bits get 128 + 0.006, which stays 128. Infinity saturates like any value too large,
    // while NaN has no nearest step and must become silence.
    const SRounding aCases[] = {
        {0.0, 0, 0, 128},
        {0.5 / 32768, 1, 128, 128},  // half a 16-bit step rounds away from zero
        {-0.5 / 32768, -1, -128, 128},
        {0.49 / 32768, 0, 125, 128},
        {1.51 / 32768, 2, 387, 128},
        {0.5 / 128, 128, 32768, 129},
        {0.5 / 8388608, 0, 1, 128},  // half a 24-bit step
        {-1.5 / 8388608, 0, -2, 128},
        {1.0, 32767, 8388607, 255},  // full scale saturates to the largest value
        {-1.0, -32768, -8388608, 0},
        {2.5, 32767, 8388607, 255},
        {-7.0, -32768, -8388608, 0},
        {std::numeric_limits<double>::infinity(), 32767, 8388607, 255},
        {kNaN, 0, 0, 128},
    };
    for (const SRounding& c : aCases)
    {
        SCOPED_TRACE(c.m_dIn);
        const double d = c.m_dIn;
        EXPECT_EQ(c.m_nOut16, Convert<int16_t>(SampleFloat64, &d, SamplePcm16, 1)[0]);
        const std::vector<BYTE> b24 =
            ConvertBytes(SampleFloat64,
                         std::vector<BYTE>(reinterpret_cast<const BYTE*>(&d),
                                           reinterpret_cast<const BYTE*>(&d) + 8),
                         SamplePcm24);
        EXPECT_EQ(c.m_nOut24, Int24(b24.data()));
        EXPECT_EQ(c.m_nOut8, Convert<uint8_t>(SampleFloat64, &d, SamplePcm8, 1)[0]);
        // Narrowing to float first may change an input slightly, but none of the rows moves across
        // a rounding boundary, so the same results are expected.
        const float f = static_cast<float>(d);
        EXPECT_EQ(c.m_nOut16, Convert<int16_t>(SampleFloat32, &f, SamplePcm16, 1)[0]);
        const std::vector<BYTE> f24 =
            ConvertBytes(SampleFloat32,
                         std::vector<BYTE>(reinterpret_cast<const BYTE*>(&f),
                                           reinterpret_cast<const BYTE*>(&f) + 4),
                         SamplePcm24);
        EXPECT_EQ(c.m_nOut24, Int24(f24.data()));
    }
}

TEST(SampleConvert, IntegerReductionRoundsAndSaturates)
{
    // 24 to 16 bits: 0x7FFF80 is half a step below full scale and saturates.
    const BYTE a24[] = {0x80, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x80, 0xFF, 0x7F, 0x00, 0x00, 0x80};
    // The triples are 0x000080, 0xFFFFFF, 0x7FFF80 and 0x800000, low byte first. The third is
    // 8388480 / 256 = 32767.5, which would round to 32768 and is held at 32767.
    const std::vector<int16_t> out = Convert<int16_t>(SamplePcm24, a24, SamplePcm16, 4);
    EXPECT_EQ(1, out[0]);      // 128/256 rounds up
    EXPECT_EQ(0, out[1]);      // -1/256 rounds to 0
    EXPECT_EQ(32767, out[2]);  // saturates
    EXPECT_EQ(-32768, out[3]);
}

TEST(SampleConvert, Float64ToFloat32RoundsToNearest)
{
    // 1 + 2^-24 is exactly halfway between two floats, and a tie would go to the even one, 1.0.
    // The extra 2^-40 tips it to the upper neighbour, 1 + 2^-23.
    const double aIn[] = {1.0 + std::ldexp(1.0, -24) + std::ldexp(1.0, -40), 0.1, -0.3};
    const std::vector<float> out = Convert<float>(SampleFloat64, aIn, SampleFloat32, 3);
    EXPECT_EQ(1.0f + std::ldexp(1.0f, -23), out[0]);
    EXPECT_EQ(0.1f, out[1]);
    EXPECT_EQ(-0.3f, out[2]);
}

TEST(SampleConvert, ConversionInPlaceToANarrowerTypeIsAllowed)
{
    std::vector<BYTE> buffer = SignalBytes(SampleFloat32, 1000, 5);
    // Worked out first, because the call in place overwrites its own input.
    const std::vector<BYTE> expected = ConvertBytes(SampleFloat32, buffer, SamplePcm16);
    ASSERT_TRUE(
        ConvertSamples(SampleFloat32, buffer.data(), SamplePcm16, buffer.data(), 1000, nullptr));
    // Covers the 2000 bytes of output; the second half of the buffer is not compared. In a loop
    // from front to back, sample i is read at byte 4i and written at 2i, so it never overwrites
    // input that is still to be read.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
}

TEST(SampleConvert, AnUnknownTypeIsRefusedWithoutWriting)
{
    BYTE out[4] = {1, 2, 3, 4};
    const BYTE in[4] = {};
    EXPECT_FALSE(ConvertSamples(SampleNone, in, SamplePcm16, out, 2, nullptr));
    EXPECT_FALSE(ConvertSamples(SamplePcm16, in, SampleNone, out, 2, nullptr));
    // The input is all zeros, so a conversion that did write would have replaced this 1.
    EXPECT_EQ(1, out[0]);
}

// A sine between the steps of 16 bits, as a gain leaves a signal.
std::vector<double> OffStepSine(size_t cSamples)
{
    // The peak is 0.3 * 32768, about 9830 steps, far from saturation. The offset of a tenth of a
    // step keeps the samples from lying evenly around the steps.
    std::vector<double> signal(cSamples);
    for (size_t i = 0; i < cSamples; ++i)
        signal[i] = 0.3 * std::sin(0.0123 * double(i)) + 0.1 / 32768;
    return signal;
}

// All three values are in 16-bit steps. While ErrorInSteps runs, the first two hold plain sums and
// become mean and RMS only at its end.
struct SErrorStats
{
    double m_dMean = 0;
    double m_dRms = 0;
    double m_dMax = 0;
};

SErrorStats ErrorInSteps(const std::vector<double>& signal, const std::vector<int16_t>& out)
{
    SErrorStats stats;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        // Signed, output minus exact value, so that a bias shows in the mean. The signal must not
        // be empty, because the sums are divided by its length.
        const double e = out[i] - signal[i] * 32768.0;
        stats.m_dMean += e;
        stats.m_dRms += e * e;
        stats.m_dMax = std::max(stats.m_dMax, std::fabs(e));
    }
    stats.m_dMean /= double(signal.size());
    stats.m_dRms = std::sqrt(stats.m_dRms / double(signal.size()));
    return stats;
}

TEST(SampleConvert, WithoutDitherTo16BitsIsExactRounding)
{
    const std::vector<double> signal = OffStepSine(200000);
    const std::vector<int16_t> out =
        Convert<int16_t>(SampleFloat64, signal.data(), SamplePcm16, signal.size());
    for (size_t i = 0; i < signal.size(); ++i)
    {
        // std::round takes halves away from zero, the same rule as in the rounding table above.
        ASSERT_EQ(static_cast<int16_t>(std::round(signal[i] * 32768.0)), out[i]) << i;
    }
    const SErrorStats stats = ErrorInSteps(signal, out);
    // Rounding error alone: uniform within half a step, RMS 1/sqrt(12).
    EXPECT_NEAR(1.0 / std::sqrt(12.0), stats.m_dRms, 0.01);
    // Rounding to the nearest step cannot miss by more than half of one.
    EXPECT_LE(stats.m_dMax, 0.5);
}

TEST(SampleConvert, TpdfDitherTo16BitsHasTheExpectedNoiseFloor)
{
    const std::vector<double> signal = OffStepSine(200000);
    SDither dither(77);
    const std::vector<int16_t> out =
        Convert<int16_t>(SampleFloat64, signal.data(), SamplePcm16, signal.size(), &dither);
    const SErrorStats stats = ErrorInSteps(signal, out);
    // Triangular dither of +-1 step (variance 1/6) plus rounding (1/12): RMS 1/2 step,
    // no bias, never more than 1.5 steps.
    EXPECT_NEAR(0.5, stats.m_dRms, 0.02);
    // With an RMS of 0.5 over 200000 samples, chance moves the mean by only about 0.001, so 0.01
    // leaves ample room and still shows a real bias.
    EXPECT_NEAR(0.0, stats.m_dMean, 0.01);
    EXPECT_LE(stats.m_dMax, 1.5);
    // Rounding alone stays within 0.5, and dither of only half a step either way would stay within
    // 1.0. A larger error shows that the full range of one step is used.
    EXPECT_GT(stats.m_dMax, 1.0);

    // The same seed gives the same noise.
    SDither again(77);
    EXPECT_EQ(out,
              Convert<int16_t>(SampleFloat64, signal.data(), SamplePcm16, signal.size(), &again));
}

TEST(SampleConvert, FewerValidBitsRoundAtTheirStepAndLeaveTheLowBitsZero)
{
    // The inputs are given in steps of 20 bits, 2^19 = 524288 to full scale. 0.6 of a step rounds
    // to 1 and is stored as 16, -0.5 rounds away from zero to -16, and 1.0 saturates at 524287 *
    // 16 = 8388592.
    const double aIn[] = {0.3 / 524288, 0.6 / 524288, -1.0, 1.0, 0.123456789, -0.5 / 524288};
    const size_t cIn = sizeof(aIn) / sizeof(aIn[0]);
    std::vector<BYTE> out(cIn * 3);
    ASSERT_TRUE(
        ConvertSamplesToValidBits(SampleFloat64, aIn, SamplePcm24, 20, out.data(), cIn, nullptr));
    for (size_t i = 0; i < cIn; ++i)
    {
        SCOPED_TRACE(aIn[i]);
        const int32_t v = Int24(&out[i * 3]);
        // 24 container bits less 20 valid ones leave four low bits that must be zero.
        EXPECT_EQ(0, v & 0xF);
        const double dStep = std::round(aIn[i] * 524288.0);
        const int32_t expected =
            static_cast<int32_t>(std::min(524287.0, std::max(-524288.0, dStep)));
        EXPECT_EQ(expected * 16, v);
    }
    // 16 valid bits in a 32-bit container are the 16-bit result in the top half, dithered
    // as 16-bit output is.
    const std::vector<double> signal = OffStepSine(1000);
    std::vector<int32_t> wide(signal.size());
    // Two objects with the same seed, so that both conversions draw the same noise and can be
    // compared sample by sample.
    SDither a(5);
    SDither b(5);
    ASSERT_TRUE(ConvertSamplesToValidBits(SampleFloat64, signal.data(), SamplePcm32, 16,
                                          wide.data(), signal.size(), &a));
    const std::vector<int16_t> narrow =
        Convert<int16_t>(SampleFloat64, signal.data(), SamplePcm16, signal.size(), &b);
    // Multiplying by 2^16 moves the 16-bit result to the top half and works for negative values
    // too.
    for (size_t i = 0; i < signal.size(); ++i) ASSERT_EQ(int32_t(narrow[i]) * 65536, wide[i]) << i;
}

TEST(SampleConvert, AdaptedTypesPreferLosslessForms)
{
    struct SCase
    {
        ESampleType m_eFile;
        std::vector<ESampleType> m_Expected;
    };
    // The order of the expected types matters, as the earlier one is preferred. For 32-bit
    // integers the double comes first because it is exact, and float follows as the lossy choice.
    // The file's own type is never in its list.
    const SCase aCases[] = {
        {SamplePcm8, {SamplePcm16, SampleFloat32}},
        {SamplePcm16, {SampleFloat32}},
        {SamplePcm24, {SampleFloat32}},
        {SamplePcm32, {SampleFloat64, SampleFloat32}},
        {SampleFloat32, {}},
        {SampleFloat64, {SampleFloat32}},
        {SampleNone, {}},
    };
    for (const SCase& c : aCases)
    {
        ESampleType aTypes[4] = {};
        const int cTypes = AdaptedSampleTypes(c.m_eFile, aTypes, 4);
        // Only the entries counted by the return value are compared; the rest of the array is not
        // looked at.
        EXPECT_EQ(c.m_Expected, std::vector<ESampleType>(aTypes, aTypes + cTypes))
            << SampleTypeName(c.m_eFile);
    }
}

TEST(SampleFormat, PlainWhereTheLayoutIsTheDefaultOneElseExtensibleWithItsMask)
{
    struct SCase
    {
        ESampleType m_eType;
        WORD m_nChannels;
        DWORD m_dwMask;
        WORD m_wValidBits;
        WORD m_wTag;
        ULONG m_cbFormat;
    };
    // Plain blocks are 18 bytes and extensible ones 40. Masks 3 for stereo and 4 for mono are the
    // default layouts and need no extensible block. Twenty valid bits in 24, six channels, or a
    // stereo pair on other speakers can only be stated in the longer form.
    const SCase aCases[] = {
        {SampleFloat32, 2, 0, 0, WAVE_FORMAT_IEEE_FLOAT, 18},
        {SampleFloat32, 2, 3, 32, WAVE_FORMAT_IEEE_FLOAT, 18},
        {SampleFloat32, 1, 4, 0, WAVE_FORMAT_IEEE_FLOAT, 18},
        {SamplePcm16, 2, 3, 16, WAVE_FORMAT_PCM, 18},
        {SamplePcm24, 2, 3, 20, WAVE_FORMAT_EXTENSIBLE, 40},
        {SamplePcm16, 6, 0x3F, 16, WAVE_FORMAT_EXTENSIBLE, 40},
        {SampleFloat32, 2, 0x30, 0, WAVE_FORMAT_EXTENSIBLE, 40},  // back left and right
    };
    for (const SCase& c : aCases)
    {
        const SAudioFormat format =
            FileFormatFor(c.m_eType, c.m_nChannels, 48000, c.m_dwMask, c.m_wValidBits);
        WAVEFORMATEXTENSIBLE wfx = {};
        ULONG cb = 0;
        ASSERT_EQ(S_OK, BuildAudioFormat(format, &wfx, &cb));
        EXPECT_EQ(c.m_wTag, wfx.Format.wFormatTag);
        EXPECT_EQ(c.m_cbFormat, cb);
        SAudioFormat back;
        ASSERT_EQ(S_OK, ReadAudioFormat(&wfx.Format, cb, &back));
        EXPECT_EQ(c.m_eType, back.m_eType);
        // A plain block has no fields for mask and valid bits, so there is nothing to compare
        // after reading it back.
        if (c.m_wTag == WAVE_FORMAT_EXTENSIBLE)
        {
            EXPECT_EQ(c.m_dwMask, back.m_dwChannelMask);
            // Zero valid bits in the table means the whole container: for 32-bit float, 32 is
            // expected back.
            EXPECT_EQ(c.m_wValidBits ? c.m_wValidBits : SampleBytes(c.m_eType) * 8,
                      back.m_wValidBits);
        }
    }
}

TEST(SampleFormat, CommandLineNamesGiveTheirEncodingsAndNothingElseDoes)
{
    EXPECT_EQ(SamplePcm8, SampleTypeFromName(L"8"));
    EXPECT_EQ(SamplePcm16, SampleTypeFromName(L"16"));
    EXPECT_EQ(SamplePcm24, SampleTypeFromName(L"24"));
    EXPECT_EQ(SamplePcm32, SampleTypeFromName(L"32"));
    EXPECT_EQ(SampleFloat32, SampleTypeFromName(L"float"));
    EXPECT_EQ(SampleFloat64, SampleTypeFromName(L"float64"));
    // Names must match exactly, so a capital letter, a trailing blank or a prefix is enough to be
    // refused.
    for (const wchar_t* pBad : {L"", L"12", L"Float", L"16 ", L"pcm16", L"double"})
    {
        EXPECT_EQ(SampleNone, SampleTypeFromName(pBad)) << pBad;
    }
    EXPECT_EQ(SampleNone, SampleTypeFromName(nullptr));
}

TEST(SampleFormat, TheOutputKeepsTheInputsFormWhenItsEncodingIsKept)
{
    const SAudioFormat surround = FileFormatFor(SamplePcm24, 6, 48000, 0x3F, 20);
    const SAudioFormat same = OutputFormatFor(surround, SamplePcm24);
    EXPECT_EQ(20, same.m_wValidBits);
    EXPECT_TRUE(same.m_bExtensible);
    // When the encoding changes, the 20 valid bits of the input no longer apply and the new type
    // counts in full, but the speaker mask is kept.
    const SAudioFormat asFloat = OutputFormatFor(surround, SampleFloat32);
    EXPECT_EQ(SampleFloat32, asFloat.m_eType);
    EXPECT_EQ(0x3Fu, asFloat.m_dwChannelMask);
    EXPECT_EQ(32, asFloat.m_wValidBits);
    EXPECT_TRUE(asFloat.m_bExtensible);
    // Plain stereo float to 16 bits stays plain.
    const SAudioFormat plain = OutputFormatFor(MakeFormat(SampleFloat32, 2, 44100), SamplePcm16);
    EXPECT_FALSE(plain.m_bExtensible);
    EXPECT_EQ(6, surround.m_nChannels);
}

}  // namespace
