// Ending the process at once, from any thread: after a crash, and after a timeout, when
// a plug-in thread that does not return keeps the graph from stopping.
#pragma once

#include "ExitCodes.h"

// [main thread, at start] Installs the process's unhandled-exception filter: a fault or
// an uncaught exception on any thread prints what happened, on which thread and in
// which module, discards the pending output and ends the process with
// kExitPlugInCrashed (kExitPlugInThrew for a C++ exception). No debugger is involved.
void InstallCrashHandler();

// [any thread] Discards the pending output and terminates the process with eCode, without waiting
// for any other thread or running any clean-up.
[[noreturn]] void EndProcessNow(EExitCode eCode);
