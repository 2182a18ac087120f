// The COM class keys of one template: CLSID\{clsid} and its InprocServer32 subkey.
#pragma once

#include <windows.h>

// Creates or opens CLSID\{clsid} under HKEY_CLASSES_ROOT with the name (cut to 127
// characters) as its default value, and InprocServer32 below it naming the module with
// "ThreadingModel" "Both". Returns the Win32 error of a key that could not be created
// or opened (0 on success); results of setting values are not checked.
LONG WriteClassKeys(const WCHAR* pszClsid, const WCHAR* pszName, const WCHAR* pszModulePath);
