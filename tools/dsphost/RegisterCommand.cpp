// dsphost register / unregister: a plug-in DLL registered through the library's
// RegisterAX, or unregistered through its own DllUnregisterServer, and then every key
// the library promises read back (the mapper's entry looked up class by class): a key
// that is missing (or left behind) is a failure.
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "ActiveMovieManager.h"
#include "Arguments.h"
#include "ComScope.h"
#include "Console.h"
#include "FilterMapperView.h"
#include "HostKeys.h"
#include "PlugInClasses.h"
#include "PlugInModule.h"
#include "RegistryCommands.h"

namespace
{
// Registers or unregisters one plug-in DLL, then judges the outcome by what the registry holds and
// not by the DLL's answer alone. Both commands parse the DLL's name, start COM, load the DLL and
// read its class list, then make the registration call and compare that list with the class keys,
// host keys and filter-mapper entries found afterwards. The list is the yardstick for the check,
// so it is read before the call. Unregistration also takes a snapshot first, since afterwards a
// class just removed and one that was not there look alike.
const SOptionSpec kRegisterOptions[] = {
    {L"--plugin", true, false},
};

// RegisterAX is called with the compiler's default convention, DllUnregisterServer with the COM
// one. GetProcAddress carries no type information, so only these declarations make the calls match
// the exports.
typedef int (*PFNRegisterAX)(const char* pszPath);
typedef HRESULT(STDAPICALLTYPE* PFNDllUnregisterServer)();

// The DLL named first (as "register DLL") or with --plugin, as given: CPlugInModule::Load
// finds it, a bare name in dsphost's own folder too.
EExitCode ParsePlugInPath(int argc, wchar_t** argv, int iFirst, CArguments* pArgs,
                          const wchar_t* pCommand, std::wstring* pPath)
{
    // A first argument without a leading "--" is the DLL's name. Option parsing then starts one
    // place later, so that the name is not taken for an option.
    const bool bPositional = iFirst < argc && std::wcsncmp(argv[iFirst], L"--", 2) != 0;
    EExitCode eCode = pArgs->Parse(argc, argv, bPositional ? iFirst + 1 : iFirst, kRegisterOptions,
                                   sizeof(kRegisterOptions) / sizeof(kRegisterOptions[0]));
    if (eCode != kExitOk) return eCode;
    // Equal flags mean that both forms were used or neither was: "register a.dll --plugin b.dll"
    // gives true and true, a bare "register" false and false. Just one source of the name gets
    // past this test.
    if (bPositional == pArgs->Has(L"--plugin"))
    {
        return Fail(kExitBadArguments, L"%ls: name one plug-in DLL (dsphost %ls PLUGIN.dll)",
                    pCommand, pCommand);
    }
    *pPath = bPositional ? argv[iFirst] : pArgs->Value(L"--plugin");
    return kExitOk;
}

FARPROC PlugInExport(const std::wstring& path, const char* pName)
{
    // GetModuleHandleW finds only a module already loaded in the process and adds no reference.
    // The path must therefore be the full one LoadPlugIn stored, and the result is good only while
    // the DLL stays loaded.
    HMODULE hModule = GetModuleHandleW(path.c_str());
    return hModule == nullptr ? nullptr : GetProcAddress(hModule, pName);
}

// The path in the ANSI code page RegisterAX takes; false when some character has no
// exact counterpart there.
bool AnsiPath(const std::wstring& path, std::string* pAnsi)
{
    // The API sets this flag when it has to put the default character in place of one the code
    // page lacks. Such a path would name another file, so it counts as a failure.
    BOOL bDefaulted = FALSE;
    // The first call only measures. The length -1 makes it include the terminating null, so
    // "C:\a.dll" with its 8 characters gives 9 in a single-byte code page. WC_NO_BEST_FIT_CHARS
    // keeps a similar-looking character from being substituted silently.
    int cb = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), -1, nullptr, 0,
                                 nullptr, &bDefaulted);
    if (cb <= 0 || bDefaulted) return false;
    std::string ansi(static_cast<size_t>(cb), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), -1, &ansi[0], cb, nullptr,
                        &bDefaulted);
    // Drops the terminating null the conversion wrote into the string, 9 back to 8 in the example
    // above, since std::string keeps its own.
    ansi.resize(static_cast<size_t>(cb - 1));
    *pAnsi = ansi;
    return !bDefaulted;
}

const wchar_t* HostKeyOf(const SPlugInClass& c)
{
    // Synth classes have a host key of their own; every other kind shares the plug-in key. Callers
    // ask this for filter kinds only, as page classes are not expected to have a host key.
    return c.m_lKind == FK_SYNTH ? g_szSynthHostKey : g_szPlugInHostKey;
}

std::vector<CLSID> FilterClasses(const std::vector<SPlugInClass>& classes)
{
    std::vector<CLSID> filters;
    for (const SPlugInClass& c : classes)
    {
        // Page classes are left out because the mapper is asked about filters only. The result can
        // be empty even when the DLL has classes.
        if (IsFilterKind(c.m_lKind)) filters.push_back(c.m_clsid);
    }
    return filters;
}

const SMapperFilter* FindMapperEntry(const std::vector<SMapperFilter>& entries, REFCLSID clsid)
{
    for (const SMapperFilter& e : entries)
    {
        // The pointer returned points into the caller's vector, so it must not be kept past a
        // change to that vector. Null means that the mapper lookup found no entry for the class.
        if (IsEqualCLSID(e.m_clsid, clsid)) return &e;
    }
    return nullptr;
}

// Reads back what registration must have written for each class; prints one line per
// class and returns the number of classes with something missing.
int CheckRegistered(const std::wstring& path, const std::vector<SPlugInClass>& classes,
                    const std::vector<SMapperFilter>& mapper)
{
    int cFaults = 0;
    for (const SPlugInClass& c : classes)
    {
        // Collects every complaint about one class. Each piece starts with a space and ends with a
        // semicolon, which is why the FAILED format below has no space before its last %ls.
        std::wstring problems;
        const SClassKey key = ReadClassKey(c.m_clsid);
        // The class key's tests form a chain, so only the first fault is named: without the key,
        // its server path and threading model mean nothing. The host key and mapper tests below
        // are independent and can add to it.
        if (!key.m_bExists)
            problems += L" no CLSID key;";
        else if (!SamePath(key.m_server, path))
            problems += L" InprocServer32 names '" + key.m_server + L"';";
        else if (key.m_threading != L"Both")
            problems += L" ThreadingModel is not Both;";
        std::wstring where = L"class key";
        if (IsFilterKind(c.m_lKind))
        {
            SHostEntry entry;
            if (!ReadHostEntry(HostKeyOf(c), c.m_clsid, &entry))
                problems += std::wstring(L" no ") + HostKeyOf(c) + L" key;";
            const SMapperFilter* pEntry = FindMapperEntry(mapper, c.m_clsid);
            if (pEntry == nullptr) problems += L" the filter mapper does not list it;";
            where += std::wstring(L", ") + HostKeyOf(c) + L" key, filter mapper";
            // Merit and pin count are printed only when the entry carries decoded data. An entry
            // without it still counts as registered.
            if (pEntry != nullptr && pEntry->m_bHasData)
                where +=
                    L" (" + MeritText(pEntry->m_dwMerit) + L", " +
                    CountText(static_cast<unsigned long>(pEntry->m_pins.size()), L"pin", L"pins") +
                    L")";
        }
        if (problems.empty())
        {
            PrintOut(L"registered %ls %ls (%ls): %ls\n", GuidText(c.m_clsid).c_str(),
                     c.m_name.c_str(), KindName(c.m_lKind), where.c_str());
        }
        else
        {
            // Counts classes, not problems: a class lacking both its host key and its mapper entry
            // adds 1.
            ++cFaults;
            PrintOut(L"FAILED %ls %ls (%ls):%ls\n", GuidText(c.m_clsid).c_str(), c.m_name.c_str(),
                     KindName(c.m_lKind), problems.c_str());
        }
    }
    return cFaults;
}

// Whether the registry holds anything of the class: its class key, a host key or the
// mapper's entry.
bool IsRegistered(const SPlugInClass& c, const std::vector<SMapperFilter>& mapper)
{
    SHostEntry entry;
    // One trace is enough, and both host keys are tried whatever the class's kind. The tests stop
    // at the first hit.
    return ReadClassKey(c.m_clsid).m_bExists ||
           ReadHostEntry(g_szPlugInHostKey, c.m_clsid, &entry) ||
           ReadHostEntry(g_szSynthHostKey, c.m_clsid, &entry) ||
           FindMapperEntry(mapper, c.m_clsid) != nullptr;
}

// Which of the classes the registry holds anything of, in their order.
std::vector<bool> RegisteredClasses(const std::vector<SPlugInClass>& classes,
                                    const std::vector<SMapperFilter>& mapper)
{
    // Runs parallel to the class list: element i belongs to classes[i]. CheckUnregistered and the
    // final test of RunUnregisterCommand index it that way.
    std::vector<bool> registered;
    for (const SPlugInClass& c : classes) registered.push_back(IsRegistered(c, mapper));
    return registered;
}

// Reads back what unregistration must have removed; page classes keep their keys.
// bWasRegistered holds, per class, whether anything of it was there before.
int CheckUnregistered(const std::vector<SPlugInClass>& classes,
                      const std::vector<bool>& bWasRegistered,
                      const std::vector<SMapperFilter>& mapper)
{
    int cFaults = 0;
    for (size_t i = 0; i < classes.size(); ++i)
    {
        const SPlugInClass& c = classes[i];
        // A page class is reported and skipped before any key is read, so its remaining class key
        // is not counted as a fault.
        if (!IsFilterKind(c.m_lKind))
        {
            PrintOut(L"kept %ls %ls (%ls): page classes keep their class key\n",
                     GuidText(c.m_clsid).c_str(), c.m_name.c_str(), KindName(c.m_lKind));
            continue;
        }
        std::wstring problems;
        SHostEntry entry;
        if (ReadClassKey(c.m_clsid).m_bExists) problems += L" its CLSID key is still there;";
        if (ReadHostEntry(HostKeyOf(c), c.m_clsid, &entry))
            problems += std::wstring(L" its ") + HostKeyOf(c) + L" key is still there;";
        if (FindMapperEntry(mapper, c.m_clsid) != nullptr)
            problems += L" the filter mapper still lists it;";
        if (problems.empty())
        {
            // Both formats take the same three arguments. The snapshot chooses between them,
            // because the registry looks the same by now in either case.
            PrintOut(bWasRegistered[i] ? L"unregistered %ls %ls (%ls)\n"
                                       : L"not registered %ls %ls (%ls): nothing to remove\n",
                     GuidText(c.m_clsid).c_str(), c.m_name.c_str(), KindName(c.m_lKind));
        }
        else
        {
            ++cFaults;
            PrintOut(L"FAILED %ls %ls (%ls):%ls\n", GuidText(c.m_clsid).c_str(), c.m_name.c_str(),
                     KindName(c.m_lKind), problems.c_str());
        }
    }
    return cFaults;
}

// Loads the DLL named as given and reads its classes; the common first half of both
// commands. *pPath becomes the full path of the DLL loaded.
EExitCode LoadPlugIn(std::wstring* pPath, CPlugInModule* pModule,
                     std::vector<SPlugInClass>* pClasses)
{
    // The path is replaced only after a successful load, and the classes are read by that full
    // path, so later lookups and comparisons use the same name. The module object belongs to the
    // caller and lives on after this returns.
    EExitCode eCode = pModule->Load(pPath->c_str());
    if (eCode != kExitOk) return eCode;
    *pPath = pModule->Path();
    return ReadPlugInClasses(pPath->c_str(), pClasses);
}
}  // namespace

void PrintRegisterUsage()
{
    // The two %d take their values from the exit code enum in the order of the arguments below, so
    // the text follows the enum. The casts give the variadic call a plain int.
    PrintOut(
        L"  dsphost register PLUGIN.dll\n"
        L"  dsphost unregister PLUGIN.dll\n"
        L"      Registers the plug-in through the library's RegisterAX (which calls the\n"
        L"      DLL's DllRegisterServer), or unregisters it through its DllUnregisterServer;\n"
        L"      then reads back every class's CLSID key, host key and filter-mapper entry\n"
        L"      and prints one line per class. A key missing after register, or left after\n"
        L"      unregister, fails with exit %d. Page classes keep their keys on unregister.\n"
        L"      Unregistering a DLL none of whose filter classes was registered exits %d.\n"
        L"      A bare file name is looked for in the current folder, then in dsphost's.\n",
        static_cast<int>(kExitRegistrationFailed), static_cast<int>(kExitNotRegistered));
}

EExitCode RunRegisterCommand(int argc, wchar_t** argv, int iFirst)
{
    CArguments args;
    std::wstring path;
    EExitCode eCode = ParsePlugInPath(argc, argv, iFirst, &args, L"register", &path);
    if (eCode != kExitOk) return eCode;
    // Declared before the module so that it is destroyed after it: the module's cleanup still runs
    // inside the COM scope.
    CComScope com;
    if (FAILED(com.Result()))
    {
        return Fail(kExitFailure, L"COM cannot be initialised: %ls", DescribeError(com.Result()));
    }
    CPlugInModule module;
    std::vector<SPlugInClass> classes;
    eCode = LoadPlugIn(&path, &module, &classes);
    if (eCode != kExitOk) return eCode;
    // Checked here so that a DLL without the export gets its own message and exit code, before
    // anything is written to the registry.
    if (PlugInExport(path, "DllRegisterServer") == nullptr)
    {
        return Fail(kExitNotAPlugIn, L"'%ls' exports no DllRegisterServer", path.c_str());
    }
    PFNRegisterAX pfnRegisterAX = reinterpret_cast<PFNRegisterAX>(
        reinterpret_cast<void*>(GetProcAddress(FindLibraryModule(), "RegisterAX")));
    if (pfnRegisterAX == nullptr)
    {
        return Fail(kExitNotAPlugIn, L"the DShowProxy.dll '%ls' links to has no RegisterAX",
                    path.c_str());
    }
    std::string ansiPath;
    // Must come before the RegisterAX call, so that a path it cannot take is refused while the
    // registry is still untouched.
    if (!AnsiPath(path, &ansiPath))
    {
        return Fail(kExitBadArguments,
                    L"'%ls': RegisterAX takes paths in the ANSI code page, and this one does not "
                    L"fit it; move the DLL to a plainer path",
                    path.c_str());
    }
    // Only a notice. The command goes on to call RegisterAX, and with an empty list
    // CheckRegistered finds no faults, so the result then rests on RegisterAX's return value.
    if (classes.empty())
    {
        PrintOut(L"%ls adds no classes: nothing to register\n", path.c_str());
    }
    // RegisterAX loads the DLL again (the same module), calls its DllRegisterServer,
    // unloads it and empties the library's registry; the classes were read before.
    const int nRegistered = pfnRegisterAX(ansiPath.c_str());
    std::vector<CLSID> filters = FilterClasses(classes);
    std::vector<SMapperFilter> mapper;
    HRESULT hr = LookUpMapperFilters(filters.data(), filters.size(), &mapper);
    if (FAILED(hr))
    {
        return Fail(kExitFailure, L"the filter mapper cannot be read: %ls", DescribeError(hr));
    }
    // Runs before RegisterAX's result is judged, so the line per class is printed even for a
    // failed registration and shows how far it got.
    const int cFaults = CheckRegistered(path, classes, mapper);
    // Any count but 1 is a failure, since one DLL was passed. It is tested before the missing keys
    // because it is the likelier cause of them.
    if (nRegistered != 1)
    {
        return Fail(kExitRegistrationFailed,
                    L"registering '%ls' failed: its DllRegisterServer is missing or returned a "
                    L"failure (RegisterAX returned %d)",
                    path.c_str(), nRegistered);
    }
    if (cFaults != 0)
    {
        return Fail(
            kExitRegistrationFailed, L"registering '%ls' reported success, but %d of %ls lack keys",
            path.c_str(), cFaults,
            CountText(static_cast<unsigned long>(classes.size()), L"class", L"classes").c_str());
    }
    PrintOut(L"%ls of %ls registered\n",
             CountText(static_cast<unsigned long>(classes.size()), L"class", L"classes").c_str(),
             path.c_str());
    return kExitOk;
}

EExitCode RunUnregisterCommand(int argc, wchar_t** argv, int iFirst)
{
    CArguments args;
    std::wstring path;
    EExitCode eCode = ParsePlugInPath(argc, argv, iFirst, &args, L"unregister", &path);
    if (eCode != kExitOk) return eCode;
    CComScope com;
    if (FAILED(com.Result()))
    {
        return Fail(kExitFailure, L"COM cannot be initialised: %ls", DescribeError(com.Result()));
    }
    CPlugInModule module;
    std::vector<SPlugInClass> classes;
    eCode = LoadPlugIn(&path, &module, &classes);
    if (eCode != kExitOk) return eCode;
    PFNDllUnregisterServer pfnUnregister = reinterpret_cast<PFNDllUnregisterServer>(
        reinterpret_cast<void*>(PlugInExport(path, "DllUnregisterServer")));
    if (pfnUnregister == nullptr)
    {
        return Fail(kExitNotAPlugIn, L"'%ls' exports no DllUnregisterServer", path.c_str());
    }
    const std::vector<CLSID> filters = FilterClasses(classes);
    std::vector<SMapperFilter> mapper;
    // A failure here does not stop the command. It is kept in hrMapper and reported after the
    // unregistration has been tried.
    HRESULT hrMapper = LookUpMapperFilters(filters.data(), filters.size(), &mapper);
    // Must be taken before pfnUnregister, which removes the very keys it looks for.
    const std::vector<bool> bWasRegistered = RegisteredClasses(classes, mapper);
    // Called whatever was found: it may remove what the checks here do not read.
    const HRESULT hr = pfnUnregister();
    // Looks the classes up again for the state after the call, but only if the first lookup
    // worked; otherwise the first error is the one kept.
    if (SUCCEEDED(hrMapper))
        hrMapper = LookUpMapperFilters(filters.data(), filters.size(), &mapper);
    // By now DllUnregisterServer has run, so this exit does not mean that the registry is
    // unchanged.
    if (FAILED(hrMapper))
    {
        return Fail(kExitFailure, L"the filter mapper cannot be read: %ls",
                    DescribeError(hrMapper));
    }
    const int cFaults = CheckUnregistered(classes, bWasRegistered, mapper);
    // The DLL's own failure takes precedence over leftover keys, which CheckUnregistered has
    // already printed class by class.
    if (FAILED(hr))
    {
        return Fail(kExitRegistrationFailed, L"DllUnregisterServer of '%ls' failed: %ls",
                    path.c_str(), DescribeError(hr));
    }
    if (cFaults != 0)
    {
        return Fail(kExitRegistrationFailed,
                    L"unregistering '%ls' reported success, but %ls still registered", path.c_str(),
                    CountText(cFaults, L"class is", L"classes are").c_str());
    }
    bool bAnyFilterWasRegistered = false;
    for (size_t i = 0; i < classes.size(); ++i)
    {
        // Page classes do not count: they keep their keys after unregistering, so a second run
        // would otherwise look as if it had removed something.
        if (IsFilterKind(classes[i].m_lKind) && bWasRegistered[i]) bAnyFilterWasRegistered = true;
    }
    // One filter class found beforehand is enough for success. With two filter classes and no
    // trace of either, the command ends with kExitNotRegistered. A DLL without filter classes
    // skips this test and succeeds.
    if (!filters.empty() && !bAnyFilterWasRegistered)
    {
        return Fail(kExitNotRegistered,
                    L"'%ls' was not registered: no class key, host key or filter-mapper entry of "
                    L"its %ls was there, so nothing was unregistered",
                    path.c_str(),
                    CountText(static_cast<unsigned long>(filters.size()), L"filter class",
                              L"filter classes")
                        .c_str());
    }
    PrintOut(L"%ls unregistered\n", path.c_str());
    return kExitOk;
}
