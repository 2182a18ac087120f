// dsphost register, unregister, list, info and process by registered class, run as a
// child process against the real registry and the platform's filter mapper. Every test
// starts and ends with the test classes removed from the registry.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <string>
#include <vector>

#include "CaseName.h"
#include "ComScope.h"
#include "DsphostTestNames.h"
#include "HostCommandIds.h"
#include "RegistryProbe.h"
#include "ScratchDirectory.h"
#include "TestSignals.h"
#include "ToolRunner.h"

namespace
{

// Runs dsphost as a child process and checks its exit code, its output and what it left in the
// registry and the filter mapper. The HostCommands fixture clears the test classes before and
// after each test and supplies a scratch directory with an input file. Tests usually go through
// Run, then compare the tool's own words with registry reads and with MapperMatches, which asks
// the mapper directly. A table of command lines covers mainly the refusals. The HostCommandsInfo
// tests need no registration, because they name the DLL with --plugin.
std::wstring BinFile(const wchar_t* pName)
{
    return BinDirectory() + L"\\" + pName;
}

// Turns each byte into one wide character without decoding, which is right only for ASCII text
// such as the braced class identifiers passed here.
std::wstring Narrow(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// Compares byte for byte, so case and column spacing in an expected text matter.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string Utf8(const std::wstring& text)
{
    // With a length of -1 the count includes the terminating null: "abc" gives 4, and the string
    // is made 3 long. A failure gives 0 and thus an empty result.
    int cb = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(cb > 0 ? cb - 1 : 0), '\0');
    // Skipped for an empty text, where only the terminator would be copied. Otherwise the last
    // byte written is a null that falls on the string's own terminator.
    if (cb > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], cb, nullptr, nullptr);
    return out;
}

// Whether IFilterMapper2::EnumMatchingFilters, asked for filters of at least dwMerit
// with an input pin taking inputMajor and an output pin giving outputMajor (any
// subtype), names the class. Read independently of the tool's own mapper view.
bool MapperMatchesOnce(REFCLSID clsid, DWORD dwMerit, const GUID& inputMajor,
                       const GUID& outputMajor)
{
    IFilterMapper2* pMapper = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFilterMapper2, reinterpret_cast<void**>(&pMapper))))
        return false;
    // Types go to the mapper as pairs of major type and subtype, so these two GUIDs count as one
    // type in the call below. GUID_NULL as the subtype stands for any.
    GUID inTypes[2] = {inputMajor, GUID_NULL};
    GUID outTypes[2] = {outputMajor, GUID_NULL};
    IEnumMoniker* pEnum = nullptr;
    HRESULT hr = pMapper->EnumMatchingFilters(&pEnum, 0, FALSE, dwMerit, TRUE, 1, inTypes, nullptr,
                                              nullptr, FALSE, TRUE, 1, outTypes, nullptr, nullptr);
    bool bFound = false;
    // Both are tested, since a success code alone does not prove that there is an enumerator to
    // walk.
    if (SUCCEEDED(hr) && pEnum)
    {
        IMoniker* pMoniker = nullptr;
        // bFound is tested first: a moniker fetched after the match would never reach its Release.
        // Next answers S_OK only when it delivered one, so the end of the list also stops the
        // loop.
        while (!bFound && pEnum->Next(1, &pMoniker, nullptr) == S_OK)
        {
            IPropertyBag* pBag = nullptr;
            if (SUCCEEDED(pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                                  reinterpret_cast<void**>(&pBag))))
            {
                VARIANT var;
                VariantInit(&var);
                CLSID found = GUID_NULL;
                // The order matters: bstrVal may be read only after the variant is known to hold a
                // string, and found is compared only after the text was parsed.
                bFound = SUCCEEDED(pBag->Read(L"CLSID", &var, nullptr)) && var.vt == VT_BSTR &&
                         SUCCEEDED(CLSIDFromString(var.bstrVal, &found)) && found == clsid;
                // Frees the string that Read allocated, so it has to follow the last use of
                // bstrVal. After a failed Read the variant is still empty and nothing happens.
                VariantClear(&var);
                pBag->Release();
            }
            pMoniker->Release();
        }
        pEnum->Release();
    }
    pMapper->Release();
    return bFound;
}

// The enumeration walks registry keys by index and can skip an entry while another test
// removes a filter meanwhile: a match is looked for in three passes.
bool MapperMatches(REFCLSID clsid, DWORD dwMerit, const GUID& inputMajor, const GUID& outputMajor)
{
    // One hit is enough, while a false answer means that all three passes missed the class. Checks
    // that expect no match therefore pay for three enumerations.
    for (int nPass = 0; nPass < 3; ++nPass)
    {
        if (MapperMatchesOnce(clsid, dwMerit, inputMajor, outputMajor)) return true;
    }
    return false;
}

// Gives each test a registry without the test classes, a scratch directory of its own and a short
// input file. Tests that register something need no clean-up of their own, because TearDown does
// it.
class HostCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The mapper queries go through COM, so a failure here ends the test. After a failed
        // ASSERT in SetUp, googletest skips the test body but still calls TearDown.
        ASSERT_TRUE(SUCCEEDED(m_com.Result()));
        ASSERT_FALSE(m_scratch.Path().empty());
        // Clears what an earlier run may have left behind if it ended before its TearDown.
        RemoveAll();
        m_input = m_scratch.File(L"in.wav");
        SSignalFormat format;
        // A tenth of a second, 4410 frames at the default 44100 Hz, in 16-bit stereo. The process
        // test looks for this frame count in the tool's output.
        ASSERT_EQ(S_OK, WriteSignalFile(m_input, format, 4410, 0.5));
    }
    // Runs after failed assertions too, and before the members are destroyed, so m_com is still
    // there for the removal.
    void TearDown() override { RemoveAll(); }

    static void RemoveAll()
    {
        for (const CLSID* pClsid : {&CLSID_HostCmdFilter, &CLSID_HostCmdSynth, &CLSID_HostCmdPage})
            RemoveClassRegistration(*pClsid);
        // Comes after the loop, since a parent key can be empty only once the classes' keys below
        // it are gone.
        RemoveEmptyHostKeyParents();
    }

    SToolResult Run(const std::vector<std::wstring>& args)
    {
        // The capture files go into the scratch directory, so they disappear with it. A child
        // still running after 60 seconds is ended.
        return RunDsphost(args, m_scratch.Path(), 60000);
    }

    // Whether this build's library accepts a property-page factory.
    bool PageIsServed()
    {
        // Asks the tool itself, with a command that registers nothing. A failed list also gives
        // false, and the caller then leaves out its page checks.
        SToolResult r = Run({L"list", L"--plugin", BinFile(L"hostcmd_plugin.dll")});
        return r.m_dwExitCode == 0 && Contains(r.m_stdout, "property page");
    }

    CComScope m_com;
    CScratchDirectory m_scratch;
    std::wstring m_input;
};

// The same identifiers as CLSID_HostCmdFilter and CLSID_HostCmdSynth, and they must change
// together. The upper-case digits matter, because Contains is case-sensitive.
const std::string kFilterId = "{9E2D637A-3D45-4531-9F10-4E76EB376980}";
const std::string kSynthId = "{625608A6-3F76-481C-B279-F1195CFA37A3}";

// The gaps in the expected lines are column padding: "in-place" with 9 spaces and "soft synth"
// with 7 both fill 17 characters, so a change of the column width breaks these checks.
TEST_F(HostCommands, ListPlugInNamesEveryClassAndItsKindWithoutRegisteringAnything)
{
    SToolResult r = Run({L"list", L"--plugin", BinFile(L"hostcmd_plugin.dll")});
    ASSERT_EQ(0u, r.m_dwExitCode) << r.m_stderr;
    EXPECT_TRUE(Contains(r.m_stdout, kFilterId + " in-place         Host Command Filter"))
        << r.m_stdout;
    EXPECT_TRUE(Contains(r.m_stdout, kSynthId + " soft synth       Host Command Synth"))
        << r.m_stdout;
    EXPECT_TRUE(Contains(r.m_stdout, "(nothing was registered)")) << r.m_stdout;
    // Listing has to load the DLL and ask for its classes, so the registry and the mapper are
    // checked for traces of that.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey(CLSID_HostCmdFilter)));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, PlugInHostKey(CLSID_HostCmdFilter)));
    EXPECT_FALSE(MapperFindsFilter(CLSID_HostCmdFilter));

    SToolResult gain = Run({L"list", L"--plugin", GainPlugInPath()});
    ASSERT_EQ(0u, gain.m_dwExitCode) << gain.m_stderr;
    EXPECT_TRUE(Contains(gain.m_stdout, Utf8(kGainClsid) + " in-place         Example Gain"))
        << gain.m_stdout;
    EXPECT_TRUE(
        Contains(gain.m_stdout, "{5C291013-37F1-4867-B0D2-F867F96A0C65} property page    Gain\n"))
        << gain.m_stdout;
    // The filter and its two property pages, Gain and Level Meter, make three.
    EXPECT_TRUE(Contains(gain.m_stdout, "3 classes in")) << gain.m_stdout;
    SToolResult synth = Run({L"list", L"--plugin", SynthPlugInPath()});
    ASSERT_EQ(0u, synth.m_dwExitCode) << synth.m_stderr;
    EXPECT_TRUE(
        Contains(synth.m_stdout, Utf8(kSynthClsid) + " soft synth       Example Sine Synth"))
        << synth.m_stdout;
}

// Checks one registration from three sides: the tool's report, the registry keys and the mapper.
// Then it checks that list reads the same facts back.
TEST_F(HostCommands, RegisterWritesTheKeysAndTheMapperListsTheSetupRecordsMeritPinsAndType)
{
    const std::wstring plugIn = BinFile(L"hostcmd_plugin.dll");
    SToolResult r = Run({L"register", plugIn});
    ASSERT_EQ(0u, r.m_dwExitCode) << r.m_stdout << r.m_stderr;
    EXPECT_TRUE(Contains(r.m_stdout, "registered " + kFilterId +
                                         " Host Command Filter (in-place): class key, "
                                         "TarnwickPlugIns key, filter mapper (MERIT_DO_NOT_USE "
                                         "(0x00200000), 2 pins)"))
        << r.m_stdout;
    EXPECT_TRUE(Contains(r.m_stdout, "registered " + kSynthId +
                                         " Host Command Synth (soft synth): class key, "
                                         "ZelSoftSynths key"))
        << r.m_stdout;

    // The keys, read directly.
    CRegValue server =
        ReadValue(HKEY_CLASSES_ROOT, ClassKey(CLSID_HostCmdFilter) + L"\\InprocServer32", nullptr);
    // Stops the test here, because the path comparison below means nothing without a value.
    ASSERT_EQ(ERROR_SUCCESS, server.lResult);
    // Compared without regard to case, as Windows paths are.
    EXPECT_EQ(0, _wcsicmp(plugIn.c_str(), server.String().c_str())) << Utf8(server.String());
    EXPECT_EQ(
        HOSTCMD_FILTER_DESCRIPTION,
        ReadValue(HKEY_CLASSES_ROOT, PlugInHostKey(CLSID_HostCmdFilter), L"Description").String());
    EXPECT_EQ(
        HOSTCMD_HELP_PATH,
        ReadValue(HKEY_CLASSES_ROOT, PlugInHostKey(CLSID_HostCmdFilter), L"HelpFilePath").String());
    EXPECT_EQ(
        12u,
        ReadValue(HKEY_CLASSES_ROOT, PlugInHostKey(CLSID_HostCmdFilter), L"HelpFileTopic").Dword());
    // The synth's factory has a help topic but passes null for description and help path, so a
    // single value is expected.
    EXPECT_EQ(1, ValueCount(HKEY_CLASSES_ROOT, SynthHostKey(CLSID_HostCmdSynth)));
    // The in-place filter and the synth have separate host keys, and the synth must not appear
    // under the filter's.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, PlugInHostKey(CLSID_HostCmdSynth)));

    // The mapper, asked independently: audio in and out, merit exactly MERIT_DO_NOT_USE.
    EXPECT_TRUE(
        MapperMatches(CLSID_HostCmdFilter, MERIT_DO_NOT_USE, MEDIATYPE_Audio, MEDIATYPE_Audio));
    // The merit is a lower bound. A filter found from 0x00200000 on but not from 0x00200001 on has
    // exactly the first value.
    EXPECT_FALSE(
        MapperMatches(CLSID_HostCmdFilter, MERIT_DO_NOT_USE + 1, MEDIATYPE_Audio, MEDIATYPE_Audio));
    // Shows that the audio match above comes from the registered pin types and not from a filter
    // that matches any input.
    EXPECT_FALSE(
        MapperMatches(CLSID_HostCmdFilter, MERIT_DO_NOT_USE, MEDIATYPE_Video, MEDIATYPE_Audio));
    EXPECT_TRUE(
        MapperMatches(CLSID_HostCmdSynth, MERIT_DO_NOT_USE, MEDIATYPE_Audio, MEDIATYPE_Audio));

    // What list shows for it, and nothing on stderr: no complaint of the platform's audio
    // driver, which an enumeration of the mapper's filters makes it probe.
    SToolResult list = Run({L"list"});
    ASSERT_EQ(0u, list.m_dwExitCode) << list.m_stderr;
    EXPECT_EQ("", list.m_stderr);
    const std::string& out = list.m_stdout;
    const size_t iFilter = out.find(kFilterId + " \"Host Command Filter\" (TarnwickPlugIns)");
    ASSERT_NE(std::string::npos, iFilter) << out;
    // An entry begins with its identifier at the start of a line, so the next "\n{" ends this one.
    // The filter's lines are then not looked for in other entries.
    const size_t iNext = out.find("\n{", iFilter);
    // The + 1 keeps the closing newline, which expected lines need at their end: from 100 to a
    // newline at 400 the block is 301 characters long. For the last entry it runs to the end of
    // the output.
    const std::string block =
        out.substr(iFilter, iNext == std::string::npos ? std::string::npos : iNext + 1 - iFilter);
    for (const char* pLine :
         {"    description: Passes audio through for the host-command tests\n",
          "    help file: C:\\Help\\hostcmd.chm, topic 12\n", "(threading model Both)\n",
          "    filter mapper: \"Host Command Filter\", merit MERIT_DO_NOT_USE (0x00200000), 2 "
          "pins\n",
          "      pin 0 (input): Audio/any\n", "      pin 1 (output): Audio/any\n"})
    {
        // Each line is looked for by itself, so a failure names the line; their order is not
        // checked.
        EXPECT_TRUE(Contains(block, pLine)) << pLine << "\nin:\n" << block;
    }
    const size_t iSynth = out.find(kSynthId + " \"Host Command Synth\" (ZelSoftSynths)");
    ASSERT_NE(std::string::npos, iSynth) << out;
    // Both lines are one string and must follow each other directly. The null description and help
    // path appear as "(none)", while topic 3 is still shown.
    EXPECT_TRUE(
        Contains(out.substr(iSynth), "    description: (none)\n    help file: (none), topic 3\n"))
        << out.substr(iSynth);
}

// No command here names the DLL except register and unregister, so process and info have to find
// the class through the registry.
TEST_F(HostCommands, ProcessFindsARegisteredClassByIdentifierAndByNameThroughCom)
{
    ASSERT_EQ(0u, Run({L"register", BinFile(L"hostcmd_plugin.dll")}).m_dwExitCode);
    // The second choice is written in lower case although the class is registered as "Host Command
    // Filter", so names must match regardless of case.
    for (const std::vector<std::wstring>& select :
         {std::vector<std::wstring>{L"--clsid", Narrow(kFilterId)},
          std::vector<std::wstring>{L"--name", L"host command filter"}})
    {
        std::vector<std::wstring> args = {
            L"process", L"--in", m_input, L"--out", m_scratch.File(L"out.wav"), L"--quiet"};
        // Both rounds write the same out.wav, so the second also needs the tool to replace an
        // existing file.
        args.insert(args.end(), select.begin(), select.end());
        SToolResult r = Run(args);
        EXPECT_EQ(0u, r.m_dwExitCode) << r.m_stdout << r.m_stderr;
        EXPECT_TRUE(Contains(r.m_stdout, "processed 4410 frames")) << r.m_stdout;
    }
    SToolResult info = Run({L"info", L"--name", HOSTCMD_FILTER_NAME});
    EXPECT_EQ(0u, info.m_dwExitCode) << info.m_stderr;
    EXPECT_TRUE(Contains(info.m_stdout, "filter " + kFilterId + " \"Host Command Filter\""))
        << info.m_stdout;

    ASSERT_EQ(0u, Run({L"unregister", BinFile(L"hostcmd_plugin.dll")}).m_dwExitCode);
    // Removes the output of the successful runs; otherwise the last check of this test would find
    // it and fail.
    DeleteFileW(m_scratch.File(L"out.wav").c_str());
    SToolResult gone = Run({L"process", L"--name", HOSTCMD_FILTER_NAME, L"--in", m_input, L"--out",
                            m_scratch.File(L"out.wav"), L"--quiet"});
    // After unregistering, the same name has to end with 21, the code the case table also expects
    // for classes that are not registered.
    EXPECT_EQ(21u, gone.m_dwExitCode) << gone.m_stdout << gone.m_stderr;
    EXPECT_TRUE(Contains(gone.m_stderr, "no registered plug-in is named 'Host Command Filter'"))
        << gone.m_stderr;
    SToolResult byId = Run({L"process", L"--clsid", Narrow(kFilterId), L"--in", m_input, L"--out",
                            m_scratch.File(L"out.wav"), L"--quiet"});
    EXPECT_EQ(21u, byId.m_dwExitCode) << byId.m_stderr;
    EXPECT_TRUE(Contains(byId.m_stderr, "is not registered")) << byId.m_stderr;
    // Neither refused run may have created its output file.
    EXPECT_FALSE(FileExists(m_scratch.File(L"out.wav")));
}

TEST_F(HostCommands, UnregisterRemovesTheFilterKeysAndMapperEntriesAndKeepsPageKeys)
{
    const std::wstring plugIn = BinFile(L"hostcmd_plugin.dll");
    const bool bPage = PageIsServed();
    ASSERT_EQ(0u, Run({L"register", plugIn}).m_dwExitCode);
    // Proves that the filter is there before its removal is tested. A merit of 0 sets no lower
    // limit, so here and below the entry would be found whatever its merit.
    ASSERT_TRUE(MapperMatches(CLSID_HostCmdFilter, 0, MEDIATYPE_Audio, MEDIATYPE_Audio));
    if (bPage)
    {
        ASSERT_TRUE(KeyExists(HKEY_CLASSES_ROOT, ClassKey(CLSID_HostCmdPage)));
    }

    SToolResult r = Run({L"unregister", plugIn});
    ASSERT_EQ(0u, r.m_dwExitCode) << r.m_stdout << r.m_stderr;
    EXPECT_TRUE(
        Contains(r.m_stdout, "unregistered " + kFilterId + " Host Command Filter (in-place)\n"))
        << r.m_stdout;
    // Both host keys are checked for both classes, so a key under the wrong parent would be
    // noticed too.
    for (const CLSID* pClsid : {&CLSID_HostCmdFilter, &CLSID_HostCmdSynth})
    {
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey(*pClsid)));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, PlugInHostKey(*pClsid)));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, SynthHostKey(*pClsid)));
        EXPECT_FALSE(MapperMatches(*pClsid, 0, MEDIATYPE_Audio, MEDIATYPE_Audio));
        EXPECT_FALSE(MapperFindsFilter(*pClsid));
    }
    if (bPage)
    {
        // Unregistering leaves the page's class key in place, and the tool has to say so.
        // RemoveAll takes it away in TearDown.
        EXPECT_TRUE(
            KeyExists(HKEY_CLASSES_ROOT, ClassKey(CLSID_HostCmdPage) + L"\\InprocServer32"));
        EXPECT_TRUE(Contains(r.m_stdout, "page classes keep their class key")) << r.m_stdout;
    }
    SToolResult list = Run({L"list"});
    EXPECT_EQ(0u, list.m_dwExitCode);
    EXPECT_FALSE(Contains(list.m_stdout, kFilterId)) << list.m_stdout;
}

// As --plugin does, register and unregister look for a bare file name in the current
// folder, then in dsphost's own; the scratch folder, the current one here, holds no DLL.
TEST_F(HostCommands, RegisterAndUnregisterFindABareNameInDsphostsFolder)
{
    const std::wstring plugIn = BinFile(L"hostcmd_plugin.dll");
    // Calls RunDsphost directly because Run has no parameter for the working folder. The scratch
    // directory serves as capture folder and as current folder.
    SToolResult r =
        RunDsphost({L"register", L"hostcmd_plugin.dll"}, m_scratch.Path(), 60000, m_scratch.Path());
    ASSERT_EQ(0u, r.m_dwExitCode) << r.m_stdout << r.m_stderr;
    // The number before " classes" is left out, as it depends on whether this build serves the
    // property page.
    EXPECT_TRUE(Contains(r.m_stdout, " classes of " + Utf8(plugIn) + " registered\n"))
        << r.m_stdout;
    CRegValue server =
        ReadValue(HKEY_CLASSES_ROOT, ClassKey(CLSID_HostCmdFilter) + L"\\InprocServer32", nullptr);
    ASSERT_EQ(ERROR_SUCCESS, server.lResult);
    // The key must hold the full path although the command gave a bare name, or COM could not rely
    // on finding the DLL from another folder.
    EXPECT_EQ(0, _wcsicmp(plugIn.c_str(), server.String().c_str())) << Utf8(server.String());

    SToolResult u = RunDsphost({L"unregister", L"hostcmd_plugin.dll"}, m_scratch.Path(), 60000,
                               m_scratch.Path());
    ASSERT_EQ(0u, u.m_dwExitCode) << u.m_stdout << u.m_stderr;
    EXPECT_TRUE(Contains(u.m_stdout, "unregistered " + kFilterId)) << u.m_stdout;
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey(CLSID_HostCmdFilter)));

    // The name is in neither folder, so the command must stop with 5, the code for a missing file.
    SToolResult missing =
        RunDsphost({L"register", L"no_such_plugin.dll"}, m_scratch.Path(), 60000, m_scratch.Path());
    EXPECT_EQ(5u, missing.m_dwExitCode) << missing.m_stderr;
    EXPECT_TRUE(Contains(missing.m_stderr, "no such file in the current folder"))
        << missing.m_stderr;
}

TEST_F(HostCommands, UnregisterThatLeavesKeysBehindIsAFailure)
{
    // Registers through the working DLL first, so that there are real keys for the unregister
    // below to leave behind.
    ASSERT_EQ(0u, Run({L"register", BinFile(L"hostcmd_plugin.dll")}).m_dwExitCode);
    // The same classes, behind a DllUnregisterServer that answers S_OK and removes nothing.
    SToolResult r = Run({L"unregister", BinFile(L"hostcmd_lying.dll")});
    // The DLL's own answer is success, so code 20 can only come from the tool looking at the
    // registration afterwards. TearDown removes what remains.
    EXPECT_EQ(20u, r.m_dwExitCode) << r.m_stdout << r.m_stderr;
    EXPECT_TRUE(Contains(r.m_stdout, "FAILED " + kFilterId)) << r.m_stdout;
    EXPECT_TRUE(Contains(r.m_stdout, "the filter mapper still lists it")) << r.m_stdout;
    EXPECT_TRUE(Contains(r.m_stderr, "classes are still registered")) << r.m_stderr;
}

// One command line with the exit code and message it must end with.
struct SCommandCase
{
    const char* m_pLabel;
    std::vector<std::wstring> m_args;  // "@name" is bin\name; "@in" the scratch input
    DWORD m_dwExitCode;
    const char* m_pMessage;  // part of stderr, or of stdout on success
};

// The codes fall into groups: 2 for a wrong command line, 5 for a missing file, 6 for a DLL that
// is no plug-in, 7 for a class, name or kind the DLL cannot give, 20 for a failed registration or
// unregistration, 21 for something not registered. Only the case with code 0 is checked against
// stdout. The "2 filter classes" in one message are the in-place filter and the synth; the page is
// not counted.
const SCommandCase kCommandCases[] = {
    {"register without a DLL", {L"register"}, 2, "name one plug-in DLL"},
    {"register with a stray option",
     {L"register", L"@hostcmd_plugin.dll", L"--bogus"},
     2,
     "unknown option '--bogus'"},
    {"register a missing DLL", {L"register", L"@no_such_plugin.dll"}, 5, "no such file"},
    {"register a DLL that is no plug-in",
     {L"register", L"@NotAPlugIn.dll"},
     6,
     "exports no DllGetClassObject"},
    {"register a DLL whose registration fails",
     {L"register", L"@hostcmd_failing.dll"},
     20,
     "RegisterAX returned 0"},
    {"register a DLL that claims success and writes no key",
     {L"register", L"@hostcmd_lying.dll"},
     20,
     "lack keys"},
    {"unregister a DLL whose unregistration fails",
     {L"unregister", L"@hostcmd_failing.dll"},
     20,
     "DllUnregisterServer of"},
    {"unregister a never registered plug-in",
     {L"unregister", L"@hostcmd_plugin.dll"},
     21,
     "hostcmd_plugin.dll' was not registered: no class key, host key or filter-mapper entry of "
     "its 2 filter classes was there, so nothing was unregistered"},
    {"list a DLL of one class",
     {L"list", L"--plugin", L"@ExampleSynth.dll"},
     0,
     " Example Sine Synth\n1 class in "},
    {"list a DLL that is no plug-in",
     {L"list", L"--plugin", L"@NotAPlugIn.dll"},
     6,
     "exports no DllGetClassObject"},
    {"list with a stray word", {L"list", L"everything"}, 2, "unknown option 'everything'"},
    {"info on a class the DLL does not serve",
     {L"info", L"--plugin", L"@ExampleGain.dll", L"--clsid",
      L"{01234567-89AB-CDEF-0123-456789ABCDEF}"},
     7,
     "serves no class"},
    {"info by a name the DLL does not serve",
     {L"info", L"--plugin", L"@ExampleGain.dll", L"--name", L"Nobody"},
     7,
     "serves no filter named 'Nobody'"},
    {"info by a name nothing registered has",
     {L"info", L"--name", L"Nobody at all"},
     21,
     "no registered plug-in is named 'Nobody at all'"},
    {"info with both a class and a name",
     {L"info", L"--plugin", L"@ExampleGain.dll", L"--clsid",
      L"{01234567-89AB-CDEF-0123-456789ABCDEF}", L"--name", L"Example Gain"},
     2,
     "not both"},
    {"info on a property page class of the DLL",
     {L"info", L"--plugin", L"@ExampleGain.dll", L"--clsid",
      L"{5C291013-37F1-4867-B0D2-F867F96A0C65}"},
     7,
     "is a property page, not a filter"},
    {"info without a class",
     {L"info", L"--plugin", L"@ExampleGain.dll"},
     2,
     "option --clsid is required (or --name)"},
    {"process an unregistered class through COM",
     {L"process", L"--clsid", L"{01234567-89AB-CDEF-0123-456789ABCDEF}", L"--in", L"@in", L"--out",
      L"@out", L"--quiet"},
     21,
     "is not registered"},
};

// Inherits the fixture, so each row starts with the test classes unregistered and with its own
// scratch directory and input file.
class HostCommandCases : public HostCommands, public ::testing::WithParamInterface<SCommandCase>
{
};

TEST_P(HostCommandCases, EndWithTheirExitCodeAndMessage)
{
    const SCommandCase& c = GetParam();
    std::vector<std::wstring> args;
    for (const std::wstring& a : c.m_args)
    {
        // The two exact words are tested before the general "@" rule, which would otherwise turn
        // "@in" into a file named "in" in the binary folder. "@hostcmd_plugin.dll" becomes the
        // full path of that DLL, and words without "@" pass unchanged.
        if (a == L"@in")
            args.push_back(m_input);
        else if (a == L"@out")
            args.push_back(m_scratch.File(L"out.wav"));
        else if (!a.empty() && a[0] == L'@')
            args.push_back(BinFile(a.c_str() + 1));
        else
            args.push_back(a);
    }
    SToolResult r = Run(args);
    // Checked first, since the exit code of a child that had to be ended says nothing about the
    // command.
    ASSERT_FALSE(r.m_bTimedOut);
    EXPECT_EQ(c.m_dwExitCode, r.m_dwExitCode) << r.m_stdout << r.m_stderr;
    const std::string& text = c.m_dwExitCode == 0 ? r.m_stdout : r.m_stderr;
    EXPECT_TRUE(Contains(text, c.m_pMessage)) << "want: " << c.m_pMessage << "\ngot: " << text;
    // A failed registration leaves nothing of the classes behind.
    if (c.m_dwExitCode != 0)
    {
        EXPECT_FALSE(MapperFindsFilter(CLSID_HostCmdFilter));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, PlugInHostKey(CLSID_HostCmdFilter)));
    }
    // The scratch directory is new for each row, so a file found here was written by this very
    // command.
    EXPECT_FALSE(FileExists(m_scratch.File(L"out.wav")));
}

// Makes every row a test of its own: one failing command does not hide the others.
INSTANTIATE_TEST_SUITE_P(Commands, HostCommandCases, ::testing::ValuesIn(kCommandCases),
                         LabelledCaseName<SCommandCase>);

// Uses no fixture, as info with --plugin reads the DLL directly and neither the registry nor an
// input file is needed.
TEST(HostCommandsInfo, GainFilterShowsItsPinsFormatsPagesAndStateSize)
{
    CScratchDirectory scratch;
    SToolResult r = RunDsphost({L"info", L"--plugin", GainPlugInPath(), L"--clsid", kGainClsid},
                               scratch.Path(), 60000);
    ASSERT_EQ(0u, r.m_dwExitCode) << r.m_stderr;
    const std::string& out = r.m_stdout;
    // Some entries stop in mid-line, so further interfaces or sample rates may follow without
    // failing the test. The sizes in the last entry imply a header of 24 bytes: 40 in the stream
    // less 16 of state.
    for (const char* pLine :
         {"filter {F39B0598-6ABA-4103-8054-5BBF8EDD4A8A} \"Example Gain\" (in-place)\n",
          "  interfaces: IPersistStream, ISpecifyPropertyPages, IPerformanceMonitor, IAMovieSetup",
          "  pin \"Input\" (input)\n",
          "      accepts 16-bit PCM, 2 ch at 8000 11025 16000 22050 32000 44100 48000 88200 96000 "
          "192000 Hz\n",
          "      accepts 32-bit float, 1 ch at 8000 11025", "  pin \"Output\" (output)\n",
          "  property pages: 2\n    {5C291013-37F1-4867-B0D2-F867F96A0C65} Gain\n"
          "    {BF5F2BB6-7FBB-4417-A45C-9FBC703B5823} Level Meter\n",
          "  state: 16 bytes of plug-in state (40 in the stream with its header)\n"})
    {
        EXPECT_TRUE(Contains(out, pLine)) << pLine << "\nin:\n" << out;
    }
    // An in-place filter offers its input's format once connected, and only that.
    const std::string connected =
        "  with the input connected as 2 ch, 44100 Hz, 16-bit PCM, block 4:\n"
        "      output offers 2 ch, 44100 Hz, 16-bit PCM, block 4\n  ";
    // Block 4 in the expected text is two channels of two bytes each, the same on both sides
    // because the filter works in place.
    EXPECT_TRUE(Contains(out, connected)) << out;
    // The gain refuses what it cannot process.
    EXPECT_FALSE(Contains(out, "accepts 24-bit PCM")) << out;
    EXPECT_FALSE(Contains(out, "accepts 8-bit PCM")) << out;
}

// Selects the class by name within the DLL, with nothing registered, so the kind shown has to come
// from the DLL itself.
TEST(HostCommandsInfo, SynthFilterIsShownWithItsKindFromTheDll)
{
    CScratchDirectory scratch;
    SToolResult r =
        RunDsphost({L"info", L"--plugin", SynthPlugInPath(), L"--name", L"Example Sine Synth"},
                   scratch.Path(), 60000);
    ASSERT_EQ(0u, r.m_dwExitCode) << r.m_stderr;
    EXPECT_TRUE(Contains(r.m_stdout,
                         "filter " + Utf8(kSynthClsid) + " \"Example Sine Synth\" (soft synth)\n"))
        << r.m_stdout;
    EXPECT_TRUE(Contains(r.m_stdout, "  pin \"Input\" (input)\n")) << r.m_stdout;
    // Only the presence of the line is checked; the synth's state size is left open.
    EXPECT_TRUE(Contains(r.m_stdout, "  state: ")) << r.m_stdout;
}

TEST(HostCommandsInfo, ConvertingFiltersShowTheCatalogueFormatsTheirOutputOffersOnceConnected)
{
    struct SConvertingCase
    {
        const wchar_t* m_pDll;
        const char* m_pKind;
    } const kCases[] = {{L"ExampleConverter.dll", "(buffer-to-buffer)"},
                        {L"ExampleBlockProcessor.dll", "(asynchronous)"}};
    // An ASSERT that fails for the first DLL ends the whole test, so the second is then not looked
    // at.
    for (const SConvertingCase& c : kCases)
    {
        CScratchDirectory scratch;
        SToolResult list = RunDsphost({L"list", L"--plugin", BinFile(c.m_pDll)}, scratch.Path());
        ASSERT_EQ(0u, list.m_dwExitCode) << list.m_stderr;
        // Takes five letters after the bracket, "buffe" or "async", so the list output only has to
        // contain the beginning of the kind.
        const size_t iKind = list.m_stdout.find(std::string(c.m_pKind).substr(1, 5));
        ASSERT_NE(std::string::npos, iKind) << list.m_stdout;
        // A braced identifier has 38 characters: 32 digits, 4 hyphens and 2 braces. This relies on
        // the output beginning with the filter's entry; if a page came first, info would refuse it
        // and the next ASSERT would stop the test.
        const std::wstring clsid = Narrow(list.m_stdout.substr(0, 38));
        SToolResult r = RunDsphost({L"info", L"--plugin", BinFile(c.m_pDll), L"--clsid", clsid},
                                   scratch.Path(), 60000);
        ASSERT_EQ(0u, r.m_dwExitCode) << r.m_stderr;
        const std::string& out = r.m_stdout;
        EXPECT_TRUE(Contains(out, c.m_pKind)) << out;
        EXPECT_TRUE(Contains(out, "  pin \"XForm In\" (input)\n")) << out;
        EXPECT_TRUE(Contains(out, "  pin \"XForm Out\" (output)\n")) << out;
        // Unconnected, the output offers nothing; connected, catalogue formats only.
        EXPECT_TRUE(
            Contains(out, "  pin \"XForm Out\" (output)\n      offers no type while unconnected\n"))
            << out;
        // The offers are counted from this heading on, so text about the unconnected pins is left
        // out.
        const size_t iConnected = out.find("  with the input connected as ");
        ASSERT_NE(std::string::npos, iConnected) << out;
        size_t cOffers = 0;
        for (size_t i = out.find("output offers ", iConnected); i != std::string::npos;
             i = out.find("output offers ", i + 1))
        {
            // Cuts out the single line, so that a rate from a later offer cannot satisfy the check
            // for this one.
            const std::string line = out.substr(i, out.find('\n', i) - i);
            // The leading space makes the whole number count: " 48000 Hz" is not found in "148000
            // Hz".
            EXPECT_TRUE(Contains(line, " 11025 Hz") || Contains(line, " 22050 Hz") ||
                        Contains(line, " 44100 Hz") || Contains(line, " 48000 Hz"))
                << line;
            ++cOffers;
        }
        // Without at least one offer the loop above would have checked nothing and the test would
        // pass unnoticed.
        EXPECT_GE(cOffers, 1u) << out;
        EXPECT_LE(cOffers, 16u) << out;
    }
}

}  // namespace
