// dsphost validate: the plug-in contract validator.
#pragma once

#include <windows.h>

#include "ExitCodes.h"

class CPlugInModule;

EExitCode RunValidateCommand(int argc, wchar_t** argv, int iFirst);
void PrintValidateUsage();
// The kind of a class found by what its class object makes: 4 for a page,
// kKindUnknownFilter for a filter (the registry's kind is not known), -1 for neither.
long ProbeKind(CPlugInModule& module, const CLSID& clsid);
