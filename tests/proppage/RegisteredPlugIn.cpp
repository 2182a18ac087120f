// Registering a plug-in DLL of the build for the COM road of the page tests.
#include "RegisteredPlugIn.h"

#include "ToolRunner.h"

namespace
{
typedef HRESULT(STDAPICALLTYPE* PFNServerEntry)();

PFNServerEntry EntryOf(HMODULE hModule, const char* pName)
{
    return reinterpret_cast<PFNServerEntry>(
        reinterpret_cast<void*>(GetProcAddress(hModule, pName)));
}
}  // namespace

CRegisteredPlugIn::CRegisteredPlugIn(const wchar_t* pName)
{
    const std::wstring path = BinDirectory() + L"\\" + pName;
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
}
