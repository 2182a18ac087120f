// Key names under HKEY_CLASSES_ROOT, bounded by their fixed buffers.
#include "KeyNames.h"

#include <objbase.h>
#include <strsafe.h>

// Builds registry key names by joining a fixed prefix to a class identifier string. FormatClsid
// makes the identifier, HostKeyPrefix picks the prefix for a kind and MakeKeyName joins the two.
// Each prefix ends in a backslash because MakeKeyName adds no separator.
const WCHAR g_szClassKeyPrefix[] = L"CLSID\\";
const WCHAR g_szPlugInKeyPrefix[] = L"TarnwickPlugIns\\";
const WCHAR g_szSynthKeyPrefix[] = L"ZelSoftSynths\\";

HRESULT FormatClsid(REFCLSID clsid, WCHAR (&szClsid)[CLSID_CHARS])
{
    // 0 means the buffer was too small; the string needs 39 characters with its terminator.
    if (StringFromGUID2(clsid, szClsid, CLSID_CHARS) == 0) return E_INVALIDARG;
    return S_OK;
}

HRESULT MakeKeyName(const WCHAR* pszPrefix, const WCHAR* pszClsid, WCHAR (&szKey)[KEYNAME_CHARS])
{
    HRESULT hr = StringCchCopyW(szKey, KEYNAME_CHARS, pszPrefix);
    if (SUCCEEDED(hr)) hr = StringCchCatW(szKey, KEYNAME_CHARS, pszClsid);
    return SUCCEEDED(hr) ? S_OK : E_INVALIDARG;
}

const WCHAR* HostKeyPrefix(FactoryKind kind)
{
    return kind == FK_SYNTH ? g_szSynthKeyPrefix : g_szPlugInKeyPrefix;
}
