// The classes a loaded plug-in DLL handed to DShowProxy.dll, read through the library's
// exported registry enumeration (CActiveMovieManager::EnumClasses), looked up at run
// time so that the tool also runs against a library without it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct SServedClass
{
    CLSID m_clsid = GUID_NULL;
    bool m_bNullClsid = false;  // the factory handed over a null class identifier
    bool m_bNullName = false;   // ... or a null name
    std::wstring m_name;
    long m_lKind = -1;  // a FactoryKind value
};

// S_OK with every class of the process's registry (the DLL just loaded is the only
// plug-in, so they are its classes); E_NOTIMPL when the library has no enumeration;
// the enumeration's failure otherwise.
HRESULT ReadServedClasses(std::vector<SServedClass>* pClasses);
// The entry for clsid, or false.
bool FindServedClass(const CLSID& clsid, SServedClass* pClass);

const wchar_t* KindWord(long lKind);
std::wstring ClsidText(const CLSID& clsid);
