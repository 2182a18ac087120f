// dsphost edit end to end, with Wine's null graphics driver: the frame closes itself
// after --close-after and the state goes through it unchanged; bad cases have their
// codes; a screenshot without a real display is a failure, not an empty picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScratchDirectory.h"
#include "ToolRunner.h"

namespace
{
const wchar_t kGainClsid[] = L"{F39B0598-6ABA-4103-8054-5BBF8EDD4A8A}";
const wchar_t kSynthClsid[] = L"{225FAC00-FBFD-478B-BF04-DCEB1BA25799}";
const wchar_t kBlockClsid[] = L"{04568E0F-7F82-40E8-AE1B-921C9C5E6ACD}";

// Each test gets a scratch directory of its own, so state files of one test cannot satisfy
// another.
class DsphostEdit : public ::testing::Test
{
protected:
    SToolResult Dsphost(const std::vector<std::wstring>& args)
    {
        return RunDsphost(args, m_dir.Path(), 150000, BinDirectory());
    }
    std::wstring File(const wchar_t* pName) const { return m_dir.File(pName); }

    CScratchDirectory m_dir;
};
}  // namespace

TEST_F(DsphostEdit, TheFrameClosesAfterItsTimeAndTheStateGoesThroughItUnchanged)
{
    // The tone is only there to give process some input; what the test needs from these two runs
    // is the preset they leave behind.
    SToolResult tone = Dsphost({L"tone", L"--out", File(L"in.wav"), L"--seconds", L"0.1"});
    ASSERT_EQ(0u, tone.m_dwExitCode) << tone.m_stderr;
    SToolResult process =
        Dsphost({L"process", L"--plugin", L"ExampleGain.dll", L"--clsid", kGainClsid, L"--in",
                 File(L"in.wav"), L"--out", File(L"out.wav"), L"--set", L"Gain=-7.5",
                 L"--save-state", File(L"preset.state"), L"--quiet"});
    // Fatal, because edit has no preset to load if this run failed.
    ASSERT_EQ(0u, process.m_dwExitCode) << process.m_stderr;

    // Page 2 is the last one this filter names, and --close-after ends the run without a user.
    // Nothing is changed in between, so loading and saving must give the same state.
    SToolResult edit = Dsphost({L"edit", L"--plugin", L"ExampleGain.dll", L"--clsid", kGainClsid,
                                L"--load-state", File(L"preset.state"), L"--save-state",
                                File(L"edited.state"), L"--page", L"2", L"--close-after", L"1"});
    EXPECT_FALSE(edit.m_bTimedOut);
    ASSERT_EQ(0u, edit.m_dwExitCode) << edit.m_stderr;
    EXPECT_NE(std::string::npos, edit.m_stdout.find("state saved to")) << edit.m_stdout;
    const std::vector<BYTE> preset = ReadFileBytes(File(L"preset.state"));
    // Two empty reads would compare equal, so the preset must have content before the comparison
    // means anything.
    ASSERT_FALSE(preset.empty());
    EXPECT_EQ(preset, ReadFileBytes(File(L"edited.state")));
}

// The synth names no page but declares parameters: the frame shows the library's page,
// and --set reaches the filter before it opens.
TEST_F(DsphostEdit, APlugInWithParametersAndNoPagesIsEditedOnTheGenericPage)
{
    // 1000 lies inside the parameter's range of 20 to 20000, so the value is taken and the frame
    // opens.
    SToolResult edit = Dsphost({L"edit", L"--plugin", L"ExampleSynth.dll", L"--clsid", kSynthClsid,
                                L"--set", L"Frequency=1000", L"--close-after", L"1"});
    EXPECT_FALSE(edit.m_bTimedOut);
    EXPECT_EQ(0u, edit.m_dwExitCode) << edit.m_stderr;
    // 5 is below the range. There is no --close-after here: the refusal has to come before a frame
    // opens, as nothing would close it.
    SToolResult bad = Dsphost({L"edit", L"--plugin", L"ExampleSynth.dll", L"--clsid", kSynthClsid,
                               L"--set", L"Frequency=5"});
    EXPECT_EQ(2u, bad.m_dwExitCode) << bad.m_stderr;
    EXPECT_NE(std::string::npos, bad.m_stderr.find("Frequency takes 20 to 20000 Hz"))
        << bad.m_stderr;
}

TEST_F(DsphostEdit, EachFailureHasItsCodeAndMessage)
{
    // Each row is one command line with the exit code it must give and a part of the message
    // expected on stderr.
    struct SCase
    {
        const char* m_pLabel;
        std::vector<std::wstring> m_args;
        DWORD m_dwExitCode;
        const char* m_pMessage;
    };
    // Wrong arguments share code 2, so only the message tells those rows apart; the class, display
    // and no-pages failures have codes 7, 11 and 15. The unserved class is a real identifier, the
    // synth's, asked of the gain DLL.
    const SCase kCases[] = {
        {"a filter without pages or parameters",
         {L"edit", L"--plugin", L"ExampleBlockProcessor.dll", L"--clsid", kBlockClsid},
         15,
         "names no property pages: there is nothing to edit"},
        {"a page beyond the filter's",
         {L"edit", L"--plugin", L"ExampleGain.dll", L"--clsid", kGainClsid, L"--page", L"3"},
         2,
         "--page 3: the filter names 2 pages"},
        {"no class", {L"edit", L"--plugin", L"ExampleGain.dll"}, 2, "--clsid is required"},
        {"a class the DLL does not serve",
         {L"edit", L"--plugin", L"ExampleGain.dll", L"--clsid", kSynthClsid},
         7,
         "serves no class"},
        {"a screenshot without a display",
         {L"edit", L"--plugin", L"ExampleGain.dll", L"--clsid", kGainClsid, L"--screenshot",
          L"shot.png"},
         11,
         "the display gives no pixels"},
    };
    // The checks are not fatal, so one bad row does not hide the rest, and the label says which
    // row failed.
    for (const SCase& c : kCases)
    {
        SToolResult run = Dsphost(c.m_args);
        EXPECT_FALSE(run.m_bTimedOut) << c.m_pLabel;
        EXPECT_EQ(c.m_dwExitCode, run.m_dwExitCode) << c.m_pLabel << ": " << run.m_stderr;
        EXPECT_NE(std::string::npos, run.m_stderr.find(c.m_pMessage))
            << c.m_pLabel << ": " << run.m_stderr;
    }
    // The failed screenshot must leave no file. Its name was given without a folder, so the check
    // looks in BinDirectory(), which Dsphost hands to every run.
    EXPECT_FALSE(FileExists(BinDirectory() + L"\\shot.png"));
}
