// A filter's persisted state kept in a file of its own, laid out as COM's
// OleSaveToStream lays out a persisted object: the class identifier (16 bytes, as
// WriteClassStm writes it), then the object's IPersistStream stream.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "ExitCodes.h"

// Reads the file and loads it into the filter. kExitStateError, after a message, when
// the file cannot be read, the filter has no IPersistStream, the file holds the state
// of another class (refused before the filter sees any of it), or the filter refuses it.
EExitCode LoadStateFile(IBaseFilter* pFilter, const wchar_t* pPath);

// Saves the filter's stream into the file, replacing it. kExitStateError on failure.
EExitCode SaveStateFile(IBaseFilter* pFilter, const wchar_t* pPath);

// Whether SaveStateFile can write pPath, checked before the work whose state it saves:
// kExitOk, or kExitStateError after a message (a directory, a missing folder, no
// access). The file is left as it was, and a new one is not left behind.
EExitCode CheckStateFileWritable(const wchar_t* pPath);
