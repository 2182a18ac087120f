// Reading the class keys and host keys registration writes.
#include "HostKeys.h"

#include <cwchar>

#include "PlugInClasses.h"

// Reads plug-in registrations back out of HKEY_CLASSES_ROOT through keys opened for reading only.
// ReadHostEntries walks both host keys with AppendEntries, which turns each sub key named like a
// class identifier into an entry by way of ReadHostEntry; ReadClassKey looks up the COM side of a
// single class separately. Missing keys and values are ordinary results, shown by a flag, a false
// or an empty string, and no registry error code reaches the caller.
const wchar_t g_szPlugInHostKey[] = L"TarnwickPlugIns";
const wchar_t g_szSynthHostKey[] = L"ZelSoftSynths";

namespace
{
// A string value of hKey (null name: the default value); false when absent or no string.
bool ReadString(HKEY hKey, const wchar_t* pValue, std::wstring* pText)
{
    DWORD dwType = 0;
    DWORD cb = 0;
    if (RegQueryValueExW(hKey, pValue, nullptr, &dwType, nullptr, &cb) != ERROR_SUCCESS ||
        (dwType != REG_SZ && dwType != REG_EXPAND_SZ))
    {
        return false;
    }
    // One character more than the stored size, because registry strings may lack their terminator.
    // "abc" stored with its terminator takes 8 bytes, so the buffer gets 5 characters and the
    // resize below cuts the text back to 3.
    std::wstring text(cb / sizeof(wchar_t) + 1, L'\0');
    cb = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegQueryValueExW(hKey, pValue, nullptr, &dwType, reinterpret_cast<BYTE*>(&text[0]), &cb) !=
        ERROR_SUCCESS)
    {
        return false;
    }
    text.resize(wcsnlen(text.c_str(), text.size()));
    *pText = text;
    return true;
}

bool ReadDword(HKEY hKey, const wchar_t* pValue, DWORD* pdw)
{
    DWORD dwType = 0;
    DWORD cb = sizeof(*pdw);
    return RegQueryValueExW(hKey, pValue, nullptr, &dwType, reinterpret_cast<BYTE*>(pdw), &cb) ==
               ERROR_SUCCESS &&
           dwType == REG_DWORD && cb == sizeof(*pdw);
}

void AppendEntries(const wchar_t* pHostKey, std::vector<SHostEntry>* pEntries)
{
    HKEY hParent = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, pHostKey, 0, KEY_READ, &hParent) != ERROR_SUCCESS)
    {
        return;
    }
    for (DWORD i = 0;; ++i)
    {
        wchar_t szName[256];
        // Both input and output: the enumeration replaces it with the length of the name, so it
        // must be set back to the full buffer size on each pass.
        DWORD cch = 256;
        if (RegEnumKeyExW(hParent, i, szName, &cch, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
        {
            break;
        }
        CLSID clsid = {};
        SHostEntry entry;
        // CLSIDFromString also takes program identifiers, so the length is tested first: 32
        // digits, 4 hyphens and 2 braces make 38.
        if (cch == 38 && SUCCEEDED(CLSIDFromString(szName, &clsid)) &&
            ReadHostEntry(pHostKey, clsid, &entry))
        {
            pEntries->push_back(entry);
        }
    }
    RegCloseKey(hParent);
}
}  // namespace

SClassKey ReadClassKey(REFCLSID clsid)
{
    SClassKey key;
    const std::wstring path = L"CLSID\\" + GuidText(clsid);
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
    {
        return key;
    }
    // Set as soon as the key opens, so a class without a name or an InprocServer32 key still
    // counts as existing, with those strings empty.
    key.m_bExists = true;
    ReadString(hKey, nullptr, &key.m_name);
    HKEY hServer = nullptr;
    if (RegOpenKeyExW(hKey, L"InprocServer32", 0, KEY_READ, &hServer) == ERROR_SUCCESS)
    {
        ReadString(hServer, nullptr, &key.m_server);
        ReadString(hServer, L"ThreadingModel", &key.m_threading);
        RegCloseKey(hServer);
    }
    RegCloseKey(hKey);
    return key;
}

bool ReadHostEntry(const wchar_t* pHostKey, REFCLSID clsid, SHostEntry* pEntry)
{
    const std::wstring path = std::wstring(pHostKey) + L"\\" + GuidText(clsid);
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
    {
        return false;
    }
    pEntry->m_clsid = clsid;
    // Only the pointer is kept, so the string passed in must outlive the entry; the two global key
    // names do.
    pEntry->m_pHostKey = pHostKey;
    pEntry->m_bHasDescription = ReadString(hKey, L"Description", &pEntry->m_description);
    pEntry->m_bHasHelpPath = ReadString(hKey, L"HelpFilePath", &pEntry->m_helpPath);
    pEntry->m_bHasTopic = ReadDword(hKey, L"HelpFileTopic", &pEntry->m_dwTopic);
    RegCloseKey(hKey);
    return true;
}

std::vector<SHostEntry> ReadHostEntries()
{
    std::vector<SHostEntry> entries;
    AppendEntries(g_szPlugInHostKey, &entries);
    AppendEntries(g_szSynthHostKey, &entries);
    return entries;
}

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return _wcsicmp(a.c_str(), b.c_str()) == 0;
}
