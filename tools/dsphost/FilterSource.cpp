// Finding a filter's class by identifier or name, and making it from a DLL or through COM.
#include "FilterSource.h"

#include <objbase.h>

#include <cwchar>
#include <string>
#include <vector>

#include "Console.h"
#include "HostKeys.h"
#include "PlugInClasses.h"
#include "PlugInModule.h"

namespace
{
// Registration stores a name cut to this many characters as the class key's name.
const size_t kStoredNameChars = 127;

// Both names are cut to 127 characters and compared without regard to case, so the full name from
// a DLL and its shortened registered form match the same option text. A 130-character name typed
// in full still finds its 127-character entry; in turn, names that differ only after character 127
// count as equal. pWanted must not be null.
bool SameName(const std::wstring& stored, const wchar_t* pWanted)
{
    const std::wstring wanted = std::wstring(pWanted).substr(0, kStoredNameChars);
    return _wcsicmp(stored.substr(0, kStoredNameChars).c_str(), wanted.c_str()) == 0;
}

// The DLL's filter classes, one indented line each, for the messages that name a class
// it does not serve; the first kMaxListed of them, and how many more there are.
std::wstring FilterClassLines(const std::vector<SPlugInClass>& classes)
{
    const unsigned long kMaxListed = 12;
    std::wstring lines;
    unsigned long cFilters = 0;
    for (const SPlugInClass& c : classes)
    {
        // The order of the two tests matters: classes that are not filters are skipped before the
        // count goes up, and counting goes on past the limit. With 15 filters, 12 get a line and
        // cFilters ends at 15, which gives "and 3 more" below.
        if (!IsFilterKind(c.m_lKind) || ++cFilters > kMaxListed) continue;
        lines += L"\n    " + GuidText(c.m_clsid) + L" " + KindName(c.m_lKind) + L" \"" +
                 c.m_name.substr(0, kStoredNameChars) + L"\"";
    }
    if (cFilters > kMaxListed)
    {
        lines += L"\n    and " + std::to_wstring(cFilters - kMaxListed) +
                 L" more (dsphost list --plugin)";
    }
    return lines;
}

// The message for a class or name the DLL does not serve, with what it does serve.
EExitCode FailNotServed(const wchar_t* pPlugIn, const std::wstring& what,
                        const std::vector<SPlugInClass>& classes)
{
    const std::wstring lines = FilterClassLines(classes);
    // Empty text means that no class passed IsFilterKind, even if the DLL has classes of other
    // kinds.
    if (lines.empty())
    {
        return Fail(kExitUnknownClass, L"'%ls' serves no %ls, and no filter class at all", pPlugIn,
                    what.c_str());
    }
    return Fail(kExitUnknownClass, L"'%ls' serves no %ls; its filter classes are:%ls", pPlugIn,
                what.c_str(), lines.c_str());
}

// The first filter class with a matching name wins, in the order ReadPlugInClasses gives;
// duplicates are not reported, unlike in FindRegisteredClassByName. *pClsid is written only on a
// match. A class list that cannot be read is an error here, as the name cannot be turned into an
// identifier without it.
EExitCode FindDllClassByName(const wchar_t* pPlugIn, const wchar_t* pName, CLSID* pClsid)
{
    std::vector<SPlugInClass> classes;
    EExitCode eCode = ReadPlugInClasses(pPlugIn, &classes);
    if (eCode != kExitOk) return eCode;
    for (const SPlugInClass& c : classes)
    {
        if (IsFilterKind(c.m_lKind) && SameName(c.m_name, pName))
        {
            *pClsid = c.m_clsid;
            return kExitOk;
        }
    }
    // Cut to the compared length, so the message shows the text that was really searched for.
    const std::wstring name = std::wstring(pName).substr(0, kStoredNameChars);
    return FailNotServed(pPlugIn, L"filter named '" + name + L"'", classes);
}
}  // namespace

EExitCode CheckPlugInServesFilter(const wchar_t* pPlugIn, REFCLSID clsid)
{
    std::vector<SPlugInClass> classes;
    if (ReadPlugInClasses(pPlugIn, &classes) != kExitOk) return kExitOk;
    for (const SPlugInClass& c : classes)
    {
        // The first entry with this identifier settles the result either way; only a list without
        // it reaches the message after the loop.
        if (!IsEqualCLSID(c.m_clsid, clsid)) continue;
        if (IsFilterKind(c.m_lKind)) return kExitOk;
        return Fail(kExitUnknownClass, L"class %ls of '%ls' is a %ls, not a filter",
                    GuidText(clsid).c_str(), pPlugIn, KindName(c.m_lKind));
    }
    return FailNotServed(pPlugIn, L"class " + GuidText(clsid), classes);
}

namespace
{
EExitCode FindRegisteredClassByName(const wchar_t* pName, CLSID* pClsid)
{
    std::vector<CLSID> found;
    for (const SHostEntry& entry : ReadHostEntries())
    {
        // The search goes on after a match, because the number of matches decides between success
        // and the two errors below.
        if (SameName(ReadClassKey(entry.m_clsid).m_name, pName)) found.push_back(entry.m_clsid);
    }
    if (found.empty())
    {
        return Fail(kExitNotRegistered, L"no registered plug-in is named '%ls' (see dsphost list)",
                    pName);
    }
    if (found.size() > 1)
    {
        return Fail(kExitBadArguments,
                    L"%u registered plug-ins are named '%ls' (%ls, ...); choose one with --clsid",
                    static_cast<unsigned>(found.size()), pName, GuidText(found[0]).c_str());
    }
    *pClsid = found[0];
    return kExitOk;
}

// Turns a COM failure into an exit code by testing from the specific cause to the general one, so
// the order of the tests matters. ERROR_MOD_NOT_FOUND, for example, first gets the message that
// names the missing import, and falls to the plain "cannot be loaded" one only when no import was
// identified. On success the caller owns the reference in *ppFilter.
EExitCode CreateRegisteredFilter(REFCLSID clsid, IBaseFilter** ppFilter)
{
    const std::wstring text = GuidText(clsid);
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void**>(ppFilter));
    // A success code with a null pointer is treated as a failure too; it matches none of the
    // specific tests and is described as E_POINTER at the end.
    if (SUCCEEDED(hr) && *ppFilter != nullptr) return kExitOk;
    *ppFilter = nullptr;
    if (hr == REGDB_E_CLASSNOTREG || hr == CLASS_E_CLASSNOTAVAILABLE)
    {
        return Fail(kExitNotRegistered,
                    L"class %ls is not registered (dsphost register PLUGIN.dll, or give --plugin)",
                    text.c_str());
    }
    // COM loads the registered DLL from its own folder; when a DLL it imports is not
    // there, the platform answers "access denied" or "module not found".
    const std::wstring server = ReadClassKey(clsid).m_server;
    // Without a server path there is nothing to inspect, so missing stays empty. E_ACCESSDENIED
    // then matches no later test and ends as kExitFailure.
    if (hr == E_ACCESSDENIED || hr == HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND))
    {
        const std::wstring missing = server.empty() ? std::wstring() : MissingImport(server);
        if (!missing.empty())
        {
            return Fail(kExitDllNotLoadable,
                        L"class %ls cannot be made through COM (%ls): its DLL %ls needs %ls, "
                        L"which is neither beside it nor on the DLL search path. Copy %ls into "
                        L"the plug-in's folder (dshowproxy_add_plugin puts DShowProxy.dll there "
                        L"at every build)",
                        text.c_str(), DescribeError(hr), server.c_str(), missing.c_str(),
                        missing.c_str());
        }
    }
    if (hr == HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) ||
        hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
        hr == HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT) || hr == CO_E_DLLNOTFOUND ||
        hr == CO_E_ERRORINDLL)
    {
        return Fail(kExitDllNotLoadable, L"the DLL registered for %ls (%ls) cannot be loaded: %ls",
                    text.c_str(), server.c_str(), DescribeError(hr, server.c_str()));
    }
    // The object was made but does not offer IBaseFilter, so the class exists and is of another
    // kind.
    if (hr == E_NOINTERFACE)
    {
        return Fail(kExitUnknownClass, L"class %ls is registered, but makes no filter (a page?)",
                    text.c_str());
    }
    return Fail(kExitFailure, L"no filter of class %ls can be made through COM: %ls", text.c_str(),
                DescribeError(FAILED(hr) ? hr : E_POINTER));
}
}  // namespace

// Each step runs only while eCode is still kExitOk, so the first failure is the one returned.
// *ppFilter is null from the start and *pClsid is written only on success. With --plugin the
// filter's code lies in the DLL held by *pModule, which has to stay loaded as long as the filter
// is in use.
EExitCode CreateFilterFromOptions(const CArguments& args, CPlugInModule* pModule,
                                  IBaseFilter** ppFilter, CLSID* pClsid)
{
    *ppFilter = nullptr;
    if (!args.Has(L"--clsid") && !args.Has(L"--name"))
    {
        return Fail(kExitBadArguments, L"option --clsid is required (or --name)");
    }
    if (args.Has(L"--clsid") && args.Has(L"--name"))
    {
        return Fail(kExitBadArguments, L"give the filter's class with --clsid or --name, not both");
    }
    CLSID clsid = {};
    // With --name alone this option is absent; the call has to return kExitOk for that too, or the
    // name lookups below would not be reached.
    EExitCode eCode = args.GetGuid(L"--clsid", &clsid);
    if (eCode != kExitOk) return eCode;
    const wchar_t* pPlugIn = args.Value(L"--plugin");
    if (pPlugIn != nullptr)
    {
        eCode = pModule->Load(pPlugIn);
        if (eCode == kExitOk && args.Has(L"--name"))
        {
            eCode = FindDllClassByName(pPlugIn, args.Value(L"--name"), &clsid);
        }
        // Runs before the filter is made, so that a page or an unserved class gets a message
        // naming the cause instead of a bare creation error. A class found by name passes through
        // it as well.
        if (eCode == kExitOk) eCode = CheckPlugInServesFilter(pPlugIn, clsid);
        if (eCode == kExitOk) eCode = pModule->CreateFilter(clsid, ppFilter);
    }
    else
    {
        // eCode is still kExitOk from reading --clsid when no name is given, so creation goes
        // straight ahead with that identifier.
        if (args.Has(L"--name")) eCode = FindRegisteredClassByName(args.Value(L"--name"), &clsid);
        if (eCode == kExitOk) eCode = CreateRegisteredFilter(clsid, ppFilter);
    }
    if (eCode == kExitOk) *pClsid = clsid;
    return eCode;
}
