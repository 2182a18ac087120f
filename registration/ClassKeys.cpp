// COM class keys: default value, in-process server path and threading model.
#include "ClassKeys.h"

#include <cwchar>
#include <strsafe.h>

#include "KeyNames.h"

namespace
{

const WCHAR g_szInprocServer32[] = L"InprocServer32";
const WCHAR g_szThreadingModel[] = L"ThreadingModel";
const WCHAR g_szBoth[] = L"Both";

DWORD StringBytes(const WCHAR* psz)
{
    return static_cast<DWORD>((wcslen(psz) + 1) * sizeof(WCHAR));
}

}  // namespace

LONG WriteClassKeys(const WCHAR* pszClsid, const WCHAR* pszName, const WCHAR* pszModulePath)
{
    WCHAR szKey[KEYNAME_CHARS];
    if (FAILED(MakeKeyName(g_szClassKeyPrefix, pszClsid, szKey))) return ERROR_INVALID_PARAMETER;

    HKEY hClassKey = nullptr;
    LONG lResult = RegCreateKeyW(HKEY_CLASSES_ROOT, szKey, &hClassKey);
    if (lResult != ERROR_SUCCESS) return lResult;

    // The key name buffer doubles as the cut copy of the name; a cut copy is expected.
    StringCchCopyW(szKey, KEYNAME_CHARS, pszName);
    RegSetValueW(hClassKey, nullptr, REG_SZ, szKey, StringBytes(szKey));

    HKEY hServerKey = nullptr;
    lResult = RegCreateKeyW(hClassKey, g_szInprocServer32, &hServerKey);
    if (lResult == ERROR_SUCCESS)
    {
        RegSetValueW(hServerKey, nullptr, REG_SZ, pszModulePath, StringBytes(pszModulePath));
        RegSetValueExW(hServerKey, g_szThreadingModel, 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(g_szBoth), StringBytes(g_szBoth));
        RegCloseKey(hServerKey);
    }
    RegCloseKey(hClassKey);
    return lResult;
}
