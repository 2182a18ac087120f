// dsphost list: the registered plug-ins as a host finds them (host keys with their
// description and help data, the class key, and the filter mapper's entry with merit,
// pins and media types); with --plugin, one DLL's classes and kinds, registering nothing.
#include <windows.h>

#include <string>
#include <vector>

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
// Lists plug-ins from one of two sources, chosen by RunListCommand from the presence of --plugin.
// Without it, ListRegistered gathers the host entries, looks all their classes up in the filter
// mapper in one call, and joins both with each class key by class identifier. With it, ListPlugIn
// loads the named DLL and prints the classes read from it, leaving the registry listing aside.
// Both print as they go and return an exit code.
const SOptionSpec kListOptions[] = {
    {L"--plugin", true, false},
};

std::wstring PinFlagsText(DWORD dwFlags)
{
    // There is no flag for input, so a pin without the output flag is one. Output and zero
    // together give "output, zero allowed"; no flags at all give "input".
    std::wstring text = (dwFlags & REG_PINFLAG_B_OUTPUT) ? L"output" : L"input";
    if (dwFlags & REG_PINFLAG_B_RENDERER) text += L", rendered";
    if (dwFlags & REG_PINFLAG_B_ZERO) text += L", zero allowed";
    if (dwFlags & REG_PINFLAG_B_MANY) text += L", many";
    return text;
}

void PrintMapperEntry(const SMapperFilter* pEntry)
{
    // Three cases: null when the mapper has no entry for the class, an entry with only its name
    // when its data could not be read, and a full entry with merit and pins.
    if (pEntry == nullptr)
    {
        PrintOut(L"    filter mapper: no entry\n");
        return;
    }
    if (!pEntry->m_bHasData)
    {
        PrintOut(L"    filter mapper: \"%ls\" (its filter data cannot be read)\n",
                 pEntry->m_name.c_str());
        return;
    }
    PrintOut(L"    filter mapper: \"%ls\", merit %ls, %ls\n", pEntry->m_name.c_str(),
             MeritText(pEntry->m_dwMerit).c_str(),
             CountText(static_cast<unsigned long>(pEntry->m_pins.size()), L"pin", L"pins").c_str());
    for (size_t i = 0; i < pEntry->m_pins.size(); ++i)
    {
        const SMapperPin& pin = pEntry->m_pins[i];
        std::wstring types;
        for (const SMapperPinType& t : pin.m_types)
        {
            // The separator goes before each type but the first, so two types read "a, b" and a
            // pin without types leaves the text empty for the fallback below.
            if (!types.empty()) types += L", ";
            types += MediaTypeGuidsText(t.m_major, t.m_minor);
        }
        PrintOut(L"      pin %u (%ls): %ls\n", static_cast<unsigned>(i),
                 PinFlagsText(pin.m_dwFlags).c_str(),
                 types.empty() ? L"no media type" : types.c_str());
    }
}

EExitCode ListRegistered()
{
    CComScope com;
    if (FAILED(com.Result()))
    {
        return Fail(kExitFailure, L"COM cannot be initialised: %ls", DescribeError(com.Result()));
    }
    // The host keys decide what is listed: a filter known to the mapper but absent from both keys
    // does not appear.
    const std::vector<SHostEntry> entries = ReadHostEntries();
    std::vector<CLSID> classes;
    for (const SHostEntry& e : entries) classes.push_back(e.m_clsid);
    std::vector<SMapperFilter> mapper;
    // Runs before the test for an empty list, so a mapper that cannot be read fails the command
    // even when no plug-in is registered.
    HRESULT hr = LookUpMapperFilters(classes.data(), classes.size(), &mapper);
    if (FAILED(hr))
    {
        return Fail(kExitFailure, L"the filter mapper cannot be read: %ls", DescribeError(hr));
    }
    if (entries.empty())
    {
        PrintOut(L"no plug-ins are registered (no class under HKEY_CLASSES_ROOT\\%ls or \\%ls)\n",
                 g_szPlugInHostKey, g_szSynthHostKey);
        return kExitOk;
    }
    for (const SHostEntry& e : entries)
    {
        // When the class key is gone the strings in it are empty, so the entry is still listed,
        // with "no CLSID key" for its name and "(none)" for server and threading model.
        const SClassKey key = ReadClassKey(e.m_clsid);
        PrintOut(L"%ls \"%ls\" (%ls)\n", GuidText(e.m_clsid).c_str(),
                 key.m_bExists ? key.m_name.c_str() : L"no CLSID key", e.m_pHostKey);
        PrintOut(L"    description: %ls\n",
                 e.m_bHasDescription ? e.m_description.c_str() : L"(none)");
        PrintOut(L"    help file: %ls, topic %ls\n",
                 e.m_bHasHelpPath ? e.m_helpPath.c_str() : L"(none)",
                 e.m_bHasTopic ? std::to_wstring(e.m_dwTopic).c_str() : L"(none)");
        PrintOut(L"    server: %ls (threading model %ls)\n",
                 key.m_server.empty() ? L"(none)" : key.m_server.c_str(),
                 key.m_threading.empty() ? L"(none)" : key.m_threading.c_str());
        // Matched by class identifier and not by position, so the mapper list may lack entries or
        // be in another order. The loop runs to the end, so the last match counts. The pointer
        // leads into mapper, which must not change until the entry is printed.
        const SMapperFilter* pEntry = nullptr;
        for (const SMapperFilter& m : mapper)
        {
            if (IsEqualCLSID(m.m_clsid, e.m_clsid)) pEntry = &m;
        }
        PrintMapperEntry(pEntry);
    }
    PrintOut(
        L"%ls registered\n",
        CountText(static_cast<unsigned long>(entries.size()), L"plug-in", L"plug-ins").c_str());
    return kExitOk;
}

EExitCode ListPlugIn(const wchar_t* pPath)
{
    CComScope com;
    CPlugInModule module;
    std::vector<SPlugInClass> classes;
    EExitCode eCode = module.Load(pPath);
    // Classes are read only after the DLL has loaded, and the first failure is the exit code
    // returned. Module stays in scope until the listing is done.
    if (eCode == kExitOk) eCode = ReadPlugInClasses(pPath, &classes);
    if (eCode != kExitOk) return eCode;
    for (const SPlugInClass& c : classes)
    {
        // The kind is padded to 16 columns so that the names after it line up.
        PrintOut(L"%ls %-16ls %ls\n", GuidText(c.m_clsid).c_str(), KindName(c.m_lKind),
                 c.m_name.c_str());
    }
    PrintOut(L"%ls in %ls (nothing was registered)\n",
             CountText(static_cast<unsigned long>(classes.size()), L"class", L"classes").c_str(),
             pPath);
    return kExitOk;
}
}  // namespace

void PrintListUsage()
{
    PrintOut(
        L"  dsphost list [--plugin PLUGIN.dll]\n"
        L"      Without --plugin: every registered plug-in with its host key (description,\n"
        L"      help file and topic), its server and the filter mapper's entry (name,\n"
        L"      merit, pins and media types). With --plugin: the DLL's classes and kinds,\n"
        L"      read from the library without registering anything.\n");
}

EExitCode RunListCommand(int argc, wchar_t** argv, int iFirst)
{
    CArguments args;
    EExitCode eCode = args.Parse(argc, argv, iFirst, kListOptions,
                                 sizeof(kListOptions) / sizeof(kListOptions[0]));
    if (eCode != kExitOk) return eCode;
    return args.Has(L"--plugin") ? ListPlugIn(args.Value(L"--plugin")) : ListRegistered();
}
