// Where a host command's filter comes from: a plug-in DLL by path (--plugin, with --clsid
// or --name), or a registered class through COM (--clsid or --name alone).
#pragma once

#include <windows.h>
#include <strmif.h>

#include "Arguments.h"
#include "ExitCodes.h"

class CPlugInModule;

// The options every command that makes a filter accepts, for its option table.
#define DSPHOST_FILTER_OPTIONS                             \
    {L"--plugin", true, false}, {L"--clsid", true, false}, \
    {                                                      \
        L"--name", true, false                             \
    }

// kExitOk when the loaded DLL pPlugIn hands the library a filter class clsid, or when
// its classes cannot be read (the class object then decides). kExitUnknownClass, after
// a message, for a page class, or for a class it does not serve: the message lists the
// filter classes it does serve. COM must be initialised.
EExitCode CheckPlugInServesFilter(const wchar_t* pPlugIn, REFCLSID clsid);

// Makes the filter the options name, with one reference for the caller, and its class in
// *pClsid. With --plugin the DLL is loaded into *pModule and the filter made through its
// DllGetClassObject (no registration needed); without it, through CoCreateInstance of a
// registered class. --name is looked up among the DLL's filter classes or the registered
// plug-ins. kExitBadArguments unless exactly one of --clsid and --name is given;
// kExitUnknownClass when no class has that identifier or name; the module's codes
// otherwise. COM must be initialised.
EExitCode CreateFilterFromOptions(const CArguments& args, CPlugInModule* pModule,
                                  IBaseFilter** ppFilter, CLSID* pClsid);
