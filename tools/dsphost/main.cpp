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
    for (int i = 0; i < g_cExitCodes; ++i)
    {
        PrintOut(L"  %2d  %ls\n", static_cast<int>(g_ExitCodes[i].m_eCode),
                 g_ExitCodes[i].m_pMeaning);
    }
}
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    // Plain line ends on both streams, whatever reads them.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    InstallCrashHandler();
    if (argc < 2)
    {
        PrintHelp();
        return kExitBadArguments;
    }
    const wchar_t* pCommand = argv[1];
    if (std::wcscmp(pCommand, L"--help") == 0 || std::wcscmp(pCommand, L"-h") == 0 ||
        std::wcscmp(pCommand, L"help") == 0)
    {
        PrintHelp();
        return kExitOk;
    }
    if (std::wcscmp(pCommand, L"process") == 0)
    {
        return RunProcessCommand(argc, argv, 2);
    }
    if (std::wcscmp(pCommand, L"play") == 0)
    {
        return RunPlayCommand(argc, argv, 2);
    }
    if (std::wcscmp(pCommand, L"edit") == 0)
    {
        return RunEditCommand(argc, argv, 2);
    }
    if (std::wcscmp(pCommand, L"tone") == 0)
    {
        return RunToneCommand(argc, argv, 2);
    }
    if (std::wcscmp(pCommand, L"stats") == 0)
    {
        return RunStatsCommand(argc, argv, 2);
    }
    if (std::wcscmp(pCommand, L"register") == 0) return RunRegisterCommand(argc, argv, 2);
    if (std::wcscmp(pCommand, L"unregister") == 0) return RunUnregisterCommand(argc, argv, 2);
    if (std::wcscmp(pCommand, L"list") == 0) return RunListCommand(argc, argv, 2);
    if (std::wcscmp(pCommand, L"info") == 0) return RunInfoCommand(argc, argv, 2);
    if (std::wcscmp(pCommand, L"validate") == 0) return RunValidateCommand(argc, argv, 2);
    return Fail(kExitBadArguments, L"unknown subcommand '%ls' (see dsphost --help)", pCommand);
}
