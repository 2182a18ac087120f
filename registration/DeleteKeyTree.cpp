// Recursive key deletion. Each pass deletes the subkey at index 0, so the index never
// moves; the recursion is as deep as the tree, which the registry bounds.
#include "DeleteKeyTree.h"

namespace
{

constexpr DWORD SUBKEY_CHARS = 256;  // longest key name (255) and its terminator

}  // namespace

LONG DeleteKeyTree(HKEY hParent, const WCHAR* pszName)
{
    HKEY hKey = nullptr;
    LONG lResult = RegOpenKeyExW(hParent, pszName, 0, KEY_ALL_ACCESS, &hKey);
    if (lResult != ERROR_SUCCESS) return lResult;

    for (;;)
    {
        WCHAR szSubkey[SUBKEY_CHARS];
        DWORD cchSubkey = SUBKEY_CHARS;
        lResult = RegEnumKeyExW(hKey, 0, szSubkey, &cchSubkey, nullptr, nullptr, nullptr, nullptr);
        if (lResult != ERROR_SUCCESS)
        {
            RegCloseKey(hKey);
            return RegDeleteKeyW(hParent, pszName);
        }
        lResult = DeleteKeyTree(hKey, szSubkey);
        if (lResult != ERROR_SUCCESS)
        {
            RegCloseKey(hKey);
            return lResult;
        }
    }
}
