// dsphost process under plug-ins that misbehave on purpose (BrokenPlugIns.dll): each run
// ends by itself within its limit, with its own exit code and message, and leaves no
// output file, neither under the output's name nor under a temporary one.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BrokenPlugIns.h"
#include "CaseName.h"
#include "DsphostTestNames.h"
#include "ScratchDirectory.h"
#include "TestSignals.h"
#include "ToolRunner.h"

namespace
{
std::wstring ClsidText(const CLSID& clsid)
{
    wchar_t sz[40] = L"";
    StringFromGUID2(clsid, sz, 40);
    return sz;
}

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

struct SFaultCase
{
    const char* m_pLabel;
    EBrokenFault m_eFault;
    std::vector<std::wstring> m_ExtraArgs;
    DWORD m_dwExitCode;
    std::vector<const char*> m_Messages;  // each part of stderr
};

const SFaultCase kFaultCases[] = {
    {"ProcessInPlace answering zero",
     FaultFailsProcessing,
     {},
     9,
     {"processing failed: a filter reported EC_ERRORABORT: ", "(0x80004005)"}},
    {"null pointer written on the streaming thread",
     FaultCrashes,
     {},
     12,
     {"the plug-in crashed: access violation (0xC0000005) writing address 0x0 on thread ",
      "a streaming or plug-in thread", "in BrokenPlugIns.dll+0x", "the output was removed"}},
    {"ProcessInPlace that never returns",
     FaultNeverReturns,
     {L"--timeout", L"2"},
     13,
     {"the run did not end within 2 s (it was processing)", "without waiting for the plug-in"}},
    {"ProcessInPlace throwing a C++ exception",
     FaultThrows,
     {},
     14,
     {"processing failed: the plug-in threw a C++ exception (the library stopped it at its "
      "boundary); a filter reported EC_ERRORABORT: ",
      "(0x80010105)"}},
    {"StartProcessing throwing a C++ exception",
     FaultThrowsOnStart,
     {},
     14,
     {"the graph does not run: the plug-in threw a C++ exception", "EC_ERRORABORT",
      "(0x80010105)"}},
    {"ProcessInPlace raising a Microsoft C++ exception",
     FaultRaisesMsvcThrow,
     {},
     14,
     {"the plug-in threw an exception that nothing caught: C++ exception (Microsoft-built "
      "code) (0xE06D7363) on thread ",
      "in BrokenPlugIns.dll+0x", "the output was removed"}},
    {"RenderTail throwing a C++ exception",
     FaultThrowsInTail,
     {},
     14,
     {"processing failed: the plug-in threw a C++ exception", "EC_ERRORABORT", "(0x80010105)"}},
};

class DsphostFault : public ::testing::TestWithParam<SFaultCase>
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.Path().empty());
        SSignalFormat pcm16;
        ASSERT_EQ(S_OK, WriteSignalFile(m_dir.File(L"in.wav"), pcm16, 22050, 0.5));
    }

    SToolResult Process(EBrokenFault eFault, const std::vector<std::wstring>& extra,
                        bool bQuiet = true)
    {
        std::vector<std::wstring> args = {L"process",
                                          L"--plugin",
                                          BrokenPlugInPath(),
                                          L"--clsid",
                                          ClsidText(BrokenPlugInClsid(eFault)),
                                          L"--in",
                                          m_dir.File(L"in.wav"),
                                          L"--out",
                                          m_dir.File(L"out.wav")};
        if (bQuiet) args.push_back(L"--quiet");
        args.insert(args.end(), extra.begin(), extra.end());
        // Far beyond every case's own limit: a run still going then is a hang.
        return RunDsphost(args, m_captures.Path(), 60000);
    }

    // The folder holds exactly these files, once the handles of a child that was
    // terminated are closed (a file deleted while open goes with its last handle).
    void ExpectFiles(const std::vector<std::wstring>& names)
    {
        for (int iTry = 0; iTry < 250 && m_dir.FileNames() != names; ++iTry) Sleep(20);
        EXPECT_EQ(names, m_dir.FileNames());
    }
    // Only the input is left in the folder.
    void ExpectNoOutput() { ExpectFiles({L"in.wav"}); }

    CScratchDirectory m_dir;
    // dsphost's captured output lives apart from the folder whose files are checked: a
    // process the platform starts for the child may hold the capture handles a while.
    CScratchDirectory m_captures;
};

TEST_P(DsphostFault, EndsByItselfWithItsCodeAndMessageAndNoOutput)
{
    const SFaultCase& c = GetParam();
    SToolResult run = Process(c.m_eFault, c.m_ExtraArgs);
    ASSERT_TRUE(run.m_bStarted) << run.m_stderr;
    ASSERT_FALSE(run.m_bTimedOut) << "dsphost hung: " << run.m_stderr;
    EXPECT_EQ(c.m_dwExitCode, run.m_dwExitCode) << run.m_stderr;
    for (const char* pMessage : c.m_Messages)
    {
        EXPECT_NE(std::string::npos, run.m_stderr.find(pMessage))
            << "missing \"" << pMessage << "\" in stderr: " << run.m_stderr;
    }
    EXPECT_EQ(std::string::npos, run.m_stdout.find("processed")) << run.m_stdout;
    ExpectNoOutput();
}

INSTANTIATE_TEST_SUITE_P(BrokenPlugIns, DsphostFault, ::testing::ValuesIn(kFaultCases),
                         LabelledCaseName<SFaultCase>);

TEST_F(DsphostFault, AFailedRunLeavesAnEarlierOutputFileAsItWas)
{
    const char kEarlier[] = "an earlier result";
    ASSERT_TRUE(WriteFileBytes(m_dir.File(L"out.wav"), kEarlier, sizeof(kEarlier)));
    SToolResult run = Process(FaultFailsProcessing, {});
    EXPECT_EQ(9u, run.m_dwExitCode) << run.m_stderr;
    const std::vector<BYTE> after = ReadFileBytes(m_dir.File(L"out.wav"));
    EXPECT_EQ(std::string(kEarlier, sizeof(kEarlier)), std::string(after.begin(), after.end()));
    ExpectFiles({L"in.wav", L"out.wav"});
}

// The bar shows the audio written: a plug-in that never returns from its first buffer
// has written nothing, however long the run waits.
TEST_F(DsphostFault, ProgressOfAPlugInThatNeverReturnsStaysAtZero)
{
    SToolResult run = Process(FaultNeverReturns, {L"--timeout", L"2"}, false);
    ASSERT_FALSE(run.m_bTimedOut);
    EXPECT_EQ(13u, run.m_dwExitCode) << run.m_stderr;
    int cLines = 0;
    for (size_t i = run.m_stderr.find('\r'); i != std::string::npos;
         i = run.m_stderr.find('\r', i + 1))
    {
        double dPosition = -1.0;
        double dDuration = -1.0;
        int iPercent = -1;
        ASSERT_EQ(3, std::sscanf(run.m_stderr.c_str() + i, "\r[%*[#-]] %d%%  %lf of %lf", &iPercent,
                                 &dPosition, &dDuration))
            << run.m_stderr;
        EXPECT_EQ(0, iPercent);
        EXPECT_EQ(0.0, dPosition);
        EXPECT_EQ(0.5, dDuration);
        ++cLines;
    }
    EXPECT_LE(1, cLines) << run.m_stderr;
}

// A slow plug-in (20 ms for each 40 ms buffer) still gets all of its audio written, and
// the bar rises with it to the whole input.
TEST_F(DsphostFault, ASlowPlugInIsProcessedCompletelyWithItsProgressRisingToTheEnd)
{
    SToolResult run = Process(FaultSlow, {}, false);
    ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    EXPECT_NE(std::string::npos, run.m_stdout.find("processed 22050 frames")) << run.m_stdout;
    const std::string kLast = "\r[" + std::string(30, '#') + "] 100%  0.5 of 0.5 s\n";
    ASSERT_LE(kLast.size(), run.m_stderr.size()) << run.m_stderr;
    EXPECT_EQ(kLast, run.m_stderr.substr(run.m_stderr.size() - kLast.size())) << run.m_stderr;
    ExpectFiles({L"in.wav", L"out.wav"});
}

// State saved from the gain sample names the gain's class; the broken plug-in would end
// the process if its SetState saw it. The file is refused before that, naming both.
TEST_F(DsphostFault, StateOfAnotherClassIsRefusedBeforeThePlugInSeesIt)
{
    SToolResult save =
        RunDsphost({L"process", L"--plugin", GainPlugInPath(), L"--clsid", kGainClsid, L"--in",
                    m_dir.File(L"in.wav"), L"--out", m_dir.File(L"gain.wav"), L"--save-state",
                    m_dir.File(L"gain.state"), L"--quiet"},
                   m_captures.Path(), 60000);
    ASSERT_EQ(0u, save.m_dwExitCode) << save.m_stderr;
    DeleteFileW(m_dir.File(L"gain.wav").c_str());

    SToolResult run = Process(FaultTrustsState, {L"--load-state", m_dir.File(L"gain.state")});
    ASSERT_FALSE(run.m_bTimedOut);
    EXPECT_EQ(10u, run.m_dwExitCode) << run.m_stderr;
    const std::string foreign = Narrow(kGainClsid);
    const std::string own = Narrow(ClsidText(BrokenPlugInClsid(FaultTrustsState)));
    EXPECT_NE(std::string::npos, run.m_stderr.find("holds the state of class " + foreign))
        << run.m_stderr;
    EXPECT_NE(std::string::npos, run.m_stderr.find("not of this filter's class " + own))
        << run.m_stderr;
    ExpectFiles({L"gain.state", L"in.wav"});
}
}  // namespace
