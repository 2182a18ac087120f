// dsphost process with the converting sample plug-ins, as a user runs them: the
// buffer-to-buffer converter and the asynchronous block processor on tones that dsphost
// itself makes, --format choosing the output, and the result read back from the WAV
// header, the frame count and the fitted sine (level and THD+N from dsphost stats).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CaseName.h"
#include "DsphostConvertFixture.h"
#include "SameRateFloat.h"
#include "ToolRunner.h"
#include "WavFile.h"

namespace
{
struct SFormatCase
{
    const char* m_pLabel;
    DWORD m_nInRate;
    WORD m_nInChannels;
    bool m_bInFloat;
    const wchar_t* m_pFormat;  // --format, or null
    // The output expected in the file's header.
    WORD m_wTag;
    WORD m_nChannels;
    DWORD m_nRate;
    WORD m_wBits;
    const char* m_pDescription;  // as dsphost prints the output format
};

class DsphostConverter : public DsphostConvert, public ::testing::WithParamInterface<SFormatCase>
{
};

// The file has the asked-for format in its header, the input's duration at the new rate
// (ceil(frames * out / in): the converter's look-ahead drained at the end), and the tone
// at its level, clean (THD+N below -80 dB) on every channel.
TEST_P(DsphostConverter, WritesTheAskedForFormatWithTheInputsDurationAndLevel)
{
    const SFormatCase& c = GetParam();
    ASSERT_FALSE(m_dir.Path().empty());
    const std::wstring in = File(L"in.wav");
    const std::wstring out = File(L"out.wav");
    MakeTone(in, c.m_nInRate, c.m_nInChannels, c.m_bInFloat);

    SToolResult run = Process(ConverterPath(), kConverterClsid, in, out, c.m_pFormat);
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    EXPECT_NE(std::string::npos, run.m_stdout.find(std::string(": ") + c.m_pDescription + "\n"))
        << run.m_stdout;

    CWavFile file;
    ASSERT_EQ(S_OK, file.Read(out.c_str()));
    EXPECT_EQ(c.m_wTag, file.Format().wFormatTag);
    EXPECT_EQ(c.m_nChannels, file.Format().nChannels);
    EXPECT_EQ(c.m_nRate, file.Format().nSamplesPerSec);
    EXPECT_EQ(c.m_wBits, file.Format().wBitsPerSample);
    ASSERT_NE(0, file.Format().nBlockAlign);
    const LONGLONG llFrames = file.Data().size() / file.Format().nBlockAlign;
    const LONGLONG llExpected =
        (static_cast<LONGLONG>(c.m_nInRate) * c.m_nRate + c.m_nInRate - 1) / c.m_nInRate;
    EXPECT_EQ(llExpected, llFrames);
    EXPECT_NE(std::string::npos,
              run.m_stdout.find("processed " + std::to_string(llExpected) + " frames"))
        << run.m_stdout;
    if (c.m_wTag == WAVE_FORMAT_IEEE_FLOAT)
    {
        EXPECT_TRUE(file.HasFact());
        EXPECT_EQ(static_cast<DWORD>(llFrames), file.FactFrames());
    }

    const std::vector<SChannelFit> fits = Fits(out);
    ASSERT_EQ(c.m_nChannels, fits.size());
    for (const SChannelFit& fit : fits)
    {
        std::printf("[ measured ] %s: level %+.4f dB, THD+N %.1f dB\n", c.m_pLabel,
                    fit.m_dLevelDb - kToneRmsDb, fit.m_dThdNDb);
        EXPECT_NEAR(1000.0, fit.m_dHz, 0.01);
        EXPECT_NEAR(kToneRmsDb, fit.m_dLevelDb, 0.1);
        EXPECT_LT(fit.m_dThdNDb, -80.0);
    }
}

const SFormatCase kFormats[] = {
    {"16-bit stereo 44.1 kHz to float mono 48 kHz", 44100, 2, false, L"48000:1:float",
     WAVE_FORMAT_IEEE_FLOAT, 1, 48000, 32, "1 channel, 48000 Hz, 32-bit float"},
    {"float mono 48 kHz to 16-bit stereo 44.1 kHz", 48000, 1, true, L"44100:2:16", WAVE_FORMAT_PCM,
     2, 44100, 16, "2 channels, 44100 Hz, 16-bit PCM"},
    {"16-bit stereo 22.05 kHz to 16-bit stereo 11.025 kHz", 22050, 2, false, L"11025:2:pcm",
     WAVE_FORMAT_PCM, 2, 11025, 16, "2 channels, 11025 Hz, 16-bit PCM"},
    {"float stereo 96 kHz to float stereo 48 kHz", 96000, 2, true, L"48000:2:float",
     WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32, "2 channels, 48000 Hz, 32-bit float"},
    {"16-bit mono 8 kHz to float stereo 22.05 kHz", 8000, 1, false, L"22050:2:float",
     WAVE_FORMAT_IEEE_FLOAT, 2, 22050, 32, "2 channels, 22050 Hz, 32-bit float"},
    {"16-bit stereo 44.1 kHz to a rate outside the catalogue", 44100, 2, false, L"96000:2:float",
     WAVE_FORMAT_IEEE_FLOAT, 2, 96000, 32, "2 channels, 96000 Hz, 32-bit float"},
    {"without --format the input format is kept", 44100, 2, false, nullptr, WAVE_FORMAT_PCM, 2,
     44100, 16, "2 channels, 44100 Hz, 16-bit PCM"},
};

INSTANTIATE_TEST_SUITE_P(Formats, DsphostConverter, ::testing::ValuesIn(kFormats),
                         LabelledCaseName<SFormatCase>);

// The quality goal through the real filter in a real graph: 1 kHz at 44.1 kHz to 48 kHz
// and back keeps its level within 0.1 dB, with THD+N below -80 dB.
TEST_F(DsphostConvert, RoundTripThrough48kHzKeepsLevelAndStaysClean)
{
    ASSERT_FALSE(m_dir.Path().empty());
    const std::wstring in = File(L"in.wav");
    const std::wstring there = File(L"there.wav");
    const std::wstring back = File(L"back.wav");
    MakeTone(in, 44100, 1, true, 2.0);
    SToolResult run = Process(ConverterPath(), kConverterClsid, in, there, L"48000:1:float");
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    run = Process(ConverterPath(), kConverterClsid, there, back, L"44100:1:float");
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    EXPECT_NE(std::string::npos, run.m_stdout.find("processed 88200 frames")) << run.m_stdout;

    const std::vector<SChannelFit> original = Fits(in);
    const std::vector<SChannelFit> result = Fits(back);
    ASSERT_EQ(1u, original.size());
    ASSERT_EQ(1u, result.size());
    std::printf(
        "[ measured ] 44.1 kHz -> 48 kHz -> 44.1 kHz through the filter: level %+.5f dB, "
        "THD+N %.1f dB (input %.1f dB)\n",
        result[0].m_dLevelDb - original[0].m_dLevelDb, result[0].m_dThdNDb, original[0].m_dThdNDb);
    EXPECT_LT(std::fabs(result[0].m_dLevelDb - original[0].m_dLevelDb), 0.1);
    EXPECT_LT(result[0].m_dThdNDb, -80.0);
}

TEST_F(DsphostConvert, AFormatTheConverterDoesNotMakeIsRefusedAndLeavesNoFile)
{
    ASSERT_FALSE(m_dir.Path().empty());
    const std::wstring in = File(L"in.wav");
    const std::wstring out = File(L"out.wav");
    MakeTone(in, 44100, 2, false);
    // Six channels are beyond the converter's mono/stereo mapping.
    SToolResult run = Process(ConverterPath(), kConverterClsid, in, out, L"48000:6:float");
    EXPECT_EQ(8u, run.m_dwExitCode) << run.m_stdout;
    EXPECT_NE(std::string::npos, run.m_stderr.find("6 channels, 48000 Hz, 32-bit float"))
        << run.m_stderr;
    EXPECT_FALSE(FileExists(out));
}

struct SBlockCase
{
    const char* m_pLabel;
    DWORD m_nInRate;
    WORD m_nInChannels;
    bool m_bInFloat;
    double m_dSeconds;
    const wchar_t* m_pFormat;
    const char* m_pDescription;
};

class DsphostBlockProcessor : public DsphostConvert,
                              public ::testing::WithParamInterface<SBlockCase>
{
};

// The asynchronous plug-in's output, delivered from its own thread in blocks: half the
// rate, every frame of the input's duration (the last, short block included, then the end
// of stream), and the tone unchanged in level.
TEST_P(DsphostBlockProcessor, DeliversTheWholeStreamAtHalfTheRate)
{
    const SBlockCase& c = GetParam();
    ASSERT_FALSE(m_dir.Path().empty());
    const std::wstring in = File(L"in.wav");
    const std::wstring out = File(L"out.wav");
    MakeTone(in, c.m_nInRate, c.m_nInChannels, c.m_bInFloat, c.m_dSeconds);
    CWavFile input;
    ASSERT_EQ(S_OK, input.Read(in.c_str()));
    const LONGLONG llInFrames = input.Data().size() / input.Format().nBlockAlign;

    SToolResult run = Process(BlockPath(), kBlockClsid, in, out, c.m_pFormat);
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    EXPECT_NE(std::string::npos, run.m_stdout.find(std::string(": ") + c.m_pDescription + "\n"))
        << run.m_stdout;
    CWavFile file;
    ASSERT_EQ(S_OK, file.Read(out.c_str()));
    EXPECT_EQ(c.m_nInRate / 2, file.Format().nSamplesPerSec);
    EXPECT_EQ(c.m_nInChannels, file.Format().nChannels);
    EXPECT_EQ(input.Format().wFormatTag, file.Format().wFormatTag);
    EXPECT_EQ(input.Format().wBitsPerSample, file.Format().wBitsPerSample);
    const LONGLONG llFrames = file.Data().size() / file.Format().nBlockAlign;
    EXPECT_EQ((llInFrames + 1) / 2, llFrames);
    const std::vector<SChannelFit> fits = Fits(out);
    ASSERT_EQ(c.m_nInChannels, fits.size());
    for (const SChannelFit& fit : fits)
    {
        std::printf("[ measured ] %s: level %+.4f dB, THD+N %.1f dB\n", c.m_pLabel,
                    fit.m_dLevelDb - kToneRmsDb, fit.m_dThdNDb);
        EXPECT_NEAR(kToneRmsDb, fit.m_dLevelDb, 0.1);
        EXPECT_LT(fit.m_dThdNDb, -80.0);
    }
}

const SBlockCase kBlocks[] = {
    {"16-bit stereo 44.1 kHz", 44100, 2, false, 1.0, nullptr, "2 channels, 22050 Hz, 16-bit PCM"},
    {"float mono 22.05 kHz, an odd frame count", 22050, 1, true, 0.45356, nullptr,
     "1 channel, 11025 Hz, 32-bit float"},
    {"float stereo 48 kHz asked for 24 kHz", 48000, 2, true, 1.5, L"24000:2:float",
     "2 channels, 24000 Hz, 32-bit float"},
};

INSTANTIATE_TEST_SUITE_P(Inputs, DsphostBlockProcessor, ::testing::ValuesIn(kBlocks),
                         LabelledCaseName<SBlockCase>);

TEST_F(DsphostConvert, TheBlockProcessorRefusesAnOutputRateOtherThanHalfTheInput)
{
    ASSERT_FALSE(m_dir.Path().empty());
    const std::wstring in = File(L"in.wav");
    const std::wstring out = File(L"out.wav");
    MakeTone(in, 44100, 2, false);
    SToolResult run = Process(BlockPath(), kBlockClsid, in, out, L"44100:2:16");
    EXPECT_EQ(8u, run.m_dwExitCode) << run.m_stdout;
    EXPECT_FALSE(FileExists(out));
}

// Half of 48 kHz is not among the formats a converting filter offers: without --format
// the user is told to name one.
TEST_F(DsphostConvert, AnInputWithNoOfferedOutputAsksForAFormat)
{
    ASSERT_FALSE(m_dir.Path().empty());
    const std::wstring in = File(L"in.wav");
    const std::wstring out = File(L"out.wav");
    MakeTone(in, 48000, 2, true, 0.2);
    SToolResult run = Process(BlockPath(), kBlockClsid, in, out, nullptr);
    EXPECT_EQ(8u, run.m_dwExitCode) << run.m_stdout;
    EXPECT_NE(std::string::npos, run.m_stderr.find("offers no output format for this input"))
        << run.m_stderr;
    EXPECT_NE(std::string::npos, run.m_stderr.find("--format RATE:CHANNELS:ENCODING"))
        << run.m_stderr;
    EXPECT_FALSE(FileExists(out));
}

// A plug-in that keeps its input's rate offers the catalogue's float formats, of which it
// can make only the one at its input's rate. For a rate outside the catalogue it makes none
// of its offers: the user hears that it is the plug-in that refuses, not the writer, and is
// asked for --format, which then connects. A catalogue rate connects without one.
TEST_F(DsphostConvert, ASameRatePlugInAtARateOutsideTheCatalogueAsksForAFormat)
{
    ASSERT_FALSE(m_dir.Path().empty());
    const std::wstring plugIn = BinDirectory() + L"\\SameRateFloat.dll";
    const std::wstring out = File(L"out.wav");
    struct SRateCase
    {
        DWORD m_nRate;
        const char* m_pInput;
        const wchar_t* m_pFormat;
    };
    for (const SRateCase& c :
         {SRateCase{96000, "2 channels, 96000 Hz, 16-bit PCM", L"96000:2:float"},
          SRateCase{8000, "2 channels, 8000 Hz, 16-bit PCM", L"8000:2:float"}})
    {
        SCOPED_TRACE(c.m_pInput);
        const std::wstring in = File(L"in.wav");
        MakeTone(in, c.m_nRate, 2, false, 0.2);
        SToolResult run = Process(plugIn, kSameRateFloatClsid, in, out, nullptr);
        EXPECT_EQ(8u, run.m_dwExitCode) << run.m_stdout;
        EXPECT_NE(std::string::npos,
                  run.m_stderr.find(std::string("the plug-in offers no output format for this "
                                                "input (") +
                                    c.m_pInput +
                                    "): it refuses each of the 8 formats it offers; name one "
                                    "with --format RATE:CHANNELS:ENCODING\n"))
            << run.m_stderr;
        EXPECT_EQ(std::string::npos, run.m_stderr.find("WAV writer")) << run.m_stderr;
        EXPECT_FALSE(FileExists(out));

        run = Process(plugIn, kSameRateFloatClsid, in, out, c.m_pFormat);
        EXPECT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
        CWavFile file;
        ASSERT_EQ(S_OK, file.Read(out.c_str()));
        EXPECT_EQ(c.m_nRate, file.Format().nSamplesPerSec);
        EXPECT_EQ(WAVE_FORMAT_IEEE_FLOAT, file.Format().wFormatTag);
        ASSERT_TRUE(DeleteFileW(out.c_str()));
    }
    const std::wstring in = File(L"in44.wav");
    MakeTone(in, 44100, 2, false, 0.2);
    SToolResult run = Process(plugIn, kSameRateFloatClsid, in, out, nullptr);
    EXPECT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    // The plug-in's float output is written back in the input's own encoding.
    EXPECT_NE(std::string::npos,
              run.m_stdout.find("output converted from 32-bit float to 16-bit PCM"))
        << run.m_stdout;
}

// The converter's settings block, saved and loaded by dsphost: "CONV", version 1, the
// quality and the offered outputs. A higher quality measurably lowers THD+N; offering only
// 48 kHz float mono makes that the output when no --format asks; a mask of no outputs is
// refused as a state.
TEST_F(DsphostConvert, SettingsTravelInTheStateBlockAndChangeTheConversion)
{
    ASSERT_FALSE(m_dir.Path().empty());
    const std::wstring in = File(L"in.wav");
    const std::wstring state = File(L"converter.state");
    MakeTone(in, 44100, 1, true);
    SToolResult run = Dsphost({L"process", L"--plugin", ConverterPath(), L"--clsid",
                               kConverterClsid, L"--in", in, L"--out", File(L"standard.wav"),
                               L"--format", L"48000:1:float", L"--quiet", L"--save-state", state});
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    std::vector<BYTE> bytes = ReadFileBytes(state);
    ASSERT_GE(bytes.size(), 16u);
    const size_t iBlock = bytes.size() - 16;
    ASSERT_EQ(0, std::memcmp(&bytes[iBlock], "CONV", 4));
    const BYTE kStandard[12] = {1, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    EXPECT_EQ(0, std::memcmp(&bytes[iBlock + 4], kStandard, sizeof(kStandard)));

    // Quality 2 (high).
    bytes[iBlock + 8] = 2;
    ASSERT_TRUE(WriteFileBytes(File(L"high.state"), bytes.data(), bytes.size()));
    run = Dsphost({L"process", L"--plugin", ConverterPath(), L"--clsid", kConverterClsid, L"--in",
                   in, L"--out", File(L"high.wav"), L"--format", L"48000:1:float", L"--quiet",
                   L"--load-state", File(L"high.state")});
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    const std::vector<SChannelFit> standard = Fits(File(L"standard.wav"));
    const std::vector<SChannelFit> high = Fits(File(L"high.wav"));
    ASSERT_EQ(1u, standard.size());
    ASSERT_EQ(1u, high.size());
    std::printf("[ measured ] 44.1 to 48 kHz float: THD+N %.1f dB standard, %.1f dB high\n",
                standard[0].m_dThdNDb, high[0].m_dThdNDb);
    EXPECT_LT(high[0].m_dThdNDb, standard[0].m_dThdNDb - 10.0);

    // Only catalogue position 15 offered: without --format the input's format (position
    // 6) is not available, and the offer is 48 kHz float mono.
    bytes[iBlock + 8] = 1;
    bytes[iBlock + 12] = 0x00;
    bytes[iBlock + 13] = 0x80;
    ASSERT_TRUE(WriteFileBytes(File(L"only15.state"), bytes.data(), bytes.size()));
    run = Dsphost({L"process", L"--plugin", ConverterPath(), L"--clsid", kConverterClsid, L"--in",
                   in, L"--out", File(L"only15.wav"), L"--quiet", L"--load-state",
                   File(L"only15.state")});
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    EXPECT_NE(std::string::npos, run.m_stdout.find(": 1 channel, 48000 Hz, 32-bit float\n"))
        << run.m_stdout;

    // No outputs at all is no valid setting.
    bytes[iBlock + 13] = 0x00;
    ASSERT_TRUE(WriteFileBytes(File(L"none.state"), bytes.data(), bytes.size()));
    run =
        Dsphost({L"process", L"--plugin", ConverterPath(), L"--clsid", kConverterClsid, L"--in", in,
                 L"--out", File(L"none.wav"), L"--quiet", L"--load-state", File(L"none.state")});
    EXPECT_EQ(10u, run.m_dwExitCode) << run.m_stdout;
    EXPECT_FALSE(FileExists(File(L"none.wav")));
}
// The WAVE Parser hands extensible files on as WAVE_FORMAT_EXTENSIBLE: the converter takes
// them by their subformat.
TEST_F(DsphostConvert, ConvertsExtensibleInput)
{
    ASSERT_FALSE(m_dir.Path().empty());
    const std::wstring in = File(L"in.wav");
    const std::wstring out = File(L"out.wav");
    MakeTone(in, 96000, 2, true, 1.0, true);
    SToolResult run = Process(ConverterPath(), kConverterClsid, in, out, L"44100:2:16");
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    EXPECT_NE(std::string::npos, run.m_stdout.find("(extensible)")) << run.m_stdout;
    CWavFile file;
    ASSERT_EQ(S_OK, file.Read(out.c_str()));
    EXPECT_EQ(WAVE_FORMAT_PCM, file.Format().wFormatTag);
    EXPECT_EQ(44100u * 4, file.Data().size());
    const std::vector<SChannelFit> fits = Fits(out);
    ASSERT_EQ(2u, fits.size());
    for (const SChannelFit& fit : fits)
    {
        EXPECT_NEAR(kToneRmsDb, fit.m_dLevelDb, 0.1);
        EXPECT_LT(fit.m_dThdNDb, -80.0);
    }
}
}  // namespace
