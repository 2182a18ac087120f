// Names of the registry keys registration writes under HKEY_CLASSES_ROOT for one class.
#pragma once

#include <windows.h>

#include "ActiveMovieManager.h"

constexpr int CLSID_CHARS = 64;     // class identifier string, StringFromGUID2 form
constexpr int KEYNAME_CHARS = 128;  // key name; also cuts a class name to 127 characters

extern const WCHAR g_szClassKeyPrefix[];   // "CLSID\"
extern const WCHAR g_szPlugInKeyPrefix[];  // "TarnwickPlugIns\"
extern const WCHAR g_szSynthKeyPrefix[];   // "ZelSoftSynths\"

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", as StringFromGUID2 writes it.
HRESULT FormatClsid(REFCLSID clsid, WCHAR (&szClsid)[CLSID_CHARS]);

// pszPrefix followed by pszClsid; E_INVALIDARG if the result does not fit.
HRESULT MakeKeyName(const WCHAR* pszPrefix, const WCHAR* pszClsid, WCHAR (&szKey)[KEYNAME_CHARS]);

// The host key prefix for a factory kind: the soft-synth key for FK_SYNTH, the plug-in
// key for every other filter kind.
const WCHAR* HostKeyPrefix(FactoryKind kind);
