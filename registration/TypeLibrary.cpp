// Type-library registration from a module path.
#include "TypeLibrary.h"

#include <oleauto.h>

HRESULT RegisterModuleTypeLib(const WCHAR* pszModulePath)
{
    ITypeLib* pTypeLib = nullptr;
    HRESULT hr = LoadTypeLib(pszModulePath, &pTypeLib);
    if (FAILED(hr) || !pTypeLib) return FAILED(hr) ? hr : E_FAIL;
    // Only a plain S_OK load is registered. RegisterTypeLib takes the path as non-const
    // but only reads it.
    if (hr == S_OK) hr = RegisterTypeLib(pTypeLib, const_cast<WCHAR*>(pszModulePath), nullptr);
    pTypeLib->Release();
    return hr;
}
