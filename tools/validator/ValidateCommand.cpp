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

std::wstring ChildCommandLine(const std::wstring& plugIn, const CLSID& clsid,
                              const SCheckInfo& check, long lStrictness, unsigned uSeed)
{
    return Quoted(OwnPath()) + L" validate --plugin " + Quoted(plugIn) + L" --clsid " +
           ClsidText(clsid) + L" --check " + check.m_pName + L" --strictness " +
           std::to_wstring(lStrictness) + L" --seed " + std::to_wstring(uSeed);
}

// What a check's child process left: whether it ended within the limit, its exit code
// and its output.
struct SChildOutcome
{
    bool m_bFinished = false;
    DWORD m_dwExit = 0;
    std::wstring m_out;
    std::wstring m_err;
};

// Starts the child with its standard output and error in temporary files, waits up to
// lTimeoutSeconds (then ends it) and reads what it wrote. False, with the check failed in
// the report, when the child cannot be started.
bool RunChild(const std::wstring& command, const wchar_t* pCheck, long lTimeoutSeconds,
              SChildOutcome* pOutcome, CCheckReport* pReport)
{
    HANDLE hOut = TempFile();
    HANDLE hErr = TempFile();
    if (hOut == INVALID_HANDLE_VALUE || hErr == INVALID_HANDLE_VALUE)
    {
        pReport->Fail(pCheck, L"no temporary file for the check's output");
        if (hOut != INVALID_HANDLE_VALUE) CloseHandle(hOut);
        if (hErr != INVALID_HANDLE_VALUE) CloseHandle(hErr);
        return false;
    }
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = hOut;
    si.hStdError = hErr;
    PROCESS_INFORMATION pi = {};
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                        &pi))
    {
        pReport->Fail(pCheck, L"the check's process cannot start: %ls",
                      DescribeError(HRESULT_FROM_WIN32(GetLastError())));
        CloseHandle(hOut);
        CloseHandle(hErr);
        return false;
    }
    CloseHandle(pi.hThread);
    const DWORD dwWait =
        WaitForSingleObject(pi.hProcess, static_cast<DWORD>(lTimeoutSeconds) * 1000);
    pOutcome->m_bFinished = dwWait == WAIT_OBJECT_0;
    if (!pOutcome->m_bFinished)
    {
        TerminateProcess(pi.hProcess, kExitTimedOut);
        WaitForSingleObject(pi.hProcess, 5000);
        pOutcome->m_dwExit = kExitTimedOut;
    }
    else
    {
        GetExitCodeProcess(pi.hProcess, &pOutcome->m_dwExit);
    }
    CloseHandle(pi.hProcess);
    pOutcome->m_out = Widen(ReadAll(hOut));
    pOutcome->m_err = Widen(ReadAll(hErr));
    CloseHandle(hOut);
    CloseHandle(hErr);
    return true;
}

// Relays the child's "PASS|FAIL|WARN <check>: detail" lines into the report; returns the
// number of FAIL lines.
int RelayVerdicts(const std::wstring& out, const wchar_t* pCheck, CCheckReport* pReport)
{
    int cFailLines = 0;
    const std::wstring prefix = std::wstring(pCheck) + L": ";
    size_t iStart = 0;
    while (iStart < out.size())
    {
        size_t iEnd = out.find(L'\n', iStart);
        if (iEnd == std::wstring::npos) iEnd = out.size();
        std::wstring text = out.substr(iStart, iEnd - iStart);
        iStart = iEnd + 1;
        if (!text.empty() && text.back() == L'\r') text.pop_back();
        for (const wchar_t* pVerdict : {L"PASS ", L"FAIL ", L"WARN "})
        {
            if (text.compare(0, 5, pVerdict) != 0 || text.compare(5, prefix.size(), prefix) != 0)
            {
                continue;
            }
            const std::wstring detail = text.substr(5 + prefix.size());
            if (pVerdict[0] == L'P') pReport->Pass(pCheck, L"%ls", detail.c_str());
            if (pVerdict[0] == L'F')
            {
                pReport->Fail(pCheck, L"%ls", detail.c_str());
                ++cFailLines;
            }
            if (pVerdict[0] == L'W') pReport->Warn(pCheck, L"%ls", detail.c_str());
        }
    }
    return cFailLines;
}

// Fails the check for a hang, a crash, or an exit code its verdict lines do not explain.
void JudgeChildEnd(const SChildOutcome& outcome, int cFailLines, const wchar_t* pCheck,
                   long lTimeoutSeconds, CCheckReport* pReport)
{
    const DWORD dwExit = outcome.m_dwExit;
    if (!outcome.m_bFinished)
    {
        pReport->Fail(pCheck,
                      L"did not finish within %ld s: the plug-in hangs (the check's "
                      L"process was ended)",
                      lTimeoutSeconds);
    }
    else if (dwExit == kExitPlugInCrashed || dwExit == kExitPlugInThrew)
    {
        pReport->Fail(pCheck, L"the check's process ended with exit %lu: %ls",
                      static_cast<unsigned long>(dwExit), LastLine(outcome.m_err).c_str());
    }
    else if (dwExit != 0 && cFailLines == 0)
    {
        pReport->Fail(pCheck, L"the check's process ended with exit %lu%ls%ls",
                      static_cast<unsigned long>(dwExit), outcome.m_err.empty() ? L"" : L": ",
                      LastLine(outcome.m_err).c_str());
    }
}

// One check in a child process; its verdict lines are relayed into the report.
void RunCheckInChild(const std::wstring& plugIn, const CLSID& clsid, const SCheckInfo& check,
                     long lStrictness, unsigned uSeed, long lTimeoutSeconds, CCheckReport* pReport)
{
    const std::wstring command = ChildCommandLine(plugIn, clsid, check, lStrictness, uSeed);
    SChildOutcome outcome;
    if (!RunChild(command, check.m_pName, lTimeoutSeconds, &outcome, pReport)) return;
    const int cFailLines = RelayVerdicts(outcome.m_out, check.m_pName, pReport);
    JudgeChildEnd(outcome, cFailLines, check.m_pName, lTimeoutSeconds, pReport);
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

namespace
{
struct SValidateOptions
{
    long m_lStrictness = 5;
    long m_lTimeout = 120;
    GUID m_clsid = GUID_NULL;
    unsigned m_uSeed = 0;
    const SCheckInfo* m_pOnly = nullptr;   // --check: child mode
    const wchar_t* m_pOnlyList = nullptr;  // --only, or null for every check
};

// Every name in the comma-separated --only list must be a check.
EExitCode CheckOnlyList(const wchar_t* pOnlyList)
{
    std::wstring list = pOnlyList;
    size_t iStart = 0;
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
    return kExitOk;
}

EExitCode ParseValidateOptions(int argc, wchar_t** argv, int iFirst, CArguments* pArgs,
                               SValidateOptions* pOptions)
{
    EExitCode eCode = pArgs->Parse(argc, argv, iFirst, kOptions,
                                   static_cast<int>(sizeof(kOptions) / sizeof(kOptions[0])));
    long lSeed = -1;
    if (eCode == kExitOk) eCode = pArgs->GetInt(L"--strictness", 1, 10, &pOptions->m_lStrictness);
    if (eCode == kExitOk) eCode = pArgs->GetInt(L"--seed", 0, 0x7FFFFFFF, &lSeed);
    if (eCode == kExitOk) eCode = pArgs->GetInt(L"--timeout", 1, 3600, &pOptions->m_lTimeout);
    if (eCode == kExitOk) eCode = pArgs->GetGuid(L"--clsid", &pOptions->m_clsid);
    if (eCode != kExitOk) return eCode;
    if (pArgs->Has(L"--check"))
    {
        pOptions->m_pOnly = FindCheck(pArgs->Value(L"--check"));
        if (pOptions->m_pOnly == nullptr)
        {
            return Fail(kExitBadArguments, L"--check: no check '%ls' (see dsphost --help)",
                        pArgs->Value(L"--check"));
        }
        if (!pArgs->Has(L"--clsid"))
        {
            return Fail(kExitBadArguments, L"--check needs --clsid");
        }
    }
    pOptions->m_pOnlyList = pArgs->Value(L"--only");
    if (pOptions->m_pOnlyList != nullptr)
    {
        eCode = CheckOnlyList(pOptions->m_pOnlyList);
        if (eCode != kExitOk) return eCode;
    }
    pOptions->m_uSeed = lSeed >= 0 ? static_cast<unsigned>(lSeed)
                                   : static_cast<unsigned>(GetTickCount() & 0x7FFFFFFF);
    return kExitOk;
}

// The classes to validate: the one --clsid names (probed when the library's enumeration
// does not list it), else every class the DLL hands to the library.
EExitCode SelectClasses(const CArguments& args, CPlugInModule& module, const GUID& clsid,
                        std::vector<SServedClass>* pClasses)
{
    const HRESULT hrEnum = ReadServedClasses(pClasses);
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
        pClasses->assign(1, entry);
    }
    else if (hrEnum != S_OK)
    {
        return Fail(kExitBadArguments,
                    L"the DShowProxy.dll in use cannot list the plug-in's classes (0x%08lX); name "
                    L"one with --clsid",
                    static_cast<unsigned long>(hrEnum));
    }
    if (pClasses->empty())
    {
        return Fail(kExitNotAPlugIn, L"'%ls' hands no class to the library",
                    args.Value(L"--plugin"));
    }
    return kExitOk;
}

// The loaded DLL's full path, which the children load; the given path when unknown.
std::wstring LoadedPath(CPlugInModule& module, const wchar_t* pGiven)
{
    wchar_t szFull[MAX_PATH];
    const DWORD cchFull = GetModuleFileNameW(module.Handle(), szFull, MAX_PATH);
    return cchFull != 0 && cchFull < MAX_PATH ? szFull : pGiven;
}

// Every check that applies to the class's kind, each in a child; once create-release
// fails, the rest are skipped with a warning.
void ValidateClass(const std::wstring& plugIn, const SServedClass& served,
                   const SValidateOptions& options, CCheckReport* pReport)
{
    PrintOut(L"class %ls \"%ls\" (%ls)\n", ClsidText(served.m_clsid).c_str(),
             served.m_bNullName ? L"(null name)" : served.m_name.c_str(), KindWord(served.m_lKind));
    if (served.m_lKind < 0 || served.m_lKind > kKindUnknownFilter)
    {
        pReport->Fail(L"class-name", L"the class is of no kind the library knows (%ld)",
                      served.m_lKind);
        return;
    }
    bool bCreates = true;
    for (int i = 0; i < g_cChecks; ++i)
    {
        const SCheckInfo& check = g_Checks[i];
        if ((check.m_uKinds & (1u << served.m_lKind)) == 0) continue;
        if (options.m_pOnlyList != nullptr && !Listed(options.m_pOnlyList, check.m_pName)) continue;
        if (!bCreates)
        {
            pReport->Warn(check.m_pName, L"skipped: no object of the class can be made");
            continue;
        }
        const int cFailedBefore = pReport->Failed();
        RunCheckInChild(plugIn, served.m_clsid, check, options.m_lStrictness,
                        CheckSeed(options.m_uSeed, check.m_pName, served.m_clsid),
                        options.m_lTimeout, pReport);
        if (std::wcscmp(check.m_pName, L"create-release") == 0 &&
            pReport->Failed() != cFailedBefore)
        {
            bCreates = false;
        }
    }
}
}  // namespace

EExitCode RunValidateCommand(int argc, wchar_t** argv, int iFirst)
{
    CArguments args;
    SValidateOptions options;
    EExitCode eCode = ParseValidateOptions(argc, argv, iFirst, &args, &options);
    if (eCode != kExitOk) return eCode;

    CPlugInModule module;
    eCode = module.Load(args.Value(L"--plugin"));
    if (eCode != kExitOk) return eCode;
    if (options.m_pOnly != nullptr)
    {
        return RunOneCheck(module, options.m_clsid, *options.m_pOnly, options.m_lStrictness,
                           options.m_uSeed);
    }
    std::vector<SServedClass> classes;
    eCode = SelectClasses(args, module, options.m_clsid, &classes);
    if (eCode != kExitOk) return eCode;
    const std::wstring plugIn = LoadedPath(module, args.Value(L"--plugin"));
    PrintOut(L"validating %ls: %ls, strictness %ld, seed %u\n", plugIn.c_str(),
             CountText(static_cast<unsigned long>(classes.size()), L"class", L"classes").c_str(),
             options.m_lStrictness, options.m_uSeed);
    CCheckReport report;
    for (const SServedClass& served : classes)
    {
        ValidateClass(plugIn, served, options, &report);
    }
    PrintOut(L"%d passed, %d failed\n", report.Passed(), report.Failed());
    return report.Failed() == 0 ? kExitOk : kExitFailure;
}
