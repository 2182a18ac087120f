// Host key values: REG_SZ strings with their terminator, and a REG_DWORD topic.
#include "HostKey.h"

#include <cwchar>

#include "KeyNames.h"

namespace
{

void SetStringValue(HKEY hKey, const WCHAR* pszName, const WCHAR* pszValue)
{
    // A null string leaves the value untouched, so an existing key keeps the string it already
    // had.
    if (!pszValue) return;
    // The size is in bytes and includes the terminator: "abc" gives (3 + 1) * 2 = 8.
    const DWORD cbValue = static_cast<DWORD>((wcslen(pszValue) + 1) * sizeof(WCHAR));
    RegSetValueExW(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(pszValue), cbValue);
}

}  // namespace

LONG WriteHostKey(const WCHAR* pszClsid, FactoryKind kind, IPlugInInfo* pInfo)
{
    WCHAR szKey[KEYNAME_CHARS];
    // The name is built before the registry is touched, so one that does not fit creates no key.
    if (FAILED(MakeKeyName(HostKeyPrefix(kind), pszClsid, szKey))) return ERROR_INVALID_PARAMETER;

    HKEY hKey = nullptr;
    const LONG lResult = RegCreateKeyW(HKEY_CLASSES_ROOT, szKey, &hKey);
    if (lResult != ERROR_SUCCESS) return lResult;

    SetStringValue(hKey, L"Description", pInfo->GetDescription());
    SetStringValue(hKey, L"HelpFilePath", pInfo->GetHelpFilePath());
    // RegSetValueExW reads the data through a pointer, so the topic needs a variable.
    const DWORD dwTopic = pInfo->GetHelpFileTopic();
    RegSetValueExW(hKey, L"HelpFileTopic", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwTopic),
                   sizeof(dwTopic));
    RegCloseKey(hKey);
    return ERROR_SUCCESS;
}
