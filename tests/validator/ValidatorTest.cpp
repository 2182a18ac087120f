// dsphost validate end to end: the sample plug-ins pass every check; each broken
// plug-in fails the check meant for its fault, by name, and the validator itself ends
// normally with its counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "CaseName.h"
#include "ScratchDirectory.h"
#include "ToolRunner.h"

namespace
{
// The samples pass at the highest strictness (about 5 to 15 s each).
const wchar_t kCiStrictness[] = L"10";
// 280 seconds for a whole dsphost run, however many checks it makes. It must stay well above the
// limits given with --timeout below, 60 and 5 seconds, so that the validator can report a stuck
// check itself.
const DWORD kRunLimitMs = 280000;

// What one run printed, sorted by verdict. The counts start at -1, which no list size can equal,
// so a missing closing line cannot pass for a run with no verdicts.
struct SVerdicts
{
    std::vector<std::string> m_pass;
    std::vector<std::string> m_fail;
    std::vector<std::string> m_warn;
    bool m_bClosing = false;  // the last line is "N passed, M failed"
    int m_cPassed = -1;
    int m_cFailed = -1;
};

// Goes through the output line by line, collects the verdict lines without their keyword and then
// reads the counts from the last line that is not empty. Lines of other kinds, such as class
// headers, are passed over.
SVerdicts ReadVerdicts(const std::string& text)
{
    SVerdicts verdicts;
    std::istringstream lines(text);
    std::string line;
    std::string last;
    while (std::getline(lines, line))
    {
        // getline takes off only the line feed, so the carriage return of a Windows line end is
        // removed here. Otherwise it would stay on each verdict and make blank lines look filled.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        last = line;
        // rfind with position 0 can match only at the start, so the word inside a message does not
        // count. "PASS class-name: ok" is stored as "class-name: ok".
        if (line.rfind("PASS ", 0) == 0) verdicts.m_pass.push_back(line.substr(5));
        if (line.rfind("FAIL ", 0) == 0) verdicts.m_fail.push_back(line.substr(5));
        if (line.rfind("WARN ", 0) == 0) verdicts.m_warn.push_back(line.substr(5));
    }
    int cPassed = 0;
    int cFailed = 0;
    char szTail[8] = "";
    // Two conversions mean that both numbers were read and no further word followed. "12 passed, 0
    // failed" gives 2, while "12 passed, 0 failed early" gives 3 and is not taken as a closing
    // line. The width of 7 leaves room for the terminator in szTail.
    if (std::sscanf(last.c_str(), "%d passed, %d failed%7s", &cPassed, &cFailed, szTail) == 2)
    {
        verdicts.m_bClosing = true;
        verdicts.m_cPassed = cPassed;
        verdicts.m_cFailed = cFailed;
    }
    return verdicts;
}

bool HasVerdictFor(const std::vector<std::string>& verdicts, const char* pCheck)
{
    // The colon belongs to the prefix, so a check whose name merely begins with pCheck is not
    // mistaken for it.
    const std::string prefix = std::string(pCheck) + ": ";
    for (const std::string& v : verdicts)
    {
        if (v.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

std::wstring Dll(const wchar_t* pName)
{
    return BinDirectory() + L"\\" + pName;
}

struct SSampleCase
{
    const char* m_pLabel;
    const wchar_t* m_pDll;
    int m_cClasses;  // classes the DLL serves, each with its header line
};

const SSampleCase kSamples[] = {
    {"Gain", L"ExampleGain.dll", 3},
    {"Synth", L"ExampleSynth.dll", 1},
    {"Converter", L"ExampleConverter.dll", 1},
    {"BlockProcessor", L"ExampleBlockProcessor.dll", 1},
};

// GoogleTest makes a new fixture for each case, so every run gets its own scratch directory
// object.
class ValidatorSamples : public ::testing::TestWithParam<SSampleCase>
{
protected:
    CScratchDirectory m_dir;
};

// Runs each sample with a fixed seed and compares the verdict lines, the closing counts and the
// exit code with one another, so that a verdict lost from any of them shows up.
TEST_P(ValidatorSamples, EveryCheckPassesOnEveryClass)
{
    const SSampleCase& c = GetParam();
    const SToolResult run = RunDsphost({L"validate", L"--plugin", Dll(c.m_pDll), L"--strictness",
                                        kCiStrictness, L"--seed", L"20261218"},
                                       m_dir.Path(), kRunLimitMs);
    ASSERT_TRUE(run.m_bStarted);
    ASSERT_FALSE(run.m_bTimedOut) << run.m_stdout;
    const SVerdicts verdicts = ReadVerdicts(run.m_stdout);
    EXPECT_EQ(0u, run.m_dwExitCode) << run.m_stdout << run.m_stderr;
    EXPECT_TRUE(verdicts.m_fail.empty()) << run.m_stdout;
    // Without a closing line the counts below are still -1 and comparing them would tell nothing,
    // so the test stops here.
    ASSERT_TRUE(verdicts.m_bClosing) << run.m_stdout;
    EXPECT_EQ(0, verdicts.m_cFailed);
    EXPECT_EQ(static_cast<int>(verdicts.m_pass.size()), verdicts.m_cPassed);
    // The run has to print the settings it was given, so this text must follow the arguments
    // above.
    EXPECT_NE(std::string::npos, run.m_stdout.find("strictness 10, seed 20261218"));
    size_t cHeaders = 0;
    // The leading line feed ties the match to the start of a line. Each search begins one
    // character after the last hit, so every header is counted once.
    for (size_t i = run.m_stdout.find("\nclass {"); i != std::string::npos;
         i = run.m_stdout.find("\nclass {", i + 1))
    {
        ++cHeaders;
    }
    EXPECT_EQ(static_cast<size_t>(c.m_cClasses), cHeaders) << run.m_stdout;
    // Every filter check ran (the page classes have fewer).
    for (const char* pCheck : {"class-name", "class-object", "create-release"})
    {
        EXPECT_TRUE(HasVerdictFor(verdicts.m_pass, pCheck)) << pCheck << "\n" << run.m_stdout;
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, ValidatorSamples, ::testing::ValuesIn(kSamples),
                         LabelledCaseName<SSampleCase>);

struct SBrokenCase
{
    const char* m_pLabel;
    const wchar_t* m_pDll;
    const char* m_pCheck;   // the check that must fail
    const char* m_pDetail;  // in its line, or null
};

// One row for each EValidatorFault, in the same order, with the DLL named ValidatorBroken plus the
// label. The Drive text follows from the plug-in: it accepts 0, keeps nothing and goes on reading
// its default of 6.
const SBrokenCase kBroken[] = {
    {"NullName", L"ValidatorBrokenNullName.dll", "class-name", nullptr},
    {"NullCreateInstance", L"ValidatorBrokenNullCreateInstance.dll", "create-release", nullptr},
    {"NanOutput", L"ValidatorBrokenNanOutput.dll", "output-finite", nullptr},
    {"EndlessTail", L"ValidatorBrokenEndlessTail.dll", "tail-bounded", nullptr},
    {"BeyondCapacity", L"ValidatorBrokenBeyondCapacity.dll", "output-capacity", nullptr},
    {"AsyncAfterStop", L"ValidatorBrokenAsyncAfterStop.dll", "async-after-stop", nullptr},
    {"PageKeepsActive", L"ValidatorBrokenPageKeepsActive.dll", "page-lifecycle", nullptr},
    {"ParameterLost", L"ValidatorBrokenParameterLost.dll", "parameters",
     "parameter \"Drive\" set to 0 reads back 6"},
};

class ValidatorBroken : public ::testing::TestWithParam<SBrokenCase>
{
protected:
    CScratchDirectory m_dir;
};

// Asks for a failure of the named check but does not forbid others, since one fault may upset
// several checks. The closing counts must still match the lines printed.
TEST_P(ValidatorBroken, TheCheckMeantForTheFaultFails)
{
    const SBrokenCase& c = GetParam();
    const SToolResult run = RunDsphost({L"validate", L"--plugin", Dll(c.m_pDll), L"--strictness",
                                        L"2", L"--seed", L"7", L"--timeout", L"60"},
                                       m_dir.Path(), kRunLimitMs);
    ASSERT_TRUE(run.m_bStarted);
    ASSERT_FALSE(run.m_bTimedOut) << run.m_stdout;
    // The validator's own verdict, not a crash or a time-out of its own.
    EXPECT_EQ(1u, run.m_dwExitCode) << run.m_stdout << run.m_stderr;
    const SVerdicts verdicts = ReadVerdicts(run.m_stdout);
    EXPECT_TRUE(HasVerdictFor(verdicts.m_fail, c.m_pCheck))
        << "expected FAIL " << c.m_pCheck << ":\n"
        << run.m_stdout;
    ASSERT_TRUE(verdicts.m_bClosing) << run.m_stdout;
    EXPECT_EQ(static_cast<int>(verdicts.m_fail.size()), verdicts.m_cFailed);
    EXPECT_EQ(static_cast<int>(verdicts.m_pass.size()), verdicts.m_cPassed);
    // A check can give more than one verdict line, so a PASS beside the expected FAIL is ruled out
    // separately.
    EXPECT_FALSE(HasVerdictFor(verdicts.m_pass, c.m_pCheck)) << run.m_stdout;
    if (c.m_pDetail != nullptr)
    {
        // Searches the raw output for keyword, check and detail in one piece, so the detail has to
        // open the message of that very check.
        EXPECT_NE(std::string::npos,
                  run.m_stdout.find("FAIL " + std::string(c.m_pCheck) + ": " + c.m_pDetail))
            << run.m_stdout;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, ValidatorBroken, ::testing::ValuesIn(kBroken),
                         LabelledCaseName<SBrokenCase>);

// A processor that crashes, never returns or throws: each fails the check it happened in
// (with the child's exit, the time limit, or the library's RPC_E_SERVERFAULT), and the
// validator goes on to its closing line.
struct SContainedCase
{
    const char* m_pLabel;
    const wchar_t* m_pClsid;  // of tests/tool's BrokenPlugIns.dll
    const char* m_pDetail;    // in the failing check's line
};

// The texts depend on the command line below: "within 5 s" repeats its --timeout, and the two have
// to change together.
const SContainedCase kContained[] = {
    {"Crash", L"{6B1F2A40-3C5D-4E6F-8091-A2B3C4D5E6F1}", "ended with exit 12"},
    {"Hang", L"{6B1F2A40-3C5D-4E6F-8091-A2B3C4D5E6F2}", "did not finish within 5 s"},
    // The library turns a throw into RPC_E_SERVERFAULT, in the check's own process.
    {"Throw", L"{6B1F2A40-3C5D-4E6F-8091-A2B3C4D5E6F3}", "0x80010105"},
};

class ValidatorContainment : public ::testing::TestWithParam<SContainedCase>
{
protected:
    CScratchDirectory m_dir;
};

// Picks three checks with --only. Creating and releasing the object works for all three classes,
// while the other two checks meet the fault, which gives exactly 1 passed and 2 failed. The second
// failure shows that the run went on after the first.
TEST_P(ValidatorContainment, AFaultFailsItsCheckAndTheRunGoesOn)
{
    const SContainedCase& c = GetParam();
    const SToolResult run =
        RunDsphost({L"validate", L"--plugin", Dll(L"BrokenPlugIns.dll"), L"--clsid", c.m_pClsid,
                    L"--strictness", L"1", L"--seed", L"1", L"--timeout", L"5", L"--only",
                    L"create-release,output-finite,state-roundtrip"},
                   m_dir.Path(), kRunLimitMs);
    ASSERT_TRUE(run.m_bStarted);
    ASSERT_FALSE(run.m_bTimedOut) << run.m_stdout;
    EXPECT_EQ(1u, run.m_dwExitCode) << run.m_stdout << run.m_stderr;
    const SVerdicts verdicts = ReadVerdicts(run.m_stdout);
    ASSERT_TRUE(verdicts.m_bClosing) << run.m_stdout;
    EXPECT_EQ(1, verdicts.m_cPassed) << run.m_stdout;  // create-release
    EXPECT_EQ(2, verdicts.m_cFailed) << run.m_stdout;
    ASSERT_TRUE(HasVerdictFor(verdicts.m_fail, "output-finite")) << run.m_stdout;
    ASSERT_TRUE(HasVerdictFor(verdicts.m_fail, "state-roundtrip")) << run.m_stdout;
    // Both failures must carry the detail, so neither may have failed for some other reason.
    for (const std::string& line : verdicts.m_fail)
    {
        EXPECT_NE(std::string::npos, line.find(c.m_pDetail)) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, ValidatorContainment, ::testing::ValuesIn(kContained),
                         LabelledCaseName<SContainedCase>);

// One refused command line: the arguments after "validate", the exit code expected and a piece of
// the message on stderr.
struct SArgumentCase
{
    const char* m_pLabel;
    std::vector<std::wstring> m_args;
    DWORD m_dwExitCode;
    const char* m_pMessage;
};

class ValidatorArguments : public ::testing::TestWithParam<SArgumentCase>
{
protected:
    CScratchDirectory m_dir;
};

TEST_P(ValidatorArguments, BadUseIsRefusedWithItsCode)
{
    const SArgumentCase& c = GetParam();
    std::vector<std::wstring> args = {L"validate"};
    for (const std::wstring& arg : c.m_args)
    {
        // "@gain" in the table stands for the full path of ExampleGain.dll, which is worked out
        // only when the test runs. Other arguments go through as written.
        args.push_back(arg == L"@gain" ? Dll(L"ExampleGain.dll") : arg);
    }
    const SToolResult run = RunDsphost(args, m_dir.Path(), 60000);
    ASSERT_TRUE(run.m_bStarted);
    EXPECT_EQ(c.m_dwExitCode, run.m_dwExitCode) << run.m_stdout << run.m_stderr;
    EXPECT_NE(std::string::npos, run.m_stderr.find(c.m_pMessage)) << run.m_stderr;
    // A refused run must not print closing counts, which a caller could take for a finished
    // validation.
    EXPECT_EQ(std::string::npos, run.m_stdout.find(" passed, ")) << run.m_stdout;
}

// Code 2 goes with a mistake in the options, 5 with a DLL that is not there and 7 with a class the
// DLL does not serve. Strictness 0 and 11 are the nearest values outside the range of 1 to 10. In
// the last row one known name does not excuse the unknown one beside it.
const SArgumentCase kArgumentCases[] = {
    {"NoPlugIn", {}, 2, "option --plugin is required"},
    {"StrictnessTooHigh", {L"--plugin", L"@gain", L"--strictness", L"11"}, 2, "outside 1 to 10"},
    {"StrictnessZero", {L"--plugin", L"@gain", L"--strictness", L"0"}, 2, "outside 1 to 10"},
    {"UnknownCheck",
     {L"--plugin", L"@gain", L"--clsid", L"{F39B0598-6ABA-4103-8054-5BBF8EDD4A8A}", L"--check",
      L"no-such-check"},
     2,
     "no check 'no-such-check'"},
    {"UnservedClass",
     {L"--plugin", L"@gain", L"--clsid", L"{00000000-1111-2222-3333-444444444444}"},
     7,
     "serves no class"},
    {"MissingDll", {L"--plugin", L"NoSuchPlugIn.dll"}, 5, "no such file"},
    {"UnknownOnlyCheck",
     {L"--plugin", L"@gain", L"--only", L"class-name,bogus"},
     2,
     "no check 'bogus'"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ValidatorArguments, ::testing::ValuesIn(kArgumentCases),
                         LabelledCaseName<SArgumentCase>);
}  // namespace
