// dsphost process --format and stats --fundamental without converting plug-ins: bad
// format arguments, an in-place plug-in held to its input's format, and the THD+N measure
// on tones of known purity.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaseName.h"
#include "DsphostConvertFixture.h"
#include "DsphostTestNames.h"
#include "ToolRunner.h"

namespace
{
// An in-place plug-in keeps its input's format: --format can only repeat it.
TEST_F(DsphostConvert, InPlacePlugInsTakeOnlyTheirInputFormat)
{
    ASSERT_FALSE(m_dir.Path().empty());
    const std::wstring in = File(L"in.wav");
    MakeTone(in, 44100, 2, false);
    SToolResult same = Process(GainPlugInPath(), kGainClsid, in, File(L"same.wav"), L"44100:2:16");
    ASSERT_EQ(0u, same.m_dwExitCode) << same.m_stderr;
    EXPECT_NE(std::string::npos, same.m_stdout.find(": 2 channels, 44100 Hz, 16-bit PCM\n"))
        << same.m_stdout;
    SToolResult other =
        Process(GainPlugInPath(), kGainClsid, in, File(L"other.wav"), L"48000:2:16");
    EXPECT_EQ(8u, other.m_dwExitCode) << other.m_stdout;
    EXPECT_FALSE(FileExists(File(L"other.wav")));
}

struct SBadFormat
{
    const char* m_pLabel;
    const wchar_t* m_pFormat;
    const char* m_pMessage;
};

class DsphostBadFormat : public DsphostConvert, public ::testing::WithParamInterface<SBadFormat>
{
};

TEST_P(DsphostBadFormat, IsABadArgument)
{
    const SBadFormat& c = GetParam();
    ASSERT_FALSE(m_dir.Path().empty());
    const std::wstring in = File(L"in.wav");
    MakeTone(in, 44100, 2, false, 0.1);
    SToolResult run = Process(ConverterPath(), kConverterClsid, in, File(L"out.wav"), c.m_pFormat);
    EXPECT_EQ(2u, run.m_dwExitCode);
    EXPECT_NE(std::string::npos, run.m_stderr.find(c.m_pMessage)) << run.m_stderr;
    EXPECT_FALSE(FileExists(File(L"out.wav")));
}

const SBadFormat kBadFormats[] = {
    {"no encoding", L"48000:2", "is not RATE:CHANNELS:ENCODING"},
    {"no rate", L":2:float", "is not RATE:CHANNELS:ENCODING"},
    {"24-bit", L"48000:2:24", "encoding '24' is neither 16 nor float"},
    {"trailing text", L"48000:2:float:x", "is neither 16 nor float"},
    {"no channels", L"48000:0:16", "0 channels is outside 1 to 8"},
    {"rate too low", L"500:1:float", "rate 500 is outside"},
    {"rate too high", L"400000:1:float", "rate 400000 is outside"},
};

INSTANTIATE_TEST_SUITE_P(Values, DsphostBadFormat, ::testing::ValuesIn(kBadFormats),
                         LabelledCaseName<SBadFormat>);

// The THD+N measure itself, on tones of known purity: a float tone has next to none; a
// 16-bit one carries its quantisation noise, about -92 dB below a -6 dBFS sine.
TEST_F(DsphostConvert, StatsFundamentalReportsLevelAndThdNOfEachChannel)
{
    ASSERT_FALSE(m_dir.Path().empty());
    const std::wstring floatTone = File(L"float.wav");
    const std::wstring pcmTone = File(L"pcm.wav");
    MakeTone(floatTone, 48000, 2, true);
    MakeTone(pcmTone, 44100, 1, false);
    const std::vector<SChannelFit> floatFits = Fits(floatTone);
    ASSERT_EQ(2u, floatFits.size());
    for (const SChannelFit& fit : floatFits)
    {
        EXPECT_NEAR(1000.0, fit.m_dHz, 1e-3);
        EXPECT_NEAR(kToneRmsDb, fit.m_dLevelDb, 0.001);
        EXPECT_LT(fit.m_dThdNDb, -120.0);
    }
    const std::vector<SChannelFit> pcmFits = Fits(pcmTone);
    ASSERT_EQ(1u, pcmFits.size());
    EXPECT_GT(pcmFits[0].m_dThdNDb, -96.0);
    EXPECT_LT(pcmFits[0].m_dThdNDb, -88.0);
    SToolResult run = Dsphost({L"stats", L"--in", pcmTone, L"--fundamental", L"30000"});
    EXPECT_EQ(2u, run.m_dwExitCode) << "above half the rate";
}
}  // namespace
