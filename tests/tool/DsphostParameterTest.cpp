// dsphost's parameter options end to end: --set and --automate through process, read back
// as the output's level at chosen frames, and the parameters info lists.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmreg.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "DsphostConvertFixture.h"
#include "DsphostTestNames.h"
#include "ScratchDirectory.h"
#include "ToolRunner.h"
#include "WavFile.h"

namespace
{
const DWORD kRate = 44100;
const LONG kFrames = 2 * 44100;
const float kLevel = 0.5f;

// Mono 32-bit float at kRate: a constant level (every frame's gain reads straight off
// the output), or silence.
HRESULT WriteConstantFile(const std::wstring& path, float fLevel)
{
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    wfx.nChannels = 1;
    wfx.nSamplesPerSec = kRate;
    wfx.wBitsPerSample = 32;
    wfx.nBlockAlign = 4;
    wfx.nAvgBytesPerSec = kRate * 4;
    const std::vector<float> samples(kFrames, fLevel);
    return CWavFile::Write(path.c_str(), wfx, samples.data(),
                           static_cast<DWORD>(samples.size() * sizeof(float)));
}

std::vector<float> ReadFloats(const std::wstring& path)
{
    CWavFile file;
    if (FAILED(file.Read(path.c_str())) || file.Format().wBitsPerSample != 32) return {};
    std::vector<float> samples(file.Data().size() / sizeof(float));
    std::memcpy(samples.data(), file.Data().data(), samples.size() * sizeof(float));
    return samples;
}

double LevelDb(float fSample)
{
    return 20.0 * std::log10(static_cast<double>(fSample) / kLevel);
}

class DsphostParameters : public ::testing::Test
{
protected:
    // dsphost process of a constant-level file through the gain with extra options;
    // the output's samples, empty when the run failed.
    std::vector<float> ProcessGain(const std::vector<std::wstring>& extra)
    {
        const std::wstring in = m_dir.File(L"in.wav");
        const std::wstring out = m_dir.File(L"out.wav");
        EXPECT_EQ(S_OK, WriteConstantFile(in, kLevel));
        std::vector<std::wstring> args = {
            L"process", L"--plugin", GainPlugInPath(), L"--clsid", kGainClsid,
            L"--in",    in,          L"--out",         out,        L"--quiet"};
        args.insert(args.end(), extra.begin(), extra.end());
        const SToolResult run = RunDsphost(args, m_dir.Path());
        EXPECT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
        return ReadFloats(out);
    }

    CScratchDirectory m_dir;
};

// The level the gain's linear ramp from -20 dB at 0 s to 0 dB at 1 s gives at a frame,
// and after it.
struct SRampFrame
{
    LONG m_lFrame;
    double m_dExpectedDb;
};
const SRampFrame kRampFrames[] = {
    {0, -20.0},
    {1000, -20.0 + 20.0 * 1000 / 44100.0},
    {11025, -15.0},
    {22050, -10.0},
    {33075 + 7, -5.0 + 20.0 * 7 / 44100.0},
    {44100, 0.0},
    {60000, 0.0},
    {kFrames - 1, 0.0},
};
}  // namespace

TEST_F(DsphostParameters, SetGivesTheGainItsValueByNameWithoutCase)
{
    const std::vector<float> out = ProcessGain({L"--set", L"gAIN=-6"});
    ASSERT_EQ(static_cast<size_t>(kFrames), out.size());
    for (LONG n : {0L, 12345L, kFrames - 1}) EXPECT_NEAR(-6.0, LevelDb(out[n]), 1e-4) << n;
}

// Ramps move in steps of at most 32 frames, each at the curve's value at its first frame:
// every chosen frame is within 32 frames' worth of the ramp (0.0145 dB) below the line.
TEST_F(DsphostParameters, AutomateRampsLinearlyBetweenItsPointsOnTheStreamsFrames)
{
    const std::vector<float> out = ProcessGain({L"--automate", L"Gain=0:-20,1:0"});
    ASSERT_EQ(static_cast<size_t>(kFrames), out.size());
    const double dStepDb = 20.0 * 32 / 44100.0;
    for (const SRampFrame& f : kRampFrames)
    {
        const double dDb = LevelDb(out[f.m_lFrame]);
        EXPECT_LE(dDb, f.m_dExpectedDb + 1e-4) << "frame " << f.m_lFrame;
        EXPECT_GE(dDb, f.m_dExpectedDb - dStepDb - 1e-4) << "frame " << f.m_lFrame;
    }
}

// One point is a jump at its time: the set value holds up to the frame before it, the
// point's value from that very frame on, wherever the buffers end.
TEST_F(DsphostParameters, AutomateWithOnePointJumpsAtItsFrameFromTheSetValue)
{
    const std::vector<float> out =
        ProcessGain({L"--set", L"Gain=-3", L"--automate", L"Gain=0.75:-12"});
    ASSERT_EQ(static_cast<size_t>(kFrames), out.size());
    const LONG lJump = 33075;  // 0.75 s
    EXPECT_NEAR(-3.0, LevelDb(out[0]), 1e-4);
    EXPECT_NEAR(-3.0, LevelDb(out[lJump - 1]), 1e-4);
    EXPECT_NEAR(-12.0, LevelDb(out[lJump]), 1e-4);
    EXPECT_NEAR(-12.0, LevelDb(out[kFrames - 1]), 1e-4);
}

// The synth's two parameters through --set: its tone on silence is exactly the tone of
// that frequency and level.
TEST_F(DsphostParameters, SetGivesTheSynthItsFrequencyAndLevel)
{
    const std::wstring in = m_dir.File(L"silence.wav");
    const std::wstring out = m_dir.File(L"tone.wav");
    ASSERT_EQ(S_OK, WriteConstantFile(in, 0.0f));
    const SToolResult run = RunDsphost(
        {L"process", L"--plugin", SynthPlugInPath(), L"--clsid", kSynthClsid, L"--in", in, L"--out",
         out, L"--quiet", L"--set", L"frequency=1000", L"--set", L"Level=0.5"},
        m_dir.Path());
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    const std::vector<float> samples = ReadFloats(out);
    ASSERT_EQ(static_cast<size_t>(kFrames), samples.size());
    for (LONG n : {0L, 11L, 4410L, 50001L})
    {
        const double dCycle = std::fmod(n * 1000.0, 44100.0) / 44100.0;
        EXPECT_NEAR(0.5 * std::sin(6.283185307179586 * dCycle), samples[n], 1e-6) << n;
    }
}

// A label names an enumerated value, and the state saved after the run holds it.
TEST_F(DsphostParameters, SetTakesALabelForTheConvertersQualityAndTheStateKeepsIt)
{
    const std::wstring in = m_dir.File(L"in.wav");
    ASSERT_EQ(S_OK, WriteConstantFile(in, kLevel));
    const SToolResult run =
        RunDsphost({L"process", L"--plugin", ConverterPath(), L"--clsid", kConverterClsid, L"--in",
                    in, L"--out", m_dir.File(L"out.wav"), L"--quiet", L"--set", L"Quality=draft",
                    L"--save-state", m_dir.File(L"draft.state")},
                   m_dir.Path());
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    const SToolResult info = RunDsphost(
        {L"info", L"--plugin", ConverterPath(), L"--clsid", kConverterClsid}, m_dir.Path());
    ASSERT_EQ(0u, info.m_dwExitCode) << info.m_stderr;
    EXPECT_NE(std::string::npos,
              info.m_stdout.find("\"Quality\" enumerated, Draft, Standard or High, default "
                                 "Standard, now Standard"))
        << info.m_stdout;
    const std::vector<BYTE> state = ReadFileBytes(m_dir.File(L"draft.state"));
    // The class identifier, the filter stream's 24-byte header, the converter's block.
    ASSERT_EQ(16u + 24u + 16u, state.size());
    DWORD dwQuality = 0xFFFFFFFF;
    std::memcpy(&dwQuality, state.data() + 16 + 24 + 8, 4);
    EXPECT_EQ(0u, dwQuality);
}

TEST_F(DsphostParameters, InfoListsEveryParameterWithRangeUnitDefaultAndValue)
{
    const SToolResult info = RunDsphost(
        {L"info", L"--plugin", SynthPlugInPath(), L"--clsid", kSynthClsid}, m_dir.Path());
    ASSERT_EQ(0u, info.m_dwExitCode) << info.m_stderr;
    EXPECT_NE(std::string::npos,
              info.m_stdout.find("  parameters: 2\n"
                                 "    \"Frequency\" continuous, 20 to 20000 Hz, default 440 Hz, "
                                 "now 440 Hz\n"
                                 "    \"Level\" continuous, 0 to 1, default 0.25, now 0.25\n"))
        << info.m_stdout;
    EXPECT_NE(std::string::npos, info.m_stdout.find("IMediaParamInfo, IMediaParams"))
        << info.m_stdout;
}
