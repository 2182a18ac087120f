// A plug-in DLL loaded by path, and its filters made by class identifier through the
// DLL's own DllGetClassObject: no registry entry is needed.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <string>

#include "ExitCodes.h"

// CActiveMovieManager::EnumClasses under GCC's name, as DShowProxy.dll exports it (the
// tools are built with GCC): long (long nIndex, const CLSID**, const WCHAR**, long* plKind).
extern const char g_szEnumClassesExport[];

// How many classes the loaded DShowProxy.dll serves, in every plug-in of this process;
// -1 when the library is not loaded or cannot list them.
long CountLibraryClasses();

// The first DLL the DLL at dllPath imports that the loader can find nowhere: neither
// loaded, nor beside it, nor on the search path. Empty when every one is found (a DLL
// further down the chain is missing, or something else failed) or the file is no PE image.
std::wstring MissingImport(const std::wstring& dllPath);

class CPlugInModule
{
public:
    CPlugInModule() = default;
    CPlugInModule(const CPlugInModule&) = delete;
    CPlugInModule& operator=(const CPlugInModule&) = delete;
    // Unloads the DLL when it says it may be unloaded.
    ~CPlugInModule();

    // kExitOk; kExitDllNotLoadable when the file is missing or the loader refuses it
    // (naming the imported DLL that cannot be found, where that is the cause);
    // kExitNotAPlugIn without a DllGetClassObject export, or for a COM server that does
    // not import DShowProxy.dll; kExitNoFactory when loading it added no class to the
    // library. A bare file name is looked for in the current folder,
    // then in the host's own folder. Prints the reason.
    EExitCode Load(const wchar_t* pPath);

    // A new filter of class clsid with one reference for the caller. kExitUnknownClass
    // when the DLL serves no such class, or a class that is no filter; kExitFailure when the class
    // object or the filter cannot be made, or the object is no filter. COM must be initialised.
    EExitCode CreateFilter(const CLSID& clsid, IBaseFilter** ppFilter);

    // The loaded DLL, or null before a successful Load.
    HMODULE Handle() const { return m_hModule; }
    // The full path of the DLL found by Load (also when it then refused it); empty before.
    const std::wstring& Path() const { return m_path; }

private:
    typedef HRESULT(STDAPICALLTYPE* PFNDllGetClassObject)(REFCLSID, REFIID, void**);
    typedef HRESULT(STDAPICALLTYPE* PFNDllCanUnloadNow)();

    HMODULE m_hModule = nullptr;
    PFNDllGetClassObject m_pfnGetClassObject = nullptr;
    PFNDllCanUnloadNow m_pfnCanUnloadNow = nullptr;
    std::wstring m_path;
};
