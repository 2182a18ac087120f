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
    // Judged in whole 10 ms analysis blocks (SecondsOfTone's unit), so that a bound is met
    // or not by a count, never by a rounding of seconds. A tone heard once, whole, counts
    // its length, give or take the one block it shares with a neighbour. On top of that
    // only what can legitimately repeat: the asynchronous filter delivers its output in
    // blocks of 1024 frames at 22050 Hz (46 ms, at most 5 counted blocks), and one block
    // in flight when a seek flushes may be heard in part as well (measured: up to 4 more
    // than the in-place filter, after the seek). Above: 0.5 s gives at most 56 blocks.
    // Below: 6 blocks less, for both edges and what the renderer's flush cuts.
    const long kRepeatBlocks = static_cast<long>(std::ceil(1024.0 / 22050.0 / 0.01));
    const long kSharedBlocks = 1;
    const long kShortBlocks = 6;
    for (int i = 0; i < 5; ++i)
    {
        const long cHeard = std::lround(SecondsOfTone(played.m_capture, span, kTones[i]) / 0.01);
        const double dWanted = GetParam().m_dHeard[i];
        const long cWanted = std::lround(std::fabs(dWanted) / 0.01);
        if (dWanted >= 0.0)
        {
            EXPECT_GE(cHeard, cWanted - kShortBlocks) << kTones[i] << " Hz, in 10 ms blocks\n"
                                                      << played.m_result.m_stdout;
            EXPECT_LE(cHeard, cWanted + kSharedBlocks + kRepeatBlocks)
                << kTones[i] << " Hz, in 10 ms blocks\n"
                << played.m_result.m_stdout;
        }
        else
        {
            // At most: a tone cut short is never counted beyond its shared blocks.
            EXPECT_LE(cHeard, cWanted + 2 * kSharedBlocks) << kTones[i] << " Hz, in 10 ms blocks\n"
                                                           << played.m_result.m_stdout;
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
    // Back from within the second tone to its start: the first once, the rest whole, the
    // second's beginning twice. The renderer plays about 0.2 s behind the wall time
    // since Run, so at 0.9 s it plays about 0.7 s: well inside the second tone, and
    // nothing of the third is heard before the seek.
    {"SeekBackwards",
     L"ExampleGain.dll",
     kGainClsid,
     L"0.9:seek=0.5",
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
     L"0.9:seek=0.5",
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
     L"0.9:seek=0.5",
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

// The gain page's slider moved while the graph plays, as a user moves it: the test finds
// the frame dsphost shows, presses Home on the page's trackbar (its lowest position,
// -96 dB) a second and a half into the sound, and the recording falls silent from then.
// The frame is another process's window: the trackbar gets the key as a message.
struct SFoundTrackbar
{
    DWORD m_dwProcess = 0;  // the frame's process, not this one
    HWND m_hwnd = nullptr;
};

BOOL CALLBACK FindTrackbarChild(HWND hwnd, LPARAM lParam)
{
    wchar_t szClass[64] = L"";
    GetClassNameW(hwnd, szClass, 64);
    if (_wcsicmp(szClass, L"msctls_trackbar32") == 0 && IsWindowVisible(hwnd))
    {
        reinterpret_cast<SFoundTrackbar*>(lParam)->m_hwnd = hwnd;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindFrameTrackbar(HWND hwnd, LPARAM lParam)
{
    SFoundTrackbar* pFound = reinterpret_cast<SFoundTrackbar*>(lParam);
    DWORD dwProcess = 0;
    GetWindowThreadProcessId(hwnd, &dwProcess);
    wchar_t szClass[16] = L"";
    GetClassNameW(hwnd, szClass, 16);
    if (dwProcess == GetCurrentProcessId() || std::wcscmp(szClass, L"#32770") != 0) return TRUE;
    EnumChildWindows(hwnd, FindTrackbarChild, lParam);
    if (pFound->m_hwnd == nullptr) return TRUE;
    pFound->m_dwProcess = dwProcess;
    return FALSE;
}

struct SPlayInBackground
{
    std::vector<std::wstring> m_args;
    std::wstring m_captureDir;
    SToolResult m_result;

    static DWORD WINAPI Proc(void* pContext)
    {
        SPlayInBackground* p = static_cast<SPlayInBackground*>(pContext);
        p->m_result = RunDsphost(p->m_args, p->m_captureDir, 60000);
        return 0;
    }
};

TEST_F(LivePlay, TheGainPagesSliderMovedWhilePlayingIsHeardAtOnce)
{
    const std::wstring input = Tones(L"tone.wav", {1000.0}, 4.0, 0.5);
    SPlayInBackground run;
    run.m_args = Gain(input);
    run.m_args.insert(run.m_args.begin(), L"play");
    run.m_args.insert(run.m_args.end(), {L"--edit", L"--quiet"});
    run.m_captureDir = m_captures.Path();
    const ULONGLONG llStart = m_capture.Mark();
    HANDLE hThread = CreateThread(nullptr, 0, SPlayInBackground::Proc, &run, 0, nullptr);
    ASSERT_NE(nullptr, hThread);
    // Wait (at most 20 s) for the frame and for 1.5 s of sound in the recording.
    SFoundTrackbar found;
    SSoundSpan span;
    ULONGLONG llPressed = 0;
    for (DWORD dwWaited = 0; dwWaited < 20000 && llPressed == 0; dwWaited += 20)
    {
        if (WaitForSingleObject(hThread, 20) == WAIT_OBJECT_0) break;
        if (found.m_hwnd == nullptr)
            EnumWindows(FindFrameTrackbar, reinterpret_cast<LPARAM>(&found));
        const std::vector<float> sofar = m_capture.Since(llStart);
        if (found.m_hwnd != nullptr && FindSound(sofar, kThreshold, &span) &&
            static_cast<double>(sofar.size()) / kCaptureRate - span.m_dStart >= 1.5)
        {
            PostMessageW(found.m_hwnd, WM_KEYDOWN, VK_HOME, 0x00470001);
            PostMessageW(found.m_hwnd, WM_KEYUP, VK_HOME, 0xC0470001);
            llPressed = m_capture.Mark();
        }
    }
    const bool bEnded = WaitForSingleObject(hThread, 60000) == WAIT_OBJECT_0;
    CloseHandle(hThread);
    ASSERT_TRUE(bEnded);
    ASSERT_NE(nullptr, found.m_hwnd) << "no trackbar in another process's dialog\n"
                                     << run.m_result.m_stderr;
    ASSERT_NE(0u, llPressed) << "the sound never lasted 1.5 s\n" << run.m_result.m_stderr;
    ASSERT_EQ(0u, run.m_result.m_dwExitCode) << run.m_result.m_stderr;
    Sleep(200);  // the recorder writes every 20 ms
    const std::vector<float> capture = m_capture.Since(llStart);
    ASSERT_TRUE(FindSound(capture, kThreshold, &span));
    // Where the press falls in the recording (4 bytes a frame), and where the sound ends:
    // after the press, and once the buffers already processed at the old gain have
    // played, at most the parser's one-second buffer and the 20 ms of the recorder.
    const double dPressedAt = static_cast<double>((llPressed - llStart) / 4) / kCaptureRate;
    EXPECT_GE(span.m_dEnd, dPressedAt - 0.02);
    EXPECT_LE(span.m_dEnd, dPressedAt + 1.1);
    EXPECT_LT(span.m_dEnd - span.m_dStart, 4.0 - 0.5);
    // Before the press, the file's level: the slider started at the filter's 0 dB.
    const SSineFit before = Fit(capture, span.m_dStart + 0.2, span.m_dStart + 1.3, 1000.0);
    EXPECT_NEAR(20.0 * std::log10(0.5), 20.0 * std::log10(before.m_dAmplitude), 0.05);
}

// A class registered in the system is played by its name, without naming its DLL.
TEST_F(LivePlay, ARegisteredClassPlaysByItsName)
{
    const SToolResult registered = RunDsphost({L"register", GainPlugInPath()}, m_captures.Path());
    ASSERT_EQ(0u, registered.m_dwExitCode) << registered.m_stderr;
    const std::wstring input = Tones(L"tone.wav", {1000.0}, 2.0, 0.5);
    const SPlayed played = Play({L"--name", L"Example Gain", L"--in", input, L"--set", L"Gain=-6"});
    const SToolResult unregistered =
        RunDsphost({L"unregister", GainPlugInPath()}, m_captures.Path());
    EXPECT_EQ(0u, unregistered.m_dwExitCode) << unregistered.m_stderr;
    ASSERT_EQ(0u, played.m_result.m_dwExitCode) << played.m_result.m_stderr;
    SSoundSpan span;
    ASSERT_TRUE(FindSound(played.m_capture, kThreshold, &span));
    EXPECT_NEAR(2.0, span.Seconds(), kEdgeSeconds);
    // The gain was the registered filter's: -6 dBFS through -6 dB.
    const SSineFit fit = Fit(played.m_capture, span.m_dStart + 0.2, span.m_dEnd - 0.2, 1000.0);
    EXPECT_NEAR(20.0 * std::log10(0.25), 20.0 * std::log10(fit.m_dAmplitude), 0.05);
    // Once unregistered, the name is no longer found.
    const SPlayed gone = Play({L"--name", L"Example Gain", L"--in", input});
    EXPECT_NE(0u, gone.m_result.m_dwExitCode);
    EXPECT_NE(std::string::npos, gone.m_result.m_stderr.find("no registered plug-in is named"))
        << gone.m_result.m_stderr;
    EXPECT_FALSE(FindSound(gone.m_capture, kThreshold, &span));
}

// With the platform's source, a file whose format the plug-in refuses is played by the
// graph builder around it: the run fails before playing, says why, and nothing is heard.
TEST_F(LivePlay, AGraphBuiltAroundThePlugInFailsWithExitCode8)
{
    // The block processor takes even rates of 16000 Hz and more only.
    const std::wstring path = m_dir.File(L"low.wav");
    ASSERT_TRUE(WriteTones(path, 11025, {1000.0}, 1.0, 0.5));
    const SPlayed played = Play({L"--plugin", BinDirectory() + L"\\ExampleBlockProcessor.dll",
                                 L"--clsid", kBlockClsid, L"--in", path, L"--source", L"platform"});
    EXPECT_EQ(8u, played.m_result.m_dwExitCode) << played.m_result.m_stderr;
    EXPECT_NE(std::string::npos, played.m_result.m_stderr.find("without the plug-in"))
        << played.m_result.m_stderr;
    SSoundSpan span;
    EXPECT_FALSE(FindSound(played.m_capture, kThreshold, &span));
}

// From our reader, the same file fails before playing with its format and what the plug-in
// accepts, and nothing is heard.
TEST_F(LivePlay, AFileNoFormOfWhichThePlugInTakesFailsWithItsFormatAndExitCode8)
{
    const std::wstring path = m_dir.File(L"low.wav");
    ASSERT_TRUE(WriteTones(path, 11025, {1000.0}, 1.0, 0.5));
    const SPlayed played = Play({L"--plugin", BinDirectory() + L"\\ExampleBlockProcessor.dll",
                                 L"--clsid", kBlockClsid, L"--in", path});
    EXPECT_EQ(8u, played.m_result.m_dwExitCode) << played.m_result.m_stderr;
    EXPECT_NE(std::string::npos,
              played.m_result.m_stderr.find("is 16-bit PCM, 2 channels, 11025 Hz, and the plug-in "
                                            "takes none of"))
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
