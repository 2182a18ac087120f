// A filter's persisted state (its IPersistStream stream) kept in a file of its own.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "ExitCodes.h"

// Reads the file and loads it into the filter. kExitStateError, after a message, when
// the file cannot be read, the filter has no IPersistStream, or the filter refuses it.
EExitCode LoadStateFile(IBaseFilter* pFilter, const wchar_t* pPath);

// Saves the filter's stream into the file, replacing it. kExitStateError on failure.
EExitCode SaveStateFile(IBaseFilter* pFilter, const wchar_t* pPath);
