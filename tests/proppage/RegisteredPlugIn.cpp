// Registering a plug-in DLL of the build for the COM road of the page tests.
#include "RegisteredPlugIn.h"

#include <objbase.h>

#include "ToolRunner.h"

namespace
{
// The constructor notes which of the given class keys are absent, then loads the DLL and calls its
// registration entry; the destructor unregisters, unloads and deletes just the noted keys.
typedef HRESULT(STDAPICALLTYPE* PFNServerEntry)();

PFNServerEntry EntryOf(HMODULE hModule, const char* pName)
{
    return reinterpret_cast<PFNServerEntry>(
        reinterpret_cast<void*>(GetProcAddress(hModule, pName)));
}
}  // namespace

CRegisteredPlugIn::CRegisteredPlugIn(const wchar_t* pName, std::initializer_list<CLSID> classes)
{
    for (const CLSID& clsid : classes)
    {
        wchar_t szClsid[40] = L"";
        StringFromGUID2(clsid, szClsid, 40);
        const std::wstring key = std::wstring(L"CLSID\\") + szClsid;
        HKEY hKey = nullptr;
        // This check must come before registration, or keys that the DLL adds would look as if
        // they had been there already.
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hKey) == ERROR_SUCCESS)
            RegCloseKey(hKey);
        else
            m_addedClassKeys.push_back(key);
    }
    const std::wstring path = BinDirectory() + L"\\" + pName;
    // The altered search path makes the loader look for the DLL's dependencies in the DLL's own
    // directory.
    m_hModule = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    PFNServerEntry pfnRegister = m_hModule ? EntryOf(m_hModule, "DllRegisterServer") : nullptr;
    if (pfnRegister) m_hrRegister = pfnRegister();
}

CRegisteredPlugIn::~CRegisteredPlugIn()
{
    if (!m_hModule) return;
    PFNServerEntry pfnUnregister = EntryOf(m_hModule, "DllUnregisterServer");
    if (SUCCEEDED(m_hrRegister) && pfnUnregister) pfnUnregister();
    FreeLibrary(m_hModule);
    // The result is ignored, as unregistration may have removed the key already.
    for (const std::wstring& key : m_addedClassKeys) RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
}
