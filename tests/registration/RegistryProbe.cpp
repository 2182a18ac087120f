// Registry reads and the clean-up of test registrations.
#include "RegistryProbe.h"

#include <dshow.h>

#include <cwchar>

namespace
{

// Reads registry values as raw bytes, builds the key paths a registered class uses and removes
// such registrations again. Values are kept undecoded in CRegValue, so that tests can check type,
// size and terminator apart from the text. The key builders return paths relative to
// HKEY_CLASSES_ROOT and serve both the checks and the clean-up. The functions that use the filter
// mapper need COM initialised on the calling thread.
const WCHAR g_szLegacyCategory[] = L"{083863F1-70DE-11D0-BD40-00A0C911CE86}";

}  // namespace

// Drops every trailing null, so the text alone does not tell whether the value was terminated;
// IsTerminated answers that.
std::wstring CRegValue::String() const
{
    std::wstring s(reinterpret_cast<const WCHAR*>(data.data()), data.size() / sizeof(WCHAR));
    while (!s.empty() && s.back() == L'\0') s.pop_back();
    return s;
}

// True for exactly one terminator. "Both" stored in 10 bytes has cch = 5 and passes; with a second
// null it fails. A lone null, the empty string, passes through cch == 1. The test cch >= 1 comes
// before the indexing, so empty data is never read.
bool CRegValue::IsTerminated() const
{
    const size_t cch = data.size() / sizeof(WCHAR);
    const WCHAR* p = reinterpret_cast<const WCHAR*>(data.data());
    return data.size() % sizeof(WCHAR) == 0 && cch >= 1 && p[cch - 1] == L'\0' &&
           (cch == 1 || p[cch - 2] != L'\0');
}

// Data that is not exactly four bytes gives 0, which looks like a stored zero; callers that care
// check the size as well.
DWORD CRegValue::Dword() const
{
    DWORD dw = 0;
    if (data.size() == sizeof(dw)) memcpy(&dw, data.data(), sizeof(dw));
    return dw;
}

// Asks for the size first and then for the data. A null pszValue reads the default value of the
// key. The first error ends up in lResult, so a missing key and a missing value both show as
// ERROR_FILE_NOT_FOUND.
CRegValue ReadValue(HKEY hRoot, const std::wstring& key, const WCHAR* pszValue)
{
    CRegValue value;
    HKEY hKey = nullptr;
    value.lResult = RegOpenKeyExW(hRoot, key.c_str(), 0, KEY_READ, &hKey);
    if (value.lResult != ERROR_SUCCESS) return value;
    DWORD cb = 0;
    value.lResult = RegQueryValueExW(hKey, pszValue, nullptr, &value.dwType, nullptr, &cb);
    if (value.lResult == ERROR_SUCCESS)
    {
        value.data.resize(cb);
        value.lResult =
            RegQueryValueExW(hKey, pszValue, nullptr, &value.dwType, value.data.data(), &cb);
        value.data.resize(cb);
    }
    RegCloseKey(hKey);
    return value;
}

bool KeyExists(HKEY hRoot, const std::wstring& key)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(hRoot, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
    RegCloseKey(hKey);
    return true;
}

// Returns -1 if the key cannot be opened or queried, which keeps a missing key apart from one
// without values.
int ValueCount(HKEY hRoot, const std::wstring& key)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(hRoot, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return -1;
    DWORD cValues = 0;
    const LONG lResult = RegQueryInfoKeyW(hKey, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, &cValues, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(hKey);
    return lResult == ERROR_SUCCESS ? static_cast<int>(cValues) : -1;
}

std::wstring ClsidString(REFGUID guid)
{
    // The text of a GUID takes 38 characters with its braces, plus the terminator, so 64 is ample.
    WCHAR sz[64] = {};
    StringFromGUID2(guid, sz, 64);
    return sz;
}

std::wstring ClassKey(REFCLSID clsid)
{
    return L"CLSID\\" + ClsidString(clsid);
}

std::wstring PlugInHostKey(REFCLSID clsid)
{
    return L"TarnwickPlugIns\\" + ClsidString(clsid);
}

std::wstring SynthHostKey(REFCLSID clsid)
{
    return L"ZelSoftSynths\\" + ClsidString(clsid);
}

std::wstring MapperInstanceKey(REFCLSID clsid)
{
    return std::wstring(L"CLSID\\") + g_szLegacyCategory + L"\\Instance\\" + ClsidString(clsid);
}

std::wstring MapperV1Key(REFCLSID clsid)
{
    return L"Filter\\" + ClsidString(clsid);
}

// Asks the mapper itself rather than the registry, by listing the filters that accept audio and
// looking for the class id. Failure to create the mapper or the enumerator also gives false.
bool MapperFindsFilter(REFCLSID clsid)
{
    IFilterMapper2* pMapper = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFilterMapper2, reinterpret_cast<void**>(&pMapper))))
        return false;
    // One pair of major type and subtype, which is why the count passed below is 1; GUID_NULL as
    // subtype matches any.
    GUID types[2] = {MEDIATYPE_Audio, GUID_NULL};
    IEnumMoniker* pEnum = nullptr;
    // A lowest merit of 0 keeps filters of low merit in the list.
    HRESULT hr = pMapper->EnumMatchingFilters(&pEnum, 0, FALSE, 0, TRUE, 1, types, nullptr, nullptr,
                                              FALSE, FALSE, 0, nullptr, nullptr, nullptr);
    bool bFound = false;
    if (SUCCEEDED(hr) && pEnum)
    {
        IMoniker* pMoniker = nullptr;
        // Takes one moniker at a time and stops at the first match; each is released before the
        // next is fetched.
        while (!bFound && pEnum->Next(1, &pMoniker, nullptr) == S_OK)
        {
            IPropertyBag* pBag = nullptr;
            if (SUCCEEDED(pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                                  reinterpret_cast<void**>(&pBag))))
            {
                VARIANT var;
                VariantInit(&var);
                if (SUCCEEDED(pBag->Read(L"CLSID", &var, nullptr)) && var.vt == VT_BSTR)
                {
                    CLSID found = GUID_NULL;
                    bFound = SUCCEEDED(CLSIDFromString(var.bstrVal, &found)) && found == clsid;
                }
                VariantClear(&var);
                pBag->Release();
            }
            pMoniker->Release();
        }
        pEnum->Release();
    }
    pMapper->Release();
    return bFound;
}

std::wstring ModulePath(HMODULE hModule)
{
    // Windows paths have at most 32767 characters, so the buffer holds any path with its
    // terminator. On failure cch is 0 and the result is empty.
    std::wstring path(32768, L'\0');
    const DWORD cch = GetModuleFileNameW(hModule, &path[0], static_cast<DWORD>(path.size()));
    path.resize(cch);
    return path;
}

std::wstring ProgramDirectory()
{
    std::wstring path = ModulePath(nullptr);
    // Keeps the last backslash, so callers append a file name directly.
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

// Unregisters with both mapper interfaces first and then deletes whatever keys remain. Results are
// ignored, because a class that was never registered is a normal case. If a mapper cannot be
// created, the keys are still deleted.
void RemoveClassRegistration(REFCLSID clsid)
{
    IFilterMapper2* pMapper2 = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IFilterMapper2, reinterpret_cast<void**>(&pMapper2))))
    {
        pMapper2->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, clsid);
        pMapper2->Release();
    }
    IFilterMapper* pMapper = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IFilterMapper, reinterpret_cast<void**>(&pMapper))))
    {
        pMapper->UnregisterFilter(clsid);
        pMapper->Release();
    }
    for (const std::wstring& key : {MapperInstanceKey(clsid), MapperV1Key(clsid), ClassKey(clsid),
                                    PlugInHostKey(clsid), SynthHostKey(clsid)})
        RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
}

// RegDeleteKeyW refuses a key that still has subkeys, so the parents stay while other plug-ins are
// registered under them.
void RemoveEmptyHostKeyParents()
{
    RegDeleteKeyW(HKEY_CLASSES_ROOT, L"TarnwickPlugIns");
    RegDeleteKeyW(HKEY_CLASSES_ROOT, L"ZelSoftSynths");
}
