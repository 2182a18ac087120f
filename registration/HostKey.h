// The host key under which an audio host finds a filter with its description and help.
#pragma once

#include <windows.h>

#include "ActiveMovieManager.h"

// Creates or opens the kind's host key for the class (ZelSoftSynths\{clsid} for soft
// synths, TarnwickPlugIns\{clsid} otherwise) and writes "Description" and "HelpFilePath"
// where pInfo returns a string, and "HelpFileTopic" always, asking pInfo once each in
// that order. Returns the Win32 error of a key that could not be created (0 on success).
LONG WriteHostKey(const WCHAR* pszClsid, FactoryKind kind, IPlugInInfo* pInfo);
