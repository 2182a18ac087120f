// dsphost validate: every check on every class a plug-in DLL serves. The command runs
// each check in a child dsphost ("validate ... --check NAME") under a time limit, so a
// plug-in that crashes or hangs fails that check and the validator goes on.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "Arguments.h"
#include "CheckReport.h"
#include "Console.h"
#include "ExitCodes.h"
#include "PlugInModule.h"
#include "ServedClasses.h"
#include "ValidatorChecks.h"
#include "ValidatorCommand.h"

namespace
{
// Runs as a parent or as a child, depending on --check. The parent loads the DLL, lists its
// classes and, for each check that fits a class's kind, has RunCheckInChild start this same
// executable again with --check. The child runs that one check through RunOneCheck and answers
// only with printed verdict lines and an exit code, so the wording of those lines is a protocol
// between the two. The parent counts the relayed verdicts in its own CCheckReport and adds
// failures for children that hang, crash or end badly.
const SOptionSpec kOptions[] = {
    {L"--plugin", true, true}, {L"--clsid", true, false},   {L"--strictness", true, false},
    {L"--seed", true, false},  {L"--timeout", true, false}, {L"--check", true, false},
    {L"--only", true, false},
};

// Whether a name is in a comma-separated list.
bool Listed(const wchar_t* pList, const wchar_t* pName)
{
    // The lengths must agree as well as the characters, so a prefix is no match. For the list
    // "ab,abc" and the name "abc", the first item has length 2 and is passed over, then p steps
    // past the comma and the second item matches.
    const size_t cchName = std::wcslen(pName);
    for (const wchar_t* p = pList; *p != L'\0';)
    {
        const wchar_t* pComma = std::wcschr(p, L',');
        const size_t cch = pComma != nullptr ? static_cast<size_t>(pComma - p) : std::wcslen(p);
        if (cch == cchName && std::wcsncmp(p, pName, cch) == 0) return true;
        p += cch;
        if (*p == L',') ++p;
    }
    return false;
}

// A seed per check and class, so that one check's draws do not depend on the others.
unsigned CheckSeed(unsigned uSeed, const wchar_t* pCheck, const CLSID& clsid)
{
    unsigned uHash = uSeed ^ 2166136261u;
    for (const wchar_t* p = pCheck; *p != L'\0'; ++p) uHash = (uHash ^ *p) * 16777619u;
    uHash ^= clsid.Data1;
    return uHash;
}

std::wstring OwnPath()
{
    wchar_t szPath[MAX_PATH];
    const DWORD cch = GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    // A return value of MAX_PATH means the path was cut short, so it is treated like a failure and
    // gives an empty string.
    return cch == 0 || cch >= MAX_PATH ? std::wstring() : std::wstring(szPath, cch);
}

std::wstring Quoted(const std::wstring& word)
{
    // Nothing inside the word is escaped; a Windows path cannot contain a quotation mark.
    return L"\"" + word + L"\"";
}

std::string ReadAll(HANDLE hFile)
{
    std::string text;
    // The child wrote through an inherited handle that shares this file position, so it stands at
    // the end of the output until it is moved back.
    SetFilePointer(hFile, 0, nullptr, FILE_BEGIN);
    char buffer[4096];
    DWORD cbRead = 0;
    while (ReadFile(hFile, buffer, sizeof(buffer), &cbRead, nullptr) && cbRead != 0)
    {
        text.append(buffer, cbRead);
    }
    return text;
}

HANDLE TempFile()
{
    wchar_t szFolder[MAX_PATH];
    wchar_t szPath[MAX_PATH];
    // With 0 as the unique number, GetTempFileNameW creates the file to reserve its name, which is
    // why the open below must accept an existing file.
    if (GetTempPathW(MAX_PATH, szFolder) == 0 || GetTempFileNameW(szFolder, L"dsv", 0, szPath) == 0)
    {
        return INVALID_HANDLE_VALUE;
    }
    // TRUE makes the handle inheritable; without it the child could not use it as its standard
    // output.
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    // Delete-on-close removes the file when the last handle to it is closed, so callers only have
    // to close theirs.
    return CreateFileW(szPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                       nullptr);
}

std::wstring Widen(const std::string& utf8)
{
    // MultiByteToWideChar treats a length of zero as an error, so empty text is answered here.
    if (utf8.empty()) return std::wstring();
    // The first call only measures. Two UTF-8 bytes that encode one accented letter give a length
    // of 1, for example.
    const int cch =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(cch), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], cch);
    return wide;
}

// The last non-empty line of a text, for a crash message.
std::wstring LastLine(const std::wstring& text)
{
    // Trailing line ends and blanks are skipped first. In "a\r\nboom\r\n" the last character kept
    // is at 6 and the line feed before it at 2, so the result is the 4 characters from 3, "boom".
    size_t iEnd = text.find_last_not_of(L"\r\n ");
    if (iEnd == std::wstring::npos) return std::wstring();
    size_t iStart = text.find_last_of(L'\n', iEnd);
    iStart = iStart == std::wstring::npos ? 0 : iStart + 1;
    return text.substr(iStart, iEnd - iStart + 1);
}

// One check in a child process; its verdict lines are relayed into the report.
void RunCheckInChild(const std::wstring& plugIn, const CLSID& clsid, const SCheckInfo& check,
                     long lStrictness, unsigned uSeed, long lTimeoutSeconds, CCheckReport* pReport)
{
    // Both paths are quoted because they may contain spaces. The time limit is not passed on,
    // since this process enforces it from outside.
    const std::wstring command = Quoted(OwnPath()) + L" validate --plugin " + Quoted(plugIn) +
                                 L" --clsid " + ClsidText(clsid) + L" --check " + check.m_pName +
                                 L" --strictness " + std::to_wstring(lStrictness) + L" --seed " +
                                 std::to_wstring(uSeed);
    // Files rather than pipes let this process simply wait for the child: a pipe that nobody reads
    // could fill up and block it.
    HANDLE hOut = TempFile();
    HANDLE hErr = TempFile();
    if (hOut == INVALID_HANDLE_VALUE || hErr == INVALID_HANDLE_VALUE)
    {
        pReport->Fail(check.m_pName, L"no temporary file for the check's output");
        if (hOut != INVALID_HANDLE_VALUE) CloseHandle(hOut);
        if (hErr != INVALID_HANDLE_VALUE) CloseHandle(hErr);
        return;
    }
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    // Without this flag the three handles below are ignored. It also depends on handle inheritance
    // being switched on in the CreateProcessW call.
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = hOut;
    si.hStdError = hErr;
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write to its command line, so it gets a modifiable, null-terminated copy.
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                        &pi))
    {
        // GetLastError is read before the handles are closed, because those calls could change its
        // value.
        pReport->Fail(check.m_pName, L"the check's process cannot start: %ls",
                      DescribeError(HRESULT_FROM_WIN32(GetLastError())));
        CloseHandle(hOut);
        CloseHandle(hErr);
        return;
    }
    CloseHandle(pi.hThread);
    // --timeout is at most 3600, so the product is at most 3,600,000 and fits a DWORD.
    const DWORD dwWait =
        WaitForSingleObject(pi.hProcess, static_cast<DWORD>(lTimeoutSeconds) * 1000);
    DWORD dwExit = 0;
    if (dwWait != WAIT_OBJECT_0)
    {
        TerminateProcess(pi.hProcess, kExitTimedOut);
        // TerminateProcess only starts the ending, so a short second wait gives the child time to
        // be gone before its output is read.
        WaitForSingleObject(pi.hProcess, 5000);
        dwExit = kExitTimedOut;
    }
    else
    {
        GetExitCodeProcess(pi.hProcess, &dwExit);
    }
    CloseHandle(pi.hProcess);
    // Read after a timeout too, so verdicts that reached the file before the hang still count.
    const std::wstring out = Widen(ReadAll(hOut));
    const std::wstring err = Widen(ReadAll(hErr));
    CloseHandle(hOut);
    CloseHandle(hErr);

    // Relay the child's verdicts, counted here.
    int cFailLines = 0;
    size_t iStart = 0;
    while (iStart < out.size())
    {
        size_t iEnd = out.find(L'\n', iStart);
        // A last line without a line feed runs to the end of the text, and iStart then passes the
        // size and ends the loop.
        if (iEnd == std::wstring::npos) iEnd = out.size();
        std::wstring text = out.substr(iStart, iEnd - iStart);
        iStart = iEnd + 1;
        if (!text.empty() && text.back() == L'\r') text.pop_back();
        const std::wstring prefix = std::wstring(check.m_pName) + L": ";
        for (const wchar_t* pVerdict : {L"PASS ", L"FAIL ", L"WARN "})
        {
            // Other output, such as text the plug-in prints, is dropped here. The first comparison
            // fails for text shorter than 5 characters, so the second one cannot start out of
            // range. In "FAIL create-release: leak" the prefix has 16 characters and the detail
            // starts at 21.
            if (text.compare(0, 5, pVerdict) != 0 || text.compare(5, prefix.size(), prefix) != 0)
            {
                continue;
            }
            const std::wstring detail = text.substr(5 + prefix.size());
            // The detail is passed as an argument and not as the format, so a percent sign in it
            // stays plain text.
            if (pVerdict[0] == L'P') pReport->Pass(check.m_pName, L"%ls", detail.c_str());
            if (pVerdict[0] == L'F')
            {
                pReport->Fail(check.m_pName, L"%ls", detail.c_str());
                ++cFailLines;
            }
            if (pVerdict[0] == L'W') pReport->Warn(check.m_pName, L"%ls", detail.c_str());
        }
    }
    // A timeout or a crash is added even if the child already reported a FAIL. Any other non-zero
    // exit is added only without one, because a child whose check failed exits non-zero anyway and
    // would be counted twice.
    if (dwWait != WAIT_OBJECT_0)
    {
        pReport->Fail(check.m_pName,
                      L"did not finish within %ld s: the plug-in hangs (the check's "
                      L"process was ended)",
                      lTimeoutSeconds);
    }
    else if (dwExit == kExitPlugInCrashed || dwExit == kExitPlugInThrew)
    {
        pReport->Fail(check.m_pName, L"the check's process ended with exit %lu: %ls",
                      static_cast<unsigned long>(dwExit), LastLine(err).c_str());
    }
    else if (dwExit != 0 && cFailLines == 0)
    {
        pReport->Fail(check.m_pName, L"the check's process ended with exit %lu%ls%ls",
                      static_cast<unsigned long>(dwExit), err.empty() ? L"" : L": ",
                      LastLine(err).c_str());
    }
}

// Child mode: one check on one class in this process.
EExitCode RunOneCheck(CPlugInModule& module, const CLSID& clsid, const SCheckInfo& check,
                      long lStrictness, unsigned uSeed)
{
    // The result is kept because only a successful call, S_FALSE included, may be balanced by
    // OleUninitialize.
    HRESULT hrOle = OleInitialize(nullptr);
    SCheckContext ctx;
    ctx.m_pModule = &module;
    ctx.m_bEnumerated = FindServedClass(clsid, &ctx.m_class);
    if (!ctx.m_bEnumerated)
    {
        // A class missing from the enumeration can still be checked: its kind is found by asking
        // for interfaces, and its name stays empty.
        ctx.m_class.m_clsid = clsid;
        ctx.m_class.m_lKind = ProbeKind(module, clsid);
    }
    ctx.m_lStrictness = lStrictness;
    ctx.m_uSeed = uSeed;
    ctx.m_random.seed(uSeed);
    CCheckReport report;
    ctx.m_pReport = &report;
    check.m_pfnRun(ctx, check.m_pName);
    // A check that returns silently counts as a failure, otherwise it would look like a pass.
    if (report.Passed() == 0 && report.Failed() == 0 && report.Warned() == 0)
    {
        report.Fail(check.m_pName, L"the check gave no verdict");
    }
    if (SUCCEEDED(hrOle)) OleUninitialize();
    return report.Failed() == 0 ? kExitOk : kExitFailure;
}
}  // namespace

// Finds a kind without the registry by creating an object through the DLL's class factory: 4 when
// it has IPropertyPage, kKindUnknownFilter when it has IBaseFilter, -1 otherwise. Kinds 0 to 3 are
// not told apart here.
long ProbeKind(CPlugInModule& module, const CLSID& clsid)
{
    typedef HRESULT(STDAPICALLTYPE * PFNDllGetClassObject)(REFCLSID, REFIID, void**);
    PFNDllGetClassObject pfn = reinterpret_cast<PFNDllGetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(module.Handle(), "DllGetClassObject")));
    if (pfn == nullptr) return -1;
    IClassFactory* pFactory = nullptr;
    if (FAILED(pfn(clsid, IID_IClassFactory, reinterpret_cast<void**>(&pFactory))) ||
        pFactory == nullptr)
    {
        return -1;
    }
    long lKind = -1;
    IUnknown* pObject = nullptr;
    if (SUCCEEDED(pFactory->CreateInstance(nullptr, IID_IPropertyPage,
                                           reinterpret_cast<void**>(&pObject))))
    {
        lKind = 4;
    }
    else if (SUCCEEDED(pFactory->CreateInstance(nullptr, IID_IBaseFilter,
                                                reinterpret_cast<void**>(&pObject))))
    {
        // Without the registry's kind.
        lKind = kKindUnknownFilter;
    }
    // Still null when both requests failed.
    if (pObject != nullptr) pObject->Release();
    pFactory->Release();
    return lKind;
}

void PrintValidateUsage()
{
    PrintOut(
        L"  dsphost validate --plugin DLL [--clsid {CLSID}] [--strictness 1-10] [--seed N]\n"
        L"                   [--timeout SECONDS] [--only CHECK[,CHECK...]]\n"
        L"      checks every class the DLL serves (or the one given) against the plug-in\n"
        L"      contract; one line per check, PASS|FAIL|WARN <check>: detail, then\n"
        L"      \"N passed, M failed\". Strictness (default 5) repeats and randomises more;\n"
        L"      the seed (printed) repeats a run. Each check runs in its own process and\n"
        L"      fails when it crashes or passes --timeout (default 120 s). Exit 0 when\n"
        L"      every check passed, 1 when any failed. --only runs just the checks named.\n"
        L"      The checks:\n");
    // The list comes from the check table, so a new entry there appears in the help without a
    // change here.
    for (int i = 0; i < g_cChecks; ++i)
    {
        PrintOut(L"        %-23ls %ls\n", g_Checks[i].m_pName, g_Checks[i].m_pWhat);
    }
}

EExitCode RunValidateCommand(int argc, wchar_t** argv, int iFirst)
{
    CArguments args;
    EExitCode eCode = args.Parse(argc, argv, iFirst, kOptions,
                                 static_cast<int>(sizeof(kOptions) / sizeof(kOptions[0])));
    long lStrictness = 5;
    // Stands for no seed given; --seed itself accepts only 0 and above.
    long lSeed = -1;
    long lTimeout = 120;
    GUID clsid = GUID_NULL;
    // Each step runs only while the code is still kExitOk, so the first error is the one returned.
    if (eCode == kExitOk) eCode = args.GetInt(L"--strictness", 1, 10, &lStrictness);
    if (eCode == kExitOk) eCode = args.GetInt(L"--seed", 0, 0x7FFFFFFF, &lSeed);
    if (eCode == kExitOk) eCode = args.GetInt(L"--timeout", 1, 3600, &lTimeout);
    if (eCode == kExitOk) eCode = args.GetGuid(L"--clsid", &clsid);
    if (eCode != kExitOk) return eCode;
    const SCheckInfo* pOnly = nullptr;
    if (args.Has(L"--check"))
    {
        pOnly = FindCheck(args.Value(L"--check"));
        if (pOnly == nullptr)
        {
            return Fail(kExitBadArguments, L"--check: no check '%ls' (see dsphost --help)",
                        args.Value(L"--check"));
        }
        // Child mode handles exactly one class and has no enumeration to fall back on.
        if (!args.Has(L"--clsid"))
        {
            return Fail(kExitBadArguments, L"--check needs --clsid");
        }
    }
    const wchar_t* pOnlyList = args.Value(L"--only");
    // Names are verified up front because an unknown one would match no check in the loop below,
    // and a run of no checks would end as a success.
    if (pOnlyList != nullptr)
    {
        // Every name must be a check.
        std::wstring list = pOnlyList;
        size_t iStart = 0;
        // The test is <= so that a trailing comma is not overlooked: for "create-release," the
        // size is 15, iStart becomes 15, and the empty last name is looked up too.
        while (iStart <= list.size())
        {
            size_t iEnd = list.find(L',', iStart);
            if (iEnd == std::wstring::npos) iEnd = list.size();
            const std::wstring name = list.substr(iStart, iEnd - iStart);
            if (FindCheck(name.c_str()) == nullptr)
            {
                return Fail(kExitBadArguments, L"--only: no check '%ls' (see dsphost --help)",
                            name.c_str());
            }
            iStart = iEnd + 1;
        }
    }
    // The clock value is masked to the range that --seed accepts, so the printed seed can be given
    // back to repeat the run.
    const unsigned uSeed = lSeed >= 0 ? static_cast<unsigned>(lSeed)
                                      : static_cast<unsigned>(GetTickCount() & 0x7FFFFFFF);

    CPlugInModule module;
    // Loaded before the modes part, since the enumeration and the class probe both need the DLL in
    // this process.
    eCode = module.Load(args.Value(L"--plugin"));
    if (eCode != kExitOk) return eCode;
    if (pOnly != nullptr)
    {
        return RunOneCheck(module, clsid, *pOnly, lStrictness, uSeed);
    }

    std::vector<SServedClass> classes;
    // The result matters only without --clsid; a named class can be checked even when the library
    // cannot list any.
    const HRESULT hrEnum = ReadServedClasses(&classes);
    if (args.Has(L"--clsid"))
    {
        SServedClass entry;
        if (!FindServedClass(clsid, &entry))
        {
            entry.m_clsid = clsid;
            entry.m_lKind = ProbeKind(module, clsid);
            entry.m_name = L"(not in the library's enumeration)";
            if (entry.m_lKind < 0)
            {
                return Fail(kExitUnknownClass, L"'%ls' serves no class %ls",
                            args.Value(L"--plugin"), ClsidText(clsid).c_str());
            }
        }
        classes.assign(1, entry);
    }
    else if (hrEnum != S_OK)
    {
        return Fail(kExitBadArguments,
                    L"the DShowProxy.dll in use cannot list the plug-in's classes (0x%08lX); name "
                    L"one with --clsid",
                    static_cast<unsigned long>(hrEnum));
    }
    if (classes.empty())
    {
        return Fail(kExitNotAPlugIn, L"'%ls' hands no class to the library",
                    args.Value(L"--plugin"));
    }
    wchar_t szFull[MAX_PATH];
    // Children get the full path of the module actually loaded, so they do not repeat a search for
    // a bare name. If the path does not fit, the argument is used as given.
    const DWORD cchFull = GetModuleFileNameW(module.Handle(), szFull, MAX_PATH);
    const std::wstring plugIn =
        cchFull != 0 && cchFull < MAX_PATH ? szFull : args.Value(L"--plugin");
    PrintOut(L"validating %ls: %u classes, strictness %ld, seed %u\n", plugIn.c_str(),
             static_cast<unsigned>(classes.size()), lStrictness, uSeed);
    CCheckReport report;
    for (const SServedClass& served : classes)
    {
        PrintOut(L"class %ls \"%ls\" (%ls)\n", ClsidText(served.m_clsid).c_str(),
                 served.m_bNullName ? L"(null name)" : served.m_name.c_str(),
                 KindWord(served.m_lKind));
        // This also keeps the shift below within 0 to 5, as a negative shift count is undefined.
        if (served.m_lKind < 0 || served.m_lKind > kKindUnknownFilter)
        {
            report.Fail(L"class-name", L"the class is of no kind the library knows (%ld)",
                        served.m_lKind);
            continue;
        }
        bool bCreates = true;
        for (int i = 0; i < g_cChecks; ++i)
        {
            const SCheckInfo& check = g_Checks[i];
            // A property page, kind 4, gives the bit 0x10, which is in kPageKinds but not in
            // kFilterKinds (0x2F), so filter checks pass it over.
            if ((check.m_uKinds & (1u << served.m_lKind)) == 0) continue;
            if (pOnlyList != nullptr && !Listed(pOnlyList, check.m_pName)) continue;
            // Takes effect only for checks that follow create-release in the table, and not at all
            // when --only leaves that one out.
            if (!bCreates)
            {
                report.Warn(check.m_pName, L"skipped: no object of the class can be made");
                continue;
            }
            // RunCheckInChild returns nothing, so a rise in the failure count is how its result is
            // seen.
            const int cFailedBefore = report.Failed();
            RunCheckInChild(plugIn, served.m_clsid, check, lStrictness,
                            CheckSeed(uSeed, check.m_pName, served.m_clsid), lTimeout, &report);
            if (std::wcscmp(check.m_pName, L"create-release") == 0 &&
                report.Failed() != cFailedBefore)
            {
                bCreates = false;
            }
        }
    }
    PrintOut(L"%d passed, %d failed\n", report.Passed(), report.Failed());
    // Warnings, including those for skipped checks, do not change the exit code.
    return report.Failed() == 0 ? kExitOk : kExitFailure;
}
