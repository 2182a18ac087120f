// Registration of the type library a module may carry.
#pragma once

#include <windows.h>

// Loads the type library from the module at pszModulePath and, if one loads, registers
// it from that path with no help directory. Returns the first failure; registration
// ignores it.
HRESULT RegisterModuleTypeLib(const WCHAR* pszModulePath);
