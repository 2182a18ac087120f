// The classes a loaded plug-in DLL handed to the library, read from the library's
// registry through CActiveMovieManager::EnumClasses, without registering anything.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ExitCodes.h"

struct SPlugInClass
{
    CLSID m_clsid;
    std::wstring m_name;
    long m_lKind;  // the registry's kind code, a FactoryKind value
};

// The kind code in words ("in-place", ..., "property page"); "kind N" for others.
const wchar_t* KindName(long lKind);
// The filter kinds (FK_INPLACE to FK_SYNTH); FK_PROPPAGE makes property pages.
bool IsFilterKind(long lKind);
// "{XXXXXXXX-XXXX-...}" as StringFromGUID2 writes it.
std::wstring GuidText(REFGUID guid);

// Every class in the registry of the DShowProxy.dll that pPlugInPath (already loaded)
// links to. kExitNotAPlugIn, with a message, when no such library is loaded or it cannot
// enumerate its classes.
EExitCode ReadPlugInClasses(const wchar_t* pPlugInPath, std::vector<SPlugInClass>* pClasses);

// The library's module handle in this process, or null when no plug-in loaded it.
HMODULE FindLibraryModule();
