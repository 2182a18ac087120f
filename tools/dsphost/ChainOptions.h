// The command line of a command that runs plug-ins in a chain: the command's own options,
// and for each plug-in, in order, the options that follow its --plugin (or its --clsid or
// --name when it is a registered class).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "Arguments.h"
#include "ExitCodes.h"

// The options that belong to one plug-in of a chain. A new per-plug-in option is one more
// line here; its value is read from that plug-in's CArguments.
#define DSPHOST_PLUGIN_OPTIONS                                                       \
    {L"--plugin", true, false}, {L"--clsid", true, false}, {L"--name", true, false}, \
        {L"--load-state", true, false}, {L"--save-state", true, false},              \
    {                                                                                \
        L"--format", true, false                                                     \
    }

// How the words are split. A plug-in begins at --plugin, unless the plug-in being read has
// no --plugin yet; or at --clsid or --name when the plug-in being read already names its
// class. Every other plug-in option goes to the plug-in being read, the first one when
// none has begun. So a single plug-in's options may come in any order, as before chains,
// and "--plugin A.dll --clsid X --plugin B.dll --name Y --name Z" is three plug-ins (the
// last a registered class).
class CChainOptions
{
public:
    // Parses argv[iFirst..argc-1]: the command's options against pCommandSpecs, each
    // plug-in's against DSPHOST_PLUGIN_OPTIONS. There is always at least one plug-in (with
    // no options when none was named). kExitOk, or kExitBadArguments after a message
    // naming the plug-in by position.
    EExitCode Parse(int argc, wchar_t** argv, int iFirst, const SOptionSpec* pCommandSpecs,
                    int cCommandSpecs);

    const CArguments& Command() const { return m_Command; }
    int PlugInCount() const { return static_cast<int>(m_PlugIns.size()); }
    // i from 0.
    const CArguments& PlugIn(int i) const { return m_PlugIns[i].m_Args; }
    // For messages: "plug-in 2 of 3 (NAME)", NAME being the --name, else the DLL's file
    // name and the class, else the class; empty when the chain has one plug-in, whose
    // messages stay as they were.
    std::wstring Label(int i) const;

private:
    struct SPlugInWords
    {
        std::vector<wchar_t*> m_Words;
        CArguments m_Args;
        bool m_bHasPlugIn = false;
        bool m_bHasClass = false;
    };

    CArguments m_Command;
    std::vector<SPlugInWords> m_PlugIns;
};
