// Splitting a command line into the command's options and each chained plug-in's.
#include "ChainOptions.h"

#include <cwchar>

#include "Console.h"

namespace
{
// Splits the words in two passes. Parse first deals each word to the command or to the plug-in
// being read, keeping an option and its value together, then has CArguments check each group
// against its own table. The first group that fails ends the parse and gives the exit code. Label
// later builds its text from the parsed groups.
const SOptionSpec kPlugInOptions[] = {DSPHOST_PLUGIN_OPTIONS};
const int kcPlugInOptions = sizeof(kPlugInOptions) / sizeof(kPlugInOptions[0]);

const SOptionSpec* FindSpec(const wchar_t* pWord, const SOptionSpec* pSpecs, int cSpecs)
{
    for (int s = 0; s < cSpecs; ++s)
    {
        if (std::wcscmp(pWord, pSpecs[s].m_pName) == 0) return &pSpecs[s];
    }
    return nullptr;
}

bool IsClassOption(const wchar_t* pName)
{
    return std::wcscmp(pName, L"--clsid") == 0 || std::wcscmp(pName, L"--name") == 0;
}

std::wstring FileName(const wchar_t* pPath)
{
    // Either kind of slash ends the folder part: "C:\fx\A.dll" and "C:/fx/A.dll" both give
    // "A.dll".
    const std::wstring path = pPath;
    const size_t nSlash = path.find_last_of(L"\\/");
    return nSlash == std::wstring::npos ? path : path.substr(nSlash + 1);
}
}  // namespace

EExitCode CChainOptions::Parse(int argc, wchar_t** argv, int iFirst,
                               const SOptionSpec* pCommandSpecs, int cCommandSpecs)
{
    std::vector<wchar_t*> command;
    m_PlugIns.clear();
    for (int i = iFirst; i < argc; ++i)
    {
        const SOptionSpec* pSpec = FindSpec(argv[i], kPlugInOptions, kcPlugInOptions);
        if (pSpec == nullptr)
        {
            // The command's option, or a word its parse reports.
            command.push_back(argv[i]);
            const SOptionSpec* pOwn = FindSpec(argv[i], pCommandSpecs, cCommandSpecs);
            // The value moves along with its option, so a value spelled like a plug-in option is
            // not taken for one. As the last word, the option goes to the parse alone.
            if (pOwn != nullptr && pOwn->m_bTakesValue && i + 1 < argc)
                command.push_back(argv[++i]);
            continue;
        }
        const bool bPlugIn = std::wcscmp(pSpec->m_pName, L"--plugin") == 0;
        const bool bClass = IsClassOption(pSpec->m_pName);
        // In "--clsid X --plugin A.dll --clsid Y", the first word begins plug-in 1, --plugin joins
        // it because it has none yet, and the second --clsid begins plug-in 2.
        const bool bBegins = m_PlugIns.empty() || (bPlugIn && m_PlugIns.back().m_bHasPlugIn) ||
                             (bClass && m_PlugIns.back().m_bHasClass);
        if (bBegins) m_PlugIns.emplace_back();
        SPlugInWords& plugIn = m_PlugIns.back();
        plugIn.m_bHasPlugIn = plugIn.m_bHasPlugIn || bPlugIn;
        plugIn.m_bHasClass = plugIn.m_bHasClass || bClass;
        plugIn.m_Words.push_back(argv[i]);
        // Each option in the plug-in table takes a value, so the next word is taken unseen, even
        // if it starts with dashes.
        if (i + 1 < argc) plugIn.m_Words.push_back(argv[++i]);
    }
    if (m_PlugIns.empty()) m_PlugIns.emplace_back();
    // The closing null mirrors argv and is left out of the count passed on.
    command.push_back(nullptr);
    EExitCode eCode = m_Command.Parse(static_cast<int>(command.size()) - 1, command.data(), 0,
                                      pCommandSpecs, cCommandSpecs);
    for (size_t p = 0; eCode == kExitOk && p < m_PlugIns.size(); ++p)
    {
        SPlugInWords& plugIn = m_PlugIns[p];
        if (m_PlugIns.size() > 1)
        {
            // Set only for a real chain, so that messages about a single plug-in carry no
            // position.
            SetFailContext(
                (L"plug-in " + std::to_wstring(p + 1) + L" of " + std::to_wstring(m_PlugIns.size()))
                    .c_str());
        }
        plugIn.m_Words.push_back(nullptr);
        eCode = plugIn.m_Args.Parse(static_cast<int>(plugIn.m_Words.size()) - 1,
                                    plugIn.m_Words.data(), 0, kPlugInOptions, kcPlugInOptions);
        SetFailContext(nullptr);
    }
    return eCode;
}

std::wstring CChainOptions::Label(int i) const
{
    if (m_PlugIns.size() < 2) return std::wstring();
    const CArguments& args = m_PlugIns[i].m_Args;
    std::wstring name;
    if (args.Has(L"--name"))
    {
        name = args.Value(L"--name");
    }
    else
    {
        // For the second of three, "--plugin C:\fx\A.dll --clsid X" gives "plug-in 2 of 3 (A.dll
        // X)".
        if (args.Has(L"--plugin")) name = FileName(args.Value(L"--plugin"));
        if (args.Has(L"--clsid"))
            name += (name.empty() ? L"" : L" ") + std::wstring(args.Value(L"--clsid"));
    }
    std::wstring label =
        L"plug-in " + std::to_wstring(i + 1) + L" of " + std::to_wstring(m_PlugIns.size());
    return name.empty() ? label : label + L" (" + name + L")";
}
