// dsphost process end to end on real WAV files: the gain sample's output against its
// input, the progress bar, state saved and loaded again, and the tone generator's files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CaseName.h"
#include "DsphostTestNames.h"
#include "GainControl.h"
#include "ScratchDirectory.h"
#include "TestSignals.h"
#include "ToolRunner.h"
#include "WavFile.h"

namespace
{
// Each test runs the dsphost tool on files in a scratch directory and judges the run by its exit
// code, its printed text and the files it leaves. The shared fixture supplies the directory and
// the call to the tool, and two parameterised fixtures built on it repeat one test body over a
// table of gain cases or tone cases. Expected results are worked out here rather than stored: gain
// samples are recomputed from the input file, and state files are built byte by byte.
struct SGainCase
{
    const char* m_pLabel;
    SSignalFormat m_Format;
    double m_dPeak;
    double m_dGainDb;
};

// Only the channel count and the extensible flag are set, so the rate and the sample size stay at
// SSignalFormat's defaults. Other tests here count on those defaults being 44100 Hz and 16 bits:
// they expect 22050 stereo frames to last 0.5 s and fill 88200 bytes.
SSignalFormat Pcm16(WORD nChannels, bool bExtensible = false)
{
    SSignalFormat format;
    format.m_nChannels = nChannels;
    format.m_bExtensible = bExtensible;
    return format;
}

// Starts from Pcm16 so that a float case and a 16-bit case with the same arguments differ in the
// float flag alone.
SSignalFormat Float32(WORD nChannels, bool bExtensible = false)
{
    SSignalFormat format = Pcm16(nChannels, bExtensible);
    format.m_bFloat = true;
    return format;
}

// The peak and the gain together decide whether a case passes full scale. At +12 dB the factor is
// about 3.98, so a 0.9 peak becomes about 3.58 and 16-bit samples must clamp. At +9.5 dB a float
// peak of 0.9 becomes about 2.69 and must come through unclamped.
const SGainCase kGainCases[] = {
    {"16-bit stereo at -6 dB", Pcm16(2), 0.5, -6.0},
    {"16-bit mono at -0.5 dB", Pcm16(1), 0.9, -0.5},
    {"16-bit stereo at +12 dB saturates", Pcm16(2), 0.9, 12.0},
    {"16-bit extensible stereo at -3 dB", Pcm16(2, true), 0.7, -3.0},
    {"16-bit six channels at -1 dB", Pcm16(6), 0.7, -1.0},
    {"float stereo at -6 dB", Float32(2), 0.5, -6.0},
    {"float mono at +9.5 dB goes past full scale unclipped", Float32(1), 0.9, 9.5},
    {"float extensible stereo at -20 dB", Float32(2, true), 0.8, -20.0},
};

// Half a second at 44100 Hz. The number is also written out in expected text below ("processed
// 22050 frames", "0.5 of 0.5 s", "88200"), so changing it means changing those strings too.
const LONG kFrames = 22050;

class DsphostProcess : public ::testing::Test
{
protected:
    SToolResult Dsphost(const std::vector<std::wstring>& args)
    {
        return RunDsphost(args, m_dir.Path());
    }
    std::wstring File(const wchar_t* pName) const { return m_dir.File(pName); }

    // GoogleTest builds a new fixture object for each test, so each has its own directory object
    // and fixed names such as in.wav can be reused. Tests check that Path() is not empty before
    // they write anything.
    CScratchDirectory m_dir;
};

class DsphostGain : public DsphostProcess, public ::testing::WithParamInterface<SGainCase>
{
};

// Seventeen significant digits are enough for a double to survive the trip through text. The tool
// can therefore parse the very gain the test computes with, which the bit-for-bit float comparison
// depends on.
std::wstring Number(double dValue)
{
    wchar_t sz[64];
    std::swprintf(sz, 64, L"%.17g", dValue);
    return sz;
}

// Float output must match the recomputed product bit for bit, while 16-bit output is checked
// against the exact product with a rounding tolerance, or against the limits once it saturates.
TEST_P(DsphostGain, OutputSamplesAreTheInputScaledByTheGain)
{
    const SGainCase& c = GetParam();
    ASSERT_FALSE(m_dir.Path().empty());
    const std::wstring in = File(L"in.wav");
    const std::wstring out = File(L"out.wav");
    ASSERT_EQ(S_OK, WriteSignalFile(in, c.m_Format, kFrames, c.m_dPeak));

    SToolResult run = Dsphost({L"process", L"--plugin", GainPlugInPath(), L"--clsid", kGainClsid,
                               L"--in", in, L"--out", out, L"--set", L"Gain=" + Number(c.m_dGainDb),
                               L"--quiet", L"--timeout", L"60"});
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    EXPECT_NE(std::string::npos, run.m_stdout.find("processed 22050 frames")) << run.m_stdout;
    EXPECT_NE(std::string::npos, run.m_stdout.find("load ")) << run.m_stdout;

    CWavFile input;
    CWavFile output;
    ASSERT_EQ(S_OK, input.Read(in.c_str()));
    ASSERT_EQ(S_OK, output.Read(out.c_str()));
    EXPECT_EQ(c.m_Format.m_nChannels, output.Format().nChannels);
    EXPECT_EQ(c.m_Format.m_nSamplesPerSec, output.Format().nSamplesPerSec);
    EXPECT_EQ(input.Format().wBitsPerSample, output.Format().wBitsPerSample);
    // Fatal on purpose: the loops below take their count from the input and index the output with
    // it, so a shorter output would be read past its end.
    ASSERT_EQ(input.Data().size(), output.Data().size());

    // Kept in single precision, because the float branch expects exactly the product of two
    // floats; a double factor could round differently in the last bit.
    const float fFactor = GainDbToLinear(c.m_dGainDb);
    // Mismatches are counted and checked once after the loops. An expectation per sample could
    // print up to 132300 failures for the six-channel case.
    int cWrong = 0;
    int cSaturated = 0;
    if (c.m_Format.m_bFloat)
    {
        const size_t cSamples = input.Data().size() / sizeof(float);
        const float* pIn = reinterpret_cast<const float*>(input.Data().data());
        const float* pOut = reinterpret_cast<const float*>(output.Data().data());
        for (size_t i = 0; i < cSamples; ++i)
        {
            const float fExpected = pIn[i] * fFactor;
            // Comparing bytes allows no tolerance at all, and even tells 0.0 from -0.0.
            cWrong += std::memcmp(&fExpected, &pOut[i], sizeof(float)) != 0;
        }
    }
    else
    {
        const size_t cSamples = input.Data().size() / sizeof(SHORT);
        const SHORT* pIn = reinterpret_cast<const SHORT*>(input.Data().data());
        const SHORT* pOut = reinterpret_cast<const SHORT*>(output.Data().data());
        for (size_t i = 0; i < cSamples; ++i)
        {
            // The exact product, then the nearest 16-bit value; the float product the
            // plug-in computes is within 0.01 of it at these levels.
            const double dExact = pIn[i] * static_cast<double>(fFactor);
            // Products at or past a limit must land exactly on it. With a factor of 3.98, an input
            // of 20000 gives about 79600 and must come out as 32767.
            if (dExact >= 32767.0 || dExact <= -32768.0)
            {
                ++cSaturated;
                cWrong += pOut[i] != (dExact > 0 ? 32767 : -32768);
            }
            else
            {
                // Rounding to nearest is off by at most 0.5, and the rest is the allowance for the
                // float product. At -6 dB an input of 1001 gives about 501.69: 502 is 0.31 away
                // and passes, while a truncated 501 is 0.69 away and counts as wrong.
                cWrong += std::fabs(pOut[i] - dExact) > 0.51;
            }
        }
    }
    EXPECT_EQ(0, cWrong) << c.m_pLabel;
    // Keeps the saturation case from passing without testing anything. Float cases are left out
    // because their branch never counts saturated samples.
    if (c.m_dGainDb > 6.0 && !c.m_Format.m_bFloat)
    {
        EXPECT_LT(0, cSaturated) << "the case should drive samples past full scale";
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DsphostGain, ::testing::ValuesIn(kGainCases),
                         LabelledCaseName<SGainCase>);

// Each redraw of the bar starts with a carriage return: "[bar] NNN%  P.P of D.D s".
struct SProgressLine
{
    std::string m_Bar;
    int m_iPercent;
    double m_dPosition;
    double m_dDuration;
};

// Succeeds only if all five conversions match and the last character read is the 's' of the unit;
// whatever follows it, such as the final newline, is not looked at. On failure the numbers in
// pLine may already be overwritten, but m_Bar is not.
bool ParseProgress(const std::string& line, SProgressLine* pLine)
{
    // Thirty bar characters, the limit in the scan format, plus the terminating null.
    char szBar[31] = {};
    char cEnd = 0;
    if (std::sscanf(line.c_str(), "[%30[#-]] %d%%  %lf of %lf %c", szBar, &pLine->m_iPercent,
                    &pLine->m_dPosition, &pLine->m_dDuration, &cEnd) != 5 ||
        cEnd != 's')
    {
        return false;
    }
    pLine->m_Bar = szBar;
    return true;
}

// Checks the end of stderr first, then walks through every redraw from the start, so nothing but
// progress lines may appear there in this run.
TEST_F(DsphostProcess, ProgressOnStderrRisesToAFullBarAtTheInputsDuration)
{
    ASSERT_FALSE(m_dir.Path().empty());
    const std::wstring in = File(L"in.wav");
    ASSERT_EQ(S_OK, WriteSignalFile(in, Pcm16(2), kFrames, 0.5));

    SToolResult run = Dsphost({L"process", L"--plugin", GainPlugInPath(), L"--clsid", kGainClsid,
                               L"--in", in, L"--out", File(L"out.wav"), L"--timeout", L"60"});
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;

    // The graph's duration is the input's 0.5 s; the last redraw is the full bar.
    const std::string kLast = "\r[" + std::string(30, '#') + "] 100%  0.5 of 0.5 s\n";
    ASSERT_LE(kLast.size(), run.m_stderr.size()) << run.m_stderr;
    EXPECT_EQ(kLast, run.m_stderr.substr(run.m_stderr.size() - kLast.size())) << run.m_stderr;
    ASSERT_EQ('\r', run.m_stderr[0]) << run.m_stderr;
    // Below any real percentage, so a first redraw at 0% passes the rising check.
    int iLastPercent = -1;
    size_t iStart = 1;
    for (;;)
    {
        // On the last redraw find returns npos; the length iEnd - iStart is then huge and substr
        // cuts it at the end of the text.
        const size_t iEnd = run.m_stderr.find('\r', iStart);
        const std::string line = run.m_stderr.substr(iStart, iEnd - iStart);
        SProgressLine progress = {};
        ASSERT_TRUE(ParseProgress(line, &progress)) << line;
        // 0.5 has an exact binary form, so the parsed value can be compared for equality.
        EXPECT_EQ(0.5, progress.m_dDuration) << line;
        EXPECT_LE(iLastPercent, progress.m_iPercent) << line;
        EXPECT_LE(progress.m_dPosition, 0.5) << line;
        // The bar is 30 characters, filled in proportion to the percentage.
        const int cFilled = progress.m_iPercent * 30 / 100;
        // Integer division rounds down: 50% fills 15 characters and 99% fills 29, so the bar is
        // full only at 100%.
        EXPECT_EQ(std::string(cFilled, '#') + std::string(30 - cFilled, '-'), progress.m_Bar)
            << line;
        iLastPercent = progress.m_iPercent;
        // Leaves only after the checks, so the final redraw is tested like the others.
        if (iEnd == std::string::npos) break;
        iStart = iEnd + 1;
    }
    EXPECT_EQ(100, iLastPercent);
}

// The gain's class identifier as WriteClassStm writes it, the 24-byte header of the
// filter's stream, then the gain's block: "GAIN", version 1, the gain as a double.
std::vector<BYTE> ExpectedGainStateFile(double dGainDb)
{
    CLSID clsid = {};
    // An ASSERT macro needs a function that returns void, so this helper can only use EXPECT.
    EXPECT_EQ(S_OK, CLSIDFromString(kGainClsid, &clsid));
    const BYTE* pClsid = reinterpret_cast<const BYTE*>(&clsid);
    std::vector<BYTE> bytes(pClsid, pClsid + sizeof(clsid));
    // The header is twelve UTF-16 units, low byte first: eleven '0' characters here and a space
    // after the loop, 22 + 2 = 24 bytes.
    for (int i = 0; i < 11; ++i)
    {
        bytes.push_back('0');
        bytes.push_back(0);
    }
    bytes.push_back(' ');
    bytes.push_back(0);
    // The version takes four bytes, lowest first. With the 8-byte gain the block is 16 bytes, and
    // the whole file 16 + 24 + 16 = 56.
    const BYTE kBlockStart[8] = {'G', 'A', 'I', 'N', 1, 0, 0, 0};
    bytes.insert(bytes.end(), kBlockStart, kBlockStart + 8);
    BYTE gain[8];
    std::memcpy(gain, &dGainDb, sizeof(gain));
    bytes.insert(bytes.end(), gain, gain + 8);
    return bytes;
}

// The second run is given no --set, so the state file is its only source for the gain of -7.5.
TEST_F(DsphostProcess, StateSavedInOneRunAndLoadedInTheNextGivesTheSameOutputAndState)
{
    ASSERT_FALSE(m_dir.Path().empty());
    const std::wstring in = File(L"in.wav");
    ASSERT_EQ(S_OK, WriteSignalFile(in, Pcm16(2), kFrames, 0.6));

    SToolResult first = Dsphost({L"process", L"--plugin", GainPlugInPath(), L"--clsid", kGainClsid,
                                 L"--in", in, L"--out", File(L"first.wav"), L"--set", L"gain=-7.5",
                                 L"--save-state", File(L"first.state"), L"--quiet"});
    ASSERT_EQ(0u, first.m_dwExitCode) << first.m_stderr;
    SToolResult second =
        Dsphost({L"process", L"--plugin", GainPlugInPath(), L"--clsid", kGainClsid, L"--in", in,
                 L"--out", File(L"second.wav"), L"--load-state", File(L"first.state"),
                 L"--save-state", File(L"second.state"), L"--quiet"});
    ASSERT_EQ(0u, second.m_dwExitCode) << second.m_stderr;

    const std::vector<BYTE> firstState = ReadFileBytes(File(L"first.state"));
    EXPECT_EQ(ExpectedGainStateFile(-7.5), firstState);
    EXPECT_EQ(firstState, ReadFileBytes(File(L"second.state")));

    const std::vector<BYTE> firstOut = ReadFileBytes(File(L"first.wav"));
    // Without this, two unreadable output files could compare as equal.
    ASSERT_FALSE(firstOut.empty());
    EXPECT_EQ(firstOut, ReadFileBytes(File(L"second.wav")));
    // Shows that the gain was really applied; two runs that both passed the input through would
    // also agree with each other.
    EXPECT_NE(ReadFileBytes(in), firstOut);
}

// The state asks for +12 dB and the option for -3 dB. The saved state shows which one was in force
// at the end, so the output samples need no check.
TEST_F(DsphostProcess, GainGivenWithLoadedStateOverridesTheState)
{
    ASSERT_FALSE(m_dir.Path().empty());
    const std::wstring in = File(L"in.wav");
    ASSERT_EQ(S_OK, WriteSignalFile(in, Pcm16(2), kFrames, 0.6));
    // 56 is the full size of the expected state and must follow any change to its layout. The
    // temporary vector lives until the end of the whole expression, so its data pointer stays
    // valid during the call.
    ASSERT_TRUE(WriteFileBytes(File(L"loud.state"), ExpectedGainStateFile(12.0).data(), 56));

    SToolResult run =
        Dsphost({L"process", L"--plugin", GainPlugInPath(), L"--clsid", kGainClsid, L"--in", in,
                 L"--out", File(L"out.wav"), L"--load-state", File(L"loud.state"), L"--set",
                 L"Gain=-3", L"--save-state", File(L"out.state"), L"--quiet"});
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    EXPECT_EQ(ExpectedGainStateFile(-3.0), ReadFileBytes(File(L"out.state")));
}

// A size field beyond the end of the file, as a recorder that never finished leaves it:
// every frame present is processed, and a warning says so.
TEST_F(DsphostProcess, ADataChunkClaimingMoreThanTheFileHoldsIsProcessedWithAWarning)
{
    ASSERT_FALSE(m_dir.Path().empty());
    const std::wstring in = File(L"in.wav");
    ASSERT_EQ(S_OK, WriteSignalFile(in, Pcm16(2), kFrames, 0.5));
    std::vector<BYTE> bytes = ReadFileBytes(in);
    // Confirms the plain 44-byte header, which puts the data chunk's size field at offset 40 and
    // the samples at 44. The patch below and the final comparison rely on both offsets.
    ASSERT_EQ(44u + kFrames * 4u, bytes.size());
    // This is 2147483392 in decimal, the figure the warning must quote.
    const DWORD cbClaimed = 0x7FFFFF00;
    std::memcpy(bytes.data() + 40, &cbClaimed, 4);
    ASSERT_TRUE(WriteFileBytes(in, bytes.data(), bytes.size()));

    SToolResult run = Dsphost({L"process", L"--plugin", GainPlugInPath(), L"--clsid", kGainClsid,
                               L"--in", in, L"--out", File(L"out.wav"), L"--quiet"});
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    EXPECT_NE(std::string::npos,
              run.m_stderr.find("warning: input '" + std::string(in.begin(), in.end()) +
                                "': its data chunk claims 2147483392 bytes but the file holds "
                                "88200; the 22050 whole frames there are processed"))
        << run.m_stderr;
    EXPECT_NE(std::string::npos, run.m_stdout.find("processed 22050 frames")) << run.m_stdout;
    CWavFile output;
    ASSERT_EQ(S_OK, output.Read(File(L"out.wav").c_str()));
    // No --set is given, so the gain is expected to leave the samples untouched at its default,
    // and the output must equal every byte after the header.
    EXPECT_EQ(std::vector<BYTE>(bytes.begin() + 44, bytes.end()), output.Data());
}

TEST_F(DsphostProcess, ABarePlugInNameIsFoundInTheCurrentFolderThenInTheHostsFolder)
{
    ASSERT_FALSE(m_dir.Path().empty());
    const std::wstring in = File(L"in.wav");
    ASSERT_EQ(S_OK, WriteSignalFile(in, Pcm16(2), 4410, 0.5));
    // The copy gets a name of its own in the scratch directory, so the first case can only be
    // satisfied from there. TRUE makes the copy fail if the file already exists.
    ASSERT_TRUE(CopyFileW(GainPlugInPath().c_str(), File(L"LocalGain.dll").c_str(), TRUE));
    struct SNameCase
    {
        const wchar_t* m_pName;
        const char* m_pWhere;
    };
    for (const SNameCase& c : {SNameCase{L"LocalGain.dll", "the current folder"},
                               SNameCase{L"ExampleGain.dll", "the host's folder"}})
    {
        // Calls RunDsphost directly because the fixture's helper does not pass the last argument,
        // which makes the scratch directory the current folder.
        SToolResult run = RunDsphost({L"process", L"--plugin", c.m_pName, L"--clsid", kGainClsid,
                                      L"--in", in, L"--out", File(L"out.wav"), L"--quiet"},
                                     m_dir.Path(), 120000, m_dir.Path());
        EXPECT_EQ(0u, run.m_dwExitCode) << c.m_pWhere << ": " << run.m_stderr;
        EXPECT_NE(std::string::npos, run.m_stdout.find("processed 4410 frames")) << c.m_pWhere;
    }
}

struct SToneCase
{
    const char* m_pLabel;
    std::vector<std::wstring> m_Args;
    WORD m_wTag;
    WORD m_nChannels;
    DWORD m_nSamplesPerSec;
    WORD m_wBits;
    // Size of the sample data alone, without the file's header.
    DWORD m_cbData;
};

class DsphostTone : public DsphostProcess, public ::testing::WithParamInterface<SToneCase>
{
};

TEST_P(DsphostTone, WritesTheRequestedFormatAndLength)
{
    const SToneCase& c = GetParam();
    ASSERT_FALSE(m_dir.Path().empty());
    std::vector<std::wstring> args = {L"tone", L"--out", File(L"tone.wav")};
    // The case's options follow the subcommand and --out, so an empty list tests the tool's
    // defaults.
    args.insert(args.end(), c.m_Args.begin(), c.m_Args.end());
    SToolResult run = Dsphost(args);
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    CWavFile tone;
    ASSERT_EQ(S_OK, tone.Read(File(L"tone.wav").c_str()));
    // The tag is compared as stored in the file: an extensible file must report
    // WAVE_FORMAT_EXTENSIBLE, not the PCM format inside it.
    EXPECT_EQ(c.m_wTag, tone.Format().wFormatTag);
    EXPECT_EQ(c.m_nChannels, tone.Format().nChannels);
    EXPECT_EQ(c.m_nSamplesPerSec, tone.Format().nSamplesPerSec);
    EXPECT_EQ(c.m_wBits, tone.Format().wBitsPerSample);
    EXPECT_EQ(c.m_cbData, tone.Data().size());
}

// Byte counts are frames times 4, since both 16-bit stereo and 32-bit mono frames take 4 bytes.
// The defaults give 2 s * 44100 * 4 = 352800, and float mono gives 0.5 s * 48000 = 24000 frames,
// or 96000 bytes.
INSTANTIATE_TEST_SUITE_P(
    Formats, DsphostTone,
    ::testing::Values(SToneCase{"defaults", {}, WAVE_FORMAT_PCM, 2, 44100, 16, 2 * 44100 * 4},
                      SToneCase{"float mono",
                                {L"--format", L"float32", L"--channels", L"1", L"--seconds", L"0.5",
                                 L"--rate", L"48000"},
                                WAVE_FORMAT_IEEE_FLOAT,
                                1,
                                48000,
                                32,
                                24000 * 4},
                      SToneCase{"extensible",
                                {L"--extensible", L"--seconds", L"0.25"},
                                WAVE_FORMAT_EXTENSIBLE,
                                2,
                                44100,
                                16,
                                11025 * 4}),
    LabelledCaseName<SToneCase>);
}  // namespace
