// dsphost: the host tool for DShowProxy plug-ins. One program with subcommands: process
// WAV files through a plug-in filter, make and measure test tones, register, list and
// inspect plug-ins.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwchar>

#include "Commands.h"
#include "Console.h"
#include "ExitCodes.h"
#include "FatalExit.h"
#include "RegistryCommands.h"
#include "ValidatorCommand.h"

namespace
{
// Picks a subcommand by its name and hands it the rest of the command line; its exit code becomes
// the process's. The table kCommands ties a name to its run and usage functions, and wmain
// searches it after dealing with the general help words. PrintHelp does not use that table, so a
// new subcommand needs an entry there and a call here.
void PrintHelp()
{
    PrintOut(L"dsphost: runs audio through DShowProxy plug-in filters.\n\nUsage:\n");
    PrintProcessUsage();
    PrintPlayUsage();
    PrintEditUsage();
    PrintToneUsage();
    PrintStatsUsage();
    PrintRegisterUsage();
    PrintListUsage();
    PrintInfoUsage();
    PrintValidateUsage();
    PrintOut(L"  dsphost --help\n\nExit codes:\n");
    // Read from the shared table, so the help lists whatever codes it holds.
    for (int i = 0; i < g_cExitCodes; ++i)
    {
        PrintOut(L"  %2d  %ls\n", static_cast<int>(g_ExitCodes[i].m_eCode),
                 g_ExitCodes[i].m_pMeaning);
    }
}

struct SCommand
{
    const wchar_t* m_pName;
    EExitCode (*m_pfnRun)(int argc, wchar_t** argv, int iFirst);
    void (*m_pfnPrintUsage)();
};

// Register and unregister share one usage text, which PrintHelp therefore prints once.
const SCommand kCommands[] = {
    {L"process", RunProcessCommand, PrintProcessUsage},
    {L"play", RunPlayCommand, PrintPlayUsage},
    {L"edit", RunEditCommand, PrintEditUsage},
    {L"tone", RunToneCommand, PrintToneUsage},
    {L"stats", RunStatsCommand, PrintStatsUsage},
    {L"register", RunRegisterCommand, PrintRegisterUsage},
    {L"unregister", RunUnregisterCommand, PrintRegisterUsage},
    {L"list", RunListCommand, PrintListUsage},
    {L"info", RunInfoCommand, PrintInfoUsage},
    {L"validate", RunValidateCommand, PrintValidateUsage},
};

bool IsHelpWord(const wchar_t* pWord)
{
    return std::wcscmp(pWord, L"--help") == 0 || std::wcscmp(pWord, L"-h") == 0 ||
           std::wcscmp(pWord, L"help") == 0;
}
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    // Plain line ends on both streams, whatever reads them.
    _setmode(_fileno(stdout), _O_BINARY);
    // Both modes are set before anything is printed, so no line goes out with translated ends.
    _setmode(_fileno(stderr), _O_BINARY);
    InstallCrashHandler();
    // A missing command prints the same help as a request for it, but counts as an error, so
    // scripts notice it.
    if (argc < 2)
    {
        PrintHelp();
        return kExitBadArguments;
    }
    const wchar_t* pCommand = argv[1];
    if (IsHelpWord(pCommand))
    {
        PrintHelp();
        return kExitOk;
    }
    for (const SCommand& command : kCommands)
    {
        // The comparison is exact and case-sensitive: "Stats" is an unknown subcommand.
        if (std::wcscmp(pCommand, command.m_pName) != 0) continue;
        // dsphost COMMAND --help: that command's usage.
        if (argc >= 3 && (std::wcscmp(argv[2], L"--help") == 0 || std::wcscmp(argv[2], L"-h") == 0))
        {
            PrintOut(L"Usage:\n");
            command.m_pfnPrintUsage();
            return kExitOk;
        }
        // Index 2 is the first argument after the subcommand: in "dsphost stats --in a.wav" it is
        // "--in".
        return command.m_pfnRun(argc, argv, 2);
    }
    return Fail(kExitBadArguments, L"unknown subcommand '%ls' (see dsphost --help)", pCommand);
}
