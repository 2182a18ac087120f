// The class object of the library's generic parameter page (CLSID_DspParameterPage).
#pragma once

#include <windows.h>

#include "combase.h"

// The generic page's class template: CPropPage around a CParameterPage.
const CFactoryTemplate* ParameterPageTemplate();

// An IClassFactory (riid IID_IUnknown or IID_IClassFactory) for CLSID_DspParameterPage,
// with one reference for the caller: S_OK, E_NOINTERFACE, E_POINTER, E_OUTOFMEMORY, or
// CLASS_E_CLASSNOTAVAILABLE for any other class; *ppv is written only on S_OK and
// E_OUTOFMEMORY (null). [application or user-interface thread]
// The DLL's composition hands it to the manager as g_pfnLibraryClassObject.
HRESULT GetParameterPageClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
