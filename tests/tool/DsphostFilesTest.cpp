// dsphost process on WAV files nobody here made (Debian's alsa-utils sounds and Python's
// audio test data) and on files built to the edge of the format: through the gain, the
// converter and a chain of both, checked against what the input file holds; round trips
// at unity in each file's own form; 16-bit output from float with and without dither.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmreg.h>

#include <cmath>
#include <string>
#include <vector>

#include "CaseName.h"
#include "DsphostTestNames.h"
#include "EdgeWavFiles.h"
#include "SampleConvert.h"
#include "ScratchDirectory.h"
#include "ToolRunner.h"
#include "WavParser.h"

namespace
{
const wchar_t kConverter[] = L"{153A0AC6-C598-4AEA-A5C1-4C1515EE1A35}";

std::wstring ConverterDll()
{
    return BinDirectory() + L"\\ExampleConverter.dll";
}

// A WAV file as our parser reads it, its samples in full scale.
struct SWav
{
    bool m_bRead = false;
    SAudioFormat m_Format;
    std::vector<BYTE> m_Data;
    std::vector<double> m_Samples;

    LONGLONG Frames() const
    {
        return m_Format.BlockAlign() ? LONGLONG(m_Data.size() / m_Format.BlockAlign()) : 0;
    }
};

SWav ReadWav(const std::wstring& path)
{
    SWav wav;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return wav;
    SWavLayout layout;
    const HRESULT hr = ParseWavFile(h, &layout);
    CloseHandle(h);
    if (FAILED(hr)) return wav;
    const std::vector<BYTE> bytes = ReadFileBytes(path);
    if (bytes.size() < layout.m_llDataOffset + layout.m_cbData) return wav;
    wav.m_Format = layout.m_Format;
    wav.m_Data.assign(bytes.begin() + layout.m_llDataOffset,
                      bytes.begin() + layout.m_llDataOffset + layout.m_cbData);
    const size_t cSamples = wav.m_Data.size() / SampleBytes(wav.m_Format.m_eType);
    wav.m_Samples.resize(cSamples);
    ConvertSamples(wav.m_Format.m_eType, wav.m_Data.data(), SampleFloat64, wav.m_Samples.data(),
                   cSamples, nullptr);
    wav.m_bRead = true;
    return wav;
}

// One step of the encoding in full scale; floats count as exact to their precision.
double Step(ESampleType eType)
{
    switch (eType)
    {
        case SamplePcm8:
            return 1.0 / 128;
        case SamplePcm16:
            return 1.0 / 32768;
        case SamplePcm24:
            return 1.0 / 8388608;
        case SamplePcm32:
            return 1.0 / 2147483648.0;
        default:
            return 0.0;
    }
}

double Rms(const std::vector<double>& samples)
{
    double dSum = 0;
    for (double d : samples) dSum += d * d;
    return samples.empty() ? 0.0 : std::sqrt(dSum / samples.size());
}

class DsphostFiles : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(m_dir.Path().empty()); }

    SToolResult Run(std::vector<std::wstring> args)
    {
        args.insert(args.begin(), L"process");
        args.push_back(L"--quiet");
        return RunDsphost(args, m_dir.Path());
    }
    std::vector<std::wstring> Gain(const wchar_t* pDb)
    {
        return {L"--plugin", GainPlugInPath(), L"--clsid",
                kGainClsid,  L"--set",         L"Gain=" + std::wstring(pDb)};
    }
    std::vector<std::wstring> Converter(const std::wstring& format)
    {
        return {L"--plugin", ConverterDll(), L"--clsid", kConverter, L"--format", format};
    }
    static std::vector<std::wstring> Join(std::vector<std::wstring> a,
                                          const std::vector<std::wstring>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    CScratchDirectory m_dir;
};

// Every sample of out is in's times the factor, within one step of out's encoding (and a
// float's precision where the path goes through float).
void ExpectScaled(const SWav& in, const SWav& out, double dFactor)
{
    ASSERT_EQ(in.m_Samples.size(), out.m_Samples.size());
    const double dStep = Step(out.m_Format.m_eType);
    size_t cBad = 0;
    double dWorst = 0;
    for (size_t i = 0; i < in.m_Samples.size(); ++i)
    {
        const double dExpected = in.m_Samples[i] * dFactor;
        const double dError = std::fabs(out.m_Samples[i] - dExpected);
        const double dLimit = dStep + std::fabs(dExpected) * 1.2e-7 + 1e-12;
        if (dError > dLimit) ++cBad;
        if (dError > dWorst) dWorst = dError;
    }
    EXPECT_EQ(0u, cBad) << "worst error " << dWorst << " (step " << dStep << ")";
}

struct SRealFile
{
    const char* m_pLabel;
    const wchar_t* m_pPath;
};

const SRealFile kRealFiles[] = {
    {"alsa Front_Center", L"Z:\\usr\\share\\sounds\\alsa\\Front_Center.wav"},
    {"alsa Noise", L"Z:\\usr\\share\\sounds\\alsa\\Noise.wav"},
    {"alsa Side_Left", L"Z:\\usr\\share\\sounds\\alsa\\Side_Left.wav"},
    {"python pluck 8-bit", L"Z:\\usr\\lib\\python3.11\\test\\audiodata\\pluck-pcm8.wav"},
    {"python pluck 16-bit", L"Z:\\usr\\lib\\python3.11\\test\\audiodata\\pluck-pcm16.wav"},
    {"python pluck 24-bit", L"Z:\\usr\\lib\\python3.11\\test\\audiodata\\pluck-pcm24.wav"},
    {"python pluck 32-bit", L"Z:\\usr\\lib\\python3.11\\test\\audiodata\\pluck-pcm32.wav"},
};

class DsphostRealFile : public DsphostFiles, public ::testing::WithParamInterface<SRealFile>
{
protected:
    void SetUp() override
    {
        DsphostFiles::SetUp();
        m_in = ReadWav(GetParam().m_pPath);
        if (!m_in.m_bRead) GTEST_SKIP() << "not installed (scripts/deps.sh installs it)";
    }
    // The converter's target: 48 kHz, or 44.1 kHz for a 48 kHz file, in float.
    std::wstring ConverterFormat() const
    {
        const DWORD nRate = m_in.m_Format.m_nSamplesPerSec == 48000 ? 44100 : 48000;
        return std::to_wstring(nRate) + L":" + std::to_wstring(m_in.m_Format.m_nChannels) +
               L":float";
    }
    DWORD ConverterRate() const { return m_in.m_Format.m_nSamplesPerSec == 48000 ? 44100 : 48000; }
    // The converted length: the input's duration at the new rate, within a few frames.
    void ExpectConvertedLength(const SWav& out) const
    {
        const double dExpected =
            double(m_in.Frames()) * ConverterRate() / m_in.m_Format.m_nSamplesPerSec;
        EXPECT_NEAR(dExpected, double(out.Frames()), 4.0);
    }
    SWav m_in;
};

TEST_P(DsphostRealFile, ThroughTheGainIsTheInputScaledInItsOwnForm)
{
    const std::wstring out = m_dir.File(L"gain.wav");
    SToolResult run =
        Run(Join(Gain(L"-6"), {L"--in", GetParam().m_pPath, L"--out", out, L"--no-dither"}));
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    const SWav result = ReadWav(out);
    ASSERT_TRUE(result.m_bRead);
    EXPECT_EQ(m_in.m_Format.m_eType, result.m_Format.m_eType);
    EXPECT_EQ(m_in.m_Format.m_nChannels, result.m_Format.m_nChannels);
    EXPECT_EQ(m_in.m_Format.m_nSamplesPerSec, result.m_Format.m_nSamplesPerSec);
    EXPECT_EQ(m_in.Frames(), result.Frames());
    ExpectScaled(m_in, result, std::pow(10.0, -6.0 / 20.0));
}

TEST_P(DsphostRealFile, ThroughTheConverterKeepsLengthAndLevel)
{
    const std::wstring out = m_dir.File(L"converted.wav");
    SToolResult run =
        Run(Join(Converter(ConverterFormat()), {L"--in", GetParam().m_pPath, L"--out", out}));
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    const SWav result = ReadWav(out);
    ASSERT_TRUE(result.m_bRead);
    // The last --format names the file's encoding.
    EXPECT_EQ(SampleFloat32, result.m_Format.m_eType);
    EXPECT_EQ(ConverterRate(), result.m_Format.m_nSamplesPerSec);
    ExpectConvertedLength(result);
    const double dLevelDb = 20 * std::log10(Rms(result.m_Samples) / Rms(m_in.m_Samples));
    EXPECT_NEAR(0.0, dLevelDb, 0.5);
}

TEST_P(DsphostRealFile, ThroughConverterThenGainIsConvertedAndScaledInTheInputsEncoding)
{
    const std::wstring out = m_dir.File(L"chain.wav");
    SToolResult run = Run(Join(Join(Converter(ConverterFormat()), Gain(L"-6")),
                               {L"--in", GetParam().m_pPath, L"--out", out}));
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    const SWav result = ReadWav(out);
    ASSERT_TRUE(result.m_bRead);
    EXPECT_EQ(m_in.m_Format.m_eType, result.m_Format.m_eType);
    EXPECT_EQ(ConverterRate(), result.m_Format.m_nSamplesPerSec);
    ExpectConvertedLength(result);
    const double dLevelDb = 20 * std::log10(Rms(result.m_Samples) / Rms(m_in.m_Samples));
    EXPECT_NEAR(-6.0, dLevelDb, 0.5);
    // And the gain's share alone: the converter's output scaled by it.
    const std::wstring converted = m_dir.File(L"converted.wav");
    run = Run(Join(Converter(ConverterFormat()),
                   {L"--in", GetParam().m_pPath, L"--out", converted, L"--out-format", L"float"}));
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    const std::wstring chainFloat = m_dir.File(L"chainfloat.wav");
    run = Run(Join(Join(Converter(ConverterFormat()), Gain(L"-6")),
                   {L"--in", GetParam().m_pPath, L"--out", chainFloat, L"--out-format", L"float"}));
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    ExpectScaled(ReadWav(converted), ReadWav(chainFloat), std::pow(10.0, -6.0 / 20.0));
}

INSTANTIATE_TEST_SUITE_P(Debian, DsphostRealFile, ::testing::ValuesIn(kRealFiles),
                         LabelledCaseName<SRealFile>);

// Files built to the edge, each through the gain at unity: processed into the input's own
// form (bit for bit where the gain takes it as it is or through a lossless encoding,
// within a float's precision otherwise), or refused with its code and words.
struct SEdgeFile
{
    const char* m_pLabel;
    std::vector<BYTE> (*m_pfnMake)();
    DWORD m_dwExitCode;
    const char* m_pWords;  // in stdout when processed, else in stderr
    bool m_bExact;         // the data comes back bit for bit
};

std::vector<BYTE> Signal(ESampleType eType, WORD nChannels, size_t cFrames)
{
    return SignalBytes(eType, cFrames * nChannels, 7);
}
std::vector<BYTE> Plain(ESampleType eType, WORD nChannels = 2, size_t cFrames = 5000)
{
    return SimpleWav(MakeFormat(eType, nChannels, 44100), Signal(eType, nChannels, cFrames));
}
std::vector<BYTE> Extensible(bool bFloat, WORD wBits, WORD wValid, WORD nChannels, DWORD dwMask)
{
    const ESampleType eType = bFloat ? (wBits == 64 ? SampleFloat64 : SampleFloat32)
                                     : (wBits == 8    ? SamplePcm8
                                        : wBits == 16 ? SamplePcm16
                                        : wBits == 24 ? SamplePcm24
                                                      : SamplePcm32);
    std::vector<BYTE> data = Signal(eType, nChannels, 3000);
    if (!bFloat && wValid < wBits)
    {
        // The low bits of a sample of fewer valid bits are zero.
        const size_t cb = wBits / 8;
        const unsigned uMask = ~((1u << (wBits - wValid)) - 1u);
        for (size_t i = 0; i < data.size(); i += cb) data[i] &= static_cast<BYTE>(uMask);
    }
    return RiffFile({{"fmt ", ExtensibleFmtBody(bFloat, nChannels, 44100, wBits, wValid, dwMask)},
                     {"data", data}});
}

const SEdgeFile kEdgeFiles[] = {
    {"8-bit", [] { return Plain(SamplePcm8); }, 0, "converted from 8-bit PCM to 16-bit PCM", true},
    {"16-bit", [] { return Plain(SamplePcm16); }, 0, "processed 5000 frames", true},
    {"24-bit", [] { return Plain(SamplePcm24); }, 0, "converted from 24-bit PCM to 32-bit float",
     true},
    {"32-bit", [] { return Plain(SamplePcm32); }, 0, "processed 5000 frames", false},
    {"32-bit float", [] { return Plain(SampleFloat32); }, 0, "processed 5000 frames", true},
    {"64-bit float", [] { return Plain(SampleFloat64); }, 0, "to 32-bit float", false},
    {"one frame", [] { return Plain(SamplePcm16, 2, 1); }, 0, "processed 1 frames", true},
    {"six channels, 5.1 mask", [] { return Extensible(false, 16, 16, 6, 0x3F); }, 0,
     "processed 3000 frames", true},
    {"extensible 20 valid bits in 24", [] { return Extensible(false, 24, 20, 2, 0x3); }, 0,
     "processed 3000 frames", true},
    {"extensible float, default layout", [] { return Extensible(true, 32, 32, 2, 0x3); }, 0,
     "processed 3000 frames", true},
    {"chunks after the data and odd-sized chunks",
     []
     {
         const SAudioFormat format = MakeFormat(SamplePcm16, 2, 44100);
         return RiffFile({{"junk", std::vector<BYTE>(3, 0x11)},
                          {"fmt ", FmtBodyFor(format)},
                          {"odd ", std::vector<BYTE>(5, 0x22)},
                          {"data", Signal(SamplePcm16, 2, 4000)},
                          {"LIST", std::vector<BYTE>(9, 0x33)}});
     },
     0, "processed 4000 frames", true},
    {"data before fmt",
     []
     {
         return RiffFile({{"data", Signal(SamplePcm24, 1, 2000)},
                          {"fmt ", FmtBodyFor(MakeFormat(SamplePcm24, 1, 22050))}});
     },
     0, "processed 2000 frames", true},
    {"ADPCM",
     [] {
         return RiffFile({{"fmt ", FmtBody(2, 2, 44100, 4)}, {"data", {1, 2, 3, 4}}});
     },
     4, "format tag 0x0002 is not supported", false},
    {"no data chunk",
     [] {
         return RiffFile({{"fmt ", FmtBodyFor(MakeFormat(SamplePcm16, 2, 44100))}});
     },
     4, "", false},
    {"zero channels",
     [] {
         return RiffFile({{"fmt ", FmtBody(1, 0, 44100, 16)}, {"data", {0, 0}}});
     },
     4, "", false},
};

class DsphostEdgeFile : public DsphostFiles, public ::testing::WithParamInterface<SEdgeFile>
{
};

TEST_P(DsphostEdgeFile, IsProcessedInItsOwnFormOrRefusedWithACodeAndWords)
{
    const SEdgeFile& c = GetParam();
    const std::vector<BYTE> bytes = c.m_pfnMake();
    const std::wstring in = m_dir.File(L"edge.wav");
    const std::wstring out = m_dir.File(L"out.wav");
    ASSERT_TRUE(WriteFileBytes(in, bytes.data(), bytes.size()));
    SToolResult run = Run(Join(Gain(L"0"), {L"--in", in, L"--out", out}));
    ASSERT_FALSE(run.m_bTimedOut);
    ASSERT_EQ(c.m_dwExitCode, run.m_dwExitCode) << run.m_stdout << run.m_stderr;
    const std::string& text = c.m_dwExitCode == 0 ? run.m_stdout : run.m_stderr;
    EXPECT_NE(std::string::npos, text.find(c.m_pWords)) << text;
    if (c.m_dwExitCode != 0)
    {
        EXPECT_FALSE(run.m_stderr.empty());
        EXPECT_FALSE(FileExists(out));
        return;
    }
    const SWav input = ReadWav(in);
    const SWav result = ReadWav(out);
    ASSERT_TRUE(input.m_bRead && result.m_bRead);
    EXPECT_EQ(input.m_Format.m_eType, result.m_Format.m_eType);
    EXPECT_EQ(input.m_Format.m_nChannels, result.m_Format.m_nChannels);
    EXPECT_EQ(input.m_Format.m_nSamplesPerSec, result.m_Format.m_nSamplesPerSec);
    EXPECT_EQ(input.m_Format.m_wValidBits, result.m_Format.m_wValidBits);
    // A mask beyond the default layout survives; a default one gives a plain file.
    const bool bDefault =
        IsDefaultLayout(input.m_Format.m_nChannels, input.m_Format.m_dwChannelMask) &&
        input.m_Format.m_wValidBits == SampleBytes(input.m_Format.m_eType) * 8;
    EXPECT_EQ(!bDefault, result.m_Format.m_bExtensible);
    if (!bDefault)
    {
        EXPECT_EQ(input.m_Format.m_dwChannelMask, result.m_Format.m_dwChannelMask);
    }
    ASSERT_EQ(input.Frames(), result.Frames());
    if (c.m_bExact)
    {
        EXPECT_TRUE(input.m_Data == result.m_Data);
    }
    else
    {
        ExpectScaled(input, result, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Built, DsphostEdgeFile, ::testing::ValuesIn(kEdgeFiles),
                         LabelledCaseName<SEdgeFile>);

// A float file between the 16-bit steps, written as 16 bits: without dither each sample is
// the nearest step; with dither the error has TPDF's noise floor, a quarter of a step
// squared (a third of rounding's, a sixth of the dither's own), and no sample is more than
// one and a half steps off.
TEST_F(DsphostFiles, SixteenBitsFromFloatAreRoundedWithoutDitherAndDitheredWithIt)
{
    const size_t cFrames = 40000;
    std::vector<float> samples(cFrames * 2);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        samples[i] = static_cast<float>(0.3 * std::sin(0.01 * double(i)) + 0.37 / 32768.0);
    }
    const BYTE* pBytes = reinterpret_cast<const BYTE*>(samples.data());
    const std::vector<BYTE> data(pBytes, pBytes + samples.size() * sizeof(float));
    const std::vector<BYTE> file = SimpleWav(MakeFormat(SampleFloat32, 2, 48000), data);
    const std::wstring in = m_dir.File(L"float.wav");
    ASSERT_TRUE(WriteFileBytes(in, file.data(), file.size()));
    const std::wstring plain = m_dir.File(L"plain.wav");
    const std::wstring dithered = m_dir.File(L"dithered.wav");
    SToolResult run = Run(
        Join(Gain(L"0"), {L"--in", in, L"--out", plain, L"--out-format", L"16", L"--no-dither"}));
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    EXPECT_NE(std::string::npos, run.m_stdout.find("converted from 32-bit float to 16-bit PCM"));
    run = Run(Join(Gain(L"0"), {L"--in", in, L"--out", dithered, L"--out-format", L"16"}));
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    const SWav rounded = ReadWav(plain);
    const SWav noisy = ReadWav(dithered);
    ASSERT_EQ(SamplePcm16, rounded.m_Format.m_eType);
    ASSERT_EQ(samples.size(), rounded.m_Samples.size());
    ASSERT_EQ(samples.size(), noisy.m_Samples.size());
    double dSquares = 0;
    double dWorst = 0;
    size_t cWrong = 0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double x = double(samples[i]) * 32768.0;
        const double dNearest = x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
        if (rounded.m_Samples[i] * 32768.0 != dNearest) ++cWrong;
        const double dError = noisy.m_Samples[i] * 32768.0 - x;
        dSquares += dError * dError;
        dWorst = std::max(dWorst, std::fabs(dError));
    }
    EXPECT_EQ(0u, cWrong);
    const double dNoise = dSquares / samples.size();
    EXPECT_NEAR(0.25, dNoise, 0.03);
    EXPECT_LE(dWorst, 1.5);
}

// The same 24-bit file through the gain at unity in float and in its own form: 24 bits
// come back from float bit for bit, and the second plug-in of a chain sees what the first
// made.
TEST_F(DsphostFiles, TwentyFourBitsThroughFloatInsideAChainComeBackBitForBit)
{
    const std::vector<BYTE> file = Plain(SamplePcm24, 2, 6000);
    const std::wstring in = m_dir.File(L"in24.wav");
    const std::wstring out = m_dir.File(L"out24.wav");
    ASSERT_TRUE(WriteFileBytes(in, file.data(), file.size()));
    SToolResult run = Run(Join(Join(Gain(L"0"), Gain(L"0")), {L"--in", in, L"--out", out}));
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    EXPECT_NE(std::string::npos, run.m_stdout.find("converted from 24-bit PCM to 32-bit float"));
    EXPECT_NE(std::string::npos, run.m_stdout.find("converted from 32-bit float to 24-bit PCM"));
    EXPECT_TRUE(ReadWav(in).m_Data == ReadWav(out).m_Data);
}

// Each plug-in of a chain saves its own state: the first gain's is -3 dB, the second's
// -9 dB, and loading them into a new chain gives the same output.
TEST_F(DsphostFiles, EachPlugInOfAChainSavesAndLoadsItsOwnState)
{
    const std::vector<BYTE> file = Plain(SamplePcm16, 2, 3000);
    const std::wstring in = m_dir.File(L"in.wav");
    ASSERT_TRUE(WriteFileBytes(in, file.data(), file.size()));
    const std::wstring first = m_dir.File(L"first.state");
    const std::wstring second = m_dir.File(L"second.state");
    SToolResult run = Run(Join(Join(Join(Gain(L"-3"), {L"--save-state", first}),
                                    Join(Gain(L"-9"), {L"--save-state", second})),
                               {L"--in", in, L"--out", m_dir.File(L"a.wav"), L"--no-dither"}));
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    EXPECT_NE(std::string::npos, run.m_stdout.find("plug-in 2 of 2 (ExampleGain.dll"));
    EXPECT_FALSE(ReadFileBytes(first) == ReadFileBytes(second));
    run = Run({L"--plugin", GainPlugInPath(), L"--clsid", kGainClsid, L"--load-state", first,
               L"--plugin", GainPlugInPath(), L"--clsid", kGainClsid, L"--load-state", second,
               L"--in", in, L"--out", m_dir.File(L"b.wav"), L"--no-dither"});
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    const SWav a = ReadWav(m_dir.File(L"a.wav"));
    const SWav b = ReadWav(m_dir.File(L"b.wav"));
    EXPECT_TRUE(a.m_Data == b.m_Data);
    ExpectScaled(ReadWav(in), a, std::pow(10.0, -12.0 / 20.0));
    // The second state alone gives -9 dB: the states are not swapped.
    run = Run({L"--plugin", GainPlugInPath(), L"--clsid", kGainClsid, L"--load-state", second,
               L"--in", in, L"--out", m_dir.File(L"c.wav"), L"--no-dither"});
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    ExpectScaled(ReadWav(in), ReadWav(m_dir.File(L"c.wav")), std::pow(10.0, -9.0 / 20.0));
}

// Buffers of an odd frame count give the same output as the default ones.
TEST_F(DsphostFiles, AnOddFrameCountPerBufferGivesTheSameOutput)
{
    const std::vector<BYTE> file = Plain(SamplePcm24, 2, 10007);
    const std::wstring in = m_dir.File(L"in.wav");
    ASSERT_TRUE(WriteFileBytes(in, file.data(), file.size()));
    SToolResult run = Run(Join(Gain(L"-4.5"), {L"--in", in, L"--out", m_dir.File(L"a.wav")}));
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    run = Run(
        Join(Gain(L"-4.5"), {L"--in", in, L"--out", m_dir.File(L"b.wav"), L"--frames", L"333"}));
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    const SWav a = ReadWav(m_dir.File(L"a.wav"));
    ASSERT_EQ(10007, a.Frames());
    EXPECT_TRUE(a.m_Data == ReadWav(m_dir.File(L"b.wav")).m_Data);
}
}  // namespace
