// dsphost play end to end on the platform's audio renderer, heard through the recording
// of the private sound device: level, duration, pacing, a gain change, the part played,
// looping, each kind of filter without dropouts, a plug-in too slow for real time, and
// the misbehaving plug-ins' exit codes.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BrokenPlugIns.h"
#include "DsphostTestNames.h"
#include "LiveCapture.h"
#include "ScratchDirectory.h"
#include "SineAnalysis.h"
#include "ToolRunner.h"

namespace
{
const wchar_t kConverterClsid[] = L"{153A0AC6-C598-4AEA-A5C1-4C1515EE1A35}";
const wchar_t kBlockClsid[] = L"{04568E0F-7F82-40E8-AE1B-921C9C5E6ACD}";
// A sound is what rises above -40 dBFS; the tones here peak at -6 dBFS or more.
const double kThreshold = 0.01;
// What the renderer may add or cut at either end of a stream (its start and its device
// buffering, about 0.3 s measured), and the recorder's 20 ms.
const double kEdgeSeconds = 0.1;

std::wstring ClsidText(const CLSID& clsid)
{
    wchar_t sz[40] = L"";
    StringFromGUID2(clsid, sz, 40);
    return sz;
}

struct SPlayed
{
    SToolResult m_result;
    std::vector<float> m_capture;  // what reached the device during the run
    double m_dWallSeconds = 0.0;   // the child's whole life
};

class LivePlay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_capture.IsAvailable())
            << "run under scripts/wine-run with DSP_AUDIO=capture:FILE.wav";
        ASSERT_FALSE(m_dir.Path().empty());
    }

    std::wstring Tones(const wchar_t* pName, const std::vector<double>& frequencies,
                       double dSeconds, double dPeak = 0.5)
    {
        const std::wstring path = m_dir.File(pName);
        EXPECT_TRUE(WriteTones(path, 44100, frequencies, dSeconds, dPeak));
        return path;
    }

    SPlayed Play(std::vector<std::wstring> args, DWORD dwLimitMs = 60000)
    {
        args.insert(args.begin(), L"play");
        args.push_back(L"--quiet");
        SPlayed played;
        const ULONGLONG llMark = m_capture.Mark();
        LARGE_INTEGER start = {};
        LARGE_INTEGER end = {};
        LARGE_INTEGER frequency = {};
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        played.m_result = RunDsphost(args, m_captures.Path(), dwLimitMs);
        QueryPerformanceCounter(&end);
        played.m_dWallSeconds = static_cast<double>(end.QuadPart - start.QuadPart) /
                                static_cast<double>(frequency.QuadPart);
        // The recorder writes every 20 ms.
        Sleep(200);
        played.m_capture = m_capture.Since(llMark);
        return played;
    }

    static std::vector<std::wstring> Gain(const std::wstring& input)
    {
        return {L"--plugin", GainPlugInPath(), L"--clsid", kGainClsid, L"--in", input};
    }

    CLiveCapture m_capture;
    CScratchDirectory m_dir;
    CScratchDirectory m_captures;
};

// The tone's frequency near dFrequency and its level, fitted over [dFrom, dTo).
SSineFit Fit(const std::vector<float>& capture, double dFrom, double dTo, double dFrequency)
{
    const std::vector<float> part = Slice(capture, dFrom, dTo);
    SSineFit fit;
    EXPECT_TRUE(FitSine(part.data(), part.size(), 1, kCaptureRate, dFrequency, &fit));
    return fit;
}

TEST_F(LivePlay, AToneThroughTheGainAtMinus6DbIsHeardWholeAtItsLevelInRealTime)
{
    const std::wstring input = Tones(L"tone.wav", {1000.0}, 2.0, 0.5);  // -6 dBFS peak
    std::vector<std::wstring> args = Gain(input);
    args.insert(args.end(), {L"--set", L"Gain=-6"});
    const SPlayed played = Play(args);
    ASSERT_EQ(0u, played.m_result.m_dwExitCode) << played.m_result.m_stderr;

    SSoundSpan span;
    ASSERT_TRUE(FindSound(played.m_capture, kThreshold, &span));
    EXPECT_NEAR(2.0, span.Seconds(), kEdgeSeconds);
    const SSineFit fit = Fit(played.m_capture, span.m_dStart + 0.2, span.m_dEnd - 0.2, 1000.0);
    EXPECT_NEAR(1000.0, fit.m_dFrequencyHz, 0.5);
    // -6 dBFS through -6 dB: a peak of 0.25, to the 16-bit rounding of the device.
    EXPECT_NEAR(20.0 * std::log10(0.25), 20.0 * std::log10(fit.m_dAmplitude), 0.05);
    EXPECT_LT(fit.ThdNDb(), -60.0);
    // The clock is honoured: never less than the file lasts. At most the file, the
    // program's start under the platform (about 1 s), the pre-roll and the 0.7 s the
    // renderer is given to drain, with room for a loaded machine.
    EXPECT_GE(played.m_dWallSeconds, 2.0);
    EXPECT_LE(played.m_dWallSeconds, 2.0 + 5.0);
    EXPECT_NE(std::string::npos, played.m_result.m_stdout.find("DirectSound"))
        << played.m_result.m_stdout;
}

TEST_F(LivePlay, AGainAutomatedToJumpHalfwayChangesTheLevelHeardAtThatPointOfTheStream)
{
    const std::wstring input = Tones(L"tone.wav", {1000.0}, 4.0, 0.5);
    std::vector<std::wstring> args = Gain(input);
    args.insert(args.end(), {L"--automate", L"Gain=2:-20"});
    const SPlayed played = Play(args);
    ASSERT_EQ(0u, played.m_result.m_dwExitCode) << played.m_result.m_stderr;
    SSoundSpan span;
    ASSERT_TRUE(FindSound(played.m_capture, kThreshold * 0.5, &span));
    EXPECT_NEAR(4.0, span.Seconds(), kEdgeSeconds);
    // The level in 10 ms steps: where it falls by 20 dB is when the change was heard.
    double dChangedAt = -1.0;
    for (double d = span.m_dStart; d + 0.01 < span.m_dEnd; d += 0.01)
    {
        const std::vector<float> part = Slice(played.m_capture, d, d + 0.01);
        float fPeak = 0.0f;
        for (float f : part) fPeak = std::fabs(f) > fPeak ? std::fabs(f) : fPeak;
        if (fPeak < 0.2f)
        {
            dChangedAt = d - span.m_dStart;
            break;
        }
    }
    // The envelope's jump lands on the stream's frame at 2 s, whatever the buffers and
    // the renderer's queue: it is heard 2 s into the sound, to the 10 ms steps.
    EXPECT_NEAR(2.0, dChangedAt, 0.02);
    const SSineFit before = Fit(played.m_capture, span.m_dStart + 0.2, span.m_dStart + 1.8, 1000.0);
    const SSineFit after = Fit(played.m_capture, span.m_dEnd - 0.8, span.m_dEnd - 0.1, 1000.0);
    EXPECT_NEAR(-20.0, 20.0 * std::log10(after.m_dAmplitude / before.m_dAmplitude), 0.1);
}

// The part asked for is played and nothing else: a start inside the file and a length.
TEST_F(LivePlay, StartAndSecondsPlayOnlyThatPart)
{
    const std::wstring input = Tones(L"steps.wav", {500.0, 1000.0, 1500.0}, 1.0);
    std::vector<std::wstring> args = Gain(input);
    args.insert(args.end(), {L"--start", L"1", L"--seconds", L"1"});
    const SPlayed played = Play(args);
    ASSERT_EQ(0u, played.m_result.m_dwExitCode) << played.m_result.m_stderr;
    SSoundSpan span;
    ASSERT_TRUE(FindSound(played.m_capture, kThreshold, &span));
    EXPECT_NEAR(1.0, span.Seconds(), kEdgeSeconds);
    const SSineFit fit = Fit(played.m_capture, span.m_dStart + 0.1, span.m_dEnd - 0.1, 1000.0);
    EXPECT_NEAR(1000.0, fit.m_dFrequencyHz, 1.0);
    EXPECT_LT(fit.ThdNDb(), -40.0);
}

// Looping plays the file again and again without a hang; the time limit ends it.
TEST_F(LivePlay, LoopPlaysAgainAcrossTheEndUntilTheTimeLimit)
{
    const std::wstring input = Tones(L"tone.wav", {1000.0}, 1.0);
    std::vector<std::wstring> args = Gain(input);
    args.insert(args.end(), {L"--loop", L"--timeout", L"4"});
    const SPlayed played = Play(args);
    EXPECT_EQ(13u, played.m_result.m_dwExitCode) << played.m_result.m_stderr;
    SSoundSpan span;
    ASSERT_TRUE(FindSound(played.m_capture, kThreshold, &span));
    // About four seconds of sound from a one-second file; a restart may lose or repeat
    // what the renderer held when it was flushed.
    EXPECT_GT(span.Seconds(), 3.0);
    EXPECT_LT(span.Seconds(), 4.5);
    EXPECT_LT(LongestGap(played.m_capture, span, kThreshold), 0.5);
}

// Seeking and pausing while playing, on five half-second tones (400 to 2000 Hz): how
// long each tone is heard. A seek flushes what the renderer held (up to its buffering,
// about 0.3 s, is never heard) and a pause keeps it; nothing is heard twice beyond that.
struct SActionCase
{
    const char* m_pLabel;
    const wchar_t* m_pDll;
    const wchar_t* m_pClsid;
    const wchar_t* m_pActions;
    double m_dHeard[5];  // seconds of each tone; negative: at most the absolute value
    double m_dLongestGapAtLeast;
};

class LivePlayActions : public LivePlay, public ::testing::WithParamInterface<SActionCase>
{
};

TEST_P(LivePlayActions, EachToneIsHeardAsLongAsTheActionsLeaveIt)
{
    const double kTones[5] = {400.0, 800.0, 1200.0, 1600.0, 2000.0};
    const std::wstring input = Tones(L"steps.wav", std::vector<double>(kTones, kTones + 5), 0.5);
    std::vector<std::wstring> args = {L"--plugin",  BinDirectory() + L"\\" + GetParam().m_pDll,
                                      L"--clsid",   GetParam().m_pClsid,
                                      L"--in",      input,
                                      L"--actions", GetParam().m_pActions};
    const SPlayed played = Play(args);
    ASSERT_EQ(0u, played.m_result.m_dwExitCode) << played.m_result.m_stderr;
    SSoundSpan span;
    ASSERT_TRUE(FindSound(played.m_capture, kThreshold, &span));
    for (int i = 0; i < 5; ++i)
    {
        const double dHeard = SecondsOfTone(played.m_capture, span, kTones[i]);
        const double dWanted = GetParam().m_dHeard[i];
        // A block that straddles a change of tone counts for neither.
        if (dWanted >= 0.0)
        {
            EXPECT_NEAR(dWanted, dHeard, 0.06) << kTones[i] << " Hz\n" << played.m_result.m_stdout;
        }
        else
        {
            EXPECT_LE(dHeard, -dWanted + 0.02) << kTones[i] << " Hz\n" << played.m_result.m_stdout;
        }
    }
    EXPECT_GE(LongestGap(played.m_capture, span, kThreshold), GetParam().m_dLongestGapAtLeast);
    EXPECT_LT(LongestGap(played.m_capture, span, kThreshold), 1.2);
}

const SActionCase kActionCases[] = {
    // Forwards from within the first tone to the last: the middle three are never heard.
    {"SeekForwards",
     L"ExampleGain.dll",
     kGainClsid,
     L"0.5:seek=2.0",
     {-0.5, 0.0, 0.0, 0.0, 0.5},
     0.0},
    // Back from the second tone to its start: the first once, the rest whole, the
    // second's beginning perhaps twice.
    {"SeekBackwards",
     L"ExampleGain.dll",
     kGainClsid,
     L"1.2:seek=0.5",
     {0.5, -1.0, 0.5, 0.5, 0.5},
     0.0},
    // Paused for 0.8 s: every tone whole, once, around a silence of about that length.
    {"PauseAndRun",
     L"ExampleGain.dll",
     kGainClsid,
     L"0.7:pause,1.5:run",
     {0.5, 0.5, 0.5, 0.5, 0.5},
     0.6},
    // The buffer-to-buffer and asynchronous filters flush and start again under the clock.
    {"ConverterSeekForwards",
     L"ExampleConverter.dll",
     kConverterClsid,
     L"0.5:seek=2.0",
     {-0.5, 0.0, 0.0, 0.0, 0.5},
     0.0},
    {"ConverterSeekBackwards",
     L"ExampleConverter.dll",
     kConverterClsid,
     L"1.2:seek=0.5",
     {0.5, -1.0, 0.5, 0.5, 0.5},
     0.0},
    {"ConverterPauseAndRun",
     L"ExampleConverter.dll",
     kConverterClsid,
     L"0.7:pause,1.5:run",
     {0.5, 0.5, 0.5, 0.5, 0.5},
     0.6},
    {"BlockProcessorSeekForwards",
     L"ExampleBlockProcessor.dll",
     kBlockClsid,
     L"0.5:seek=2.0",
     {-0.5, 0.0, 0.0, 0.0, 0.5},
     0.0},
    {"BlockProcessorSeekBackwards",
     L"ExampleBlockProcessor.dll",
     kBlockClsid,
     L"1.2:seek=0.5",
     {0.5, -1.0, 0.5, 0.5, 0.5},
     0.0},
    {"BlockProcessorPauseAndRun",
     L"ExampleBlockProcessor.dll",
     kBlockClsid,
     L"0.7:pause,1.5:run",
     {0.5, 0.5, 0.5, 0.5, 0.5},
     0.6},
};

INSTANTIATE_TEST_SUITE_P(Actions, LivePlayActions, ::testing::ValuesIn(kActionCases),
                         [](const ::testing::TestParamInfo<SActionCase>& action)
                         { return std::string(action.param.m_pLabel); });

// The pages open in the platform's property frame while the graph plays; the frame is
// closed when the stream ends, and the tone is heard whole.
TEST_F(LivePlay, WithThePagesOpenTheToneIsHeardWholeAndTheRunEndsWithTheStream)
{
    const std::wstring input = Tones(L"tone.wav", {1000.0}, 2.0);
    std::vector<std::wstring> args = Gain(input);
    args.push_back(L"--edit");
    const SPlayed played = Play(args);
    ASSERT_EQ(0u, played.m_result.m_dwExitCode) << played.m_result.m_stderr;
    SSoundSpan span;
    ASSERT_TRUE(FindSound(played.m_capture, kThreshold, &span));
    EXPECT_NEAR(2.0, span.Seconds(), kEdgeSeconds);
    EXPECT_LT(LongestGap(played.m_capture, span, kThreshold), 0.006);
}

// A file whose format the plug-in refuses is played by the graph builder around it: the
// run fails before playing, says why, and nothing is heard.
TEST_F(LivePlay, AGraphBuiltAroundThePlugInFailsWithExitCode8)
{
    // The block processor takes even rates of 16000 Hz and more only.
    const std::wstring path = m_dir.File(L"low.wav");
    ASSERT_TRUE(WriteTones(path, 11025, {1000.0}, 1.0, 0.5));
    const SPlayed played = Play({L"--plugin", BinDirectory() + L"\\ExampleBlockProcessor.dll",
                                 L"--clsid", kBlockClsid, L"--in", path});
    EXPECT_EQ(8u, played.m_result.m_dwExitCode) << played.m_result.m_stderr;
    EXPECT_NE(std::string::npos, played.m_result.m_stderr.find("without the plug-in"))
        << played.m_result.m_stderr;
    SSoundSpan span;
    EXPECT_FALSE(FindSound(played.m_capture, kThreshold, &span));
}

struct SKindCase
{
    const char* m_pLabel;
    const wchar_t* m_pDll;
    const wchar_t* m_pClsid;
    const wchar_t* m_pFormat;  // the plug-in's output format asked for, or null
};

class LivePlayKind : public LivePlay, public ::testing::WithParamInterface<SKindCase>
{
};

// No dropout inside the tone at the buffer sizes the platform's parser delivers.
TEST_P(LivePlayKind, PlaysTheToneWithoutAGap)
{
    const std::wstring input = Tones(L"tone.wav", {440.0}, 3.0);
    std::vector<std::wstring> args = {L"--plugin", BinDirectory() + L"\\" + GetParam().m_pDll,
                                      L"--clsid",  GetParam().m_pClsid,
                                      L"--in",     input};
    if (GetParam().m_pFormat != nullptr)
        args.insert(args.end(), {L"--format", GetParam().m_pFormat});
    const SPlayed played = Play(args);
    ASSERT_EQ(0u, played.m_result.m_dwExitCode) << played.m_result.m_stderr;
    SSoundSpan span;
    ASSERT_TRUE(FindSound(played.m_capture, kThreshold, &span));
    EXPECT_NEAR(3.0, span.Seconds(), kEdgeSeconds) << played.m_result.m_stdout;
    EXPECT_LT(LongestGap(played.m_capture, span, kThreshold), 0.006) << played.m_result.m_stdout;
    // The tone keeps its pitch through every kind and rate (the synth adds its own 440 Hz).
    const SSineFit fit = Fit(played.m_capture, span.m_dStart + 0.2, span.m_dEnd - 0.2, 440.0);
    EXPECT_NEAR(440.0, fit.m_dFrequencyHz, 0.5) << played.m_result.m_stdout;
}

const SKindCase kKinds[] = {
    {"Gain", L"ExampleGain.dll", kGainClsid, nullptr},
    {"Synth", L"ExampleSynth.dll", kSynthClsid, nullptr},
    {"Converter", L"ExampleConverter.dll", kConverterClsid, nullptr},
    // Its 48 kHz float output straight to the renderer.
    {"ConverterTo48kFloat", L"ExampleConverter.dll", kConverterClsid, L"48000:2:float"},
    {"BlockProcessor", L"ExampleBlockProcessor.dll", kBlockClsid, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Kinds, LivePlayKind, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<SKindCase>& kind)
                         { return std::string(kind.param.m_pLabel); });

TEST_F(LivePlay, APlugInTooSlowForRealTimeIsToldAndStillStops)
{
    const std::wstring input = Tones(L"tone.wav", {1000.0}, 2.0);
    const SPlayed played =
        Play({L"--plugin", BrokenPlugInPath(), L"--clsid",
              ClsidText(BrokenPlugInClsid(FaultTooSlow)), L"--in", input, L"--timeout", L"6"});
    // Twice as slow as the audio: the two seconds take four or more, and the time limit
    // or the end stops it, without a hang.
    EXPECT_FALSE(played.m_result.m_bTimedOut);
    EXPECT_TRUE(played.m_result.m_dwExitCode == 0 || played.m_result.m_dwExitCode == 13)
        << played.m_result.m_dwExitCode << played.m_result.m_stderr;
    EXPECT_NE(std::string::npos, played.m_result.m_stderr.find("cannot keep up with real time"))
        << played.m_result.m_stderr;
    const size_t nLoad = played.m_result.m_stdout.find("load ");
    ASSERT_NE(std::string::npos, nLoad) << played.m_result.m_stdout;
    EXPECT_GT(std::atof(played.m_result.m_stdout.c_str() + nLoad + 5), 1.0);
}

struct SFaultCase
{
    const char* m_pLabel;
    EBrokenFault m_eFault;
    DWORD m_dwExitCode;  // as under dsphost process
    const char* m_pMessage;
};

class LivePlayFault : public LivePlay, public ::testing::WithParamInterface<SFaultCase>
{
};

TEST_P(LivePlayFault, EndsWithTheExitCodeOfProcess)
{
    const std::wstring input = Tones(L"tone.wav", {1000.0}, 1.0);
    const SPlayed played = Play({L"--plugin", BrokenPlugInPath(), L"--clsid",
                                 ClsidText(BrokenPlugInClsid(GetParam().m_eFault)), L"--in", input,
                                 L"--timeout", L"3"});
    EXPECT_FALSE(played.m_result.m_bTimedOut);
    EXPECT_EQ(GetParam().m_dwExitCode, played.m_result.m_dwExitCode) << played.m_result.m_stderr;
    EXPECT_NE(std::string::npos, played.m_result.m_stderr.find(GetParam().m_pMessage))
        << played.m_result.m_stderr;
}

const SFaultCase kFaults[] = {
    {"FailsProcessing", FaultFailsProcessing, 9, "a filter reported EC_ERRORABORT"},
    {"Crashes", FaultCrashes, 12, "the plug-in crashed: access violation"},
    {"NeverReturns", FaultNeverReturns, 13, "did not end within"},
    {"Throws", FaultThrows, 14, "the plug-in threw a C++ exception"},
    {"ThrowsOnStart", FaultThrowsOnStart, 14, "the plug-in threw a C++ exception"},
    {"RaisesMsvcThrow", FaultRaisesMsvcThrow, 14, "the plug-in threw an exception"},
};

INSTANTIATE_TEST_SUITE_P(BrokenPlugIns, LivePlayFault, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<SFaultCase>& fault)
                         { return std::string(fault.param.m_pLabel); });

}  // namespace
