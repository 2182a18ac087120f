// A sample plug-in DLL from the test program's directory, loaded for the whole test
// program, and its filters made through the DLL's own class object.
#pragma once

#include <windows.h>
#include <strmif.h>

class CPlugInLibrary
{
public:
    // Loads bin\pName (kept loaded until the process ends).
    explicit CPlugInLibrary(const wchar_t* pName);

    bool IsLoaded() const { return m_pfnGetClassObject != nullptr; }
    // A new filter with one reference for the caller, or the failure.
    HRESULT CreateFilter(const CLSID& clsid, IBaseFilter** ppFilter) const;

private:
    typedef HRESULT(STDAPICALLTYPE* PFNDllGetClassObject)(REFCLSID, REFIID, void**);
    PFNDllGetClassObject m_pfnGetClassObject = nullptr;
};
