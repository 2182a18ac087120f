// The host tool's registration and inspection commands; each parses argv from iFirst on
// and returns its exit code.
#pragma once

#include "ExitCodes.h"

// dsphost register DLL / unregister DLL: through the library's RegisterAX and the DLL's
// DllUnregisterServer, then every key checked.
EExitCode RunRegisterCommand(int argc, wchar_t** argv, int iFirst);
EExitCode RunUnregisterCommand(int argc, wchar_t** argv, int iFirst);
// dsphost list [--plugin DLL]: the registered plug-ins, or one DLL's classes.
EExitCode RunListCommand(int argc, wchar_t** argv, int iFirst);
// dsphost info: one filter's pins, formats, pages and state size.
EExitCode RunInfoCommand(int argc, wchar_t** argv, int iFirst);

void PrintRegisterUsage();
void PrintListUsage();
void PrintInfoUsage();
