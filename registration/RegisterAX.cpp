// RegisterAX: loads a plug-in DLL, lets it register itself and empties the registry of
// the factories it added.
#include "RegisterAX.h"

#include "FactoryRegistry.h"

namespace
{

typedef HRESULT(STDAPICALLTYPE* PFNDllRegisterServer)();

// The DLL's DllRegisterServer, or null.
PFNDllRegisterServer FindDllRegisterServer(HMODULE hModule)
{
    FARPROC pfn = GetProcAddress(hModule, "DllRegisterServer");
    return reinterpret_cast<PFNDllRegisterServer>(reinterpret_cast<void (*)()>(pfn));
}

}  // namespace

extern "C" int RegisterAX(const char* pszPath)
{
    if (!pszPath) return 0;

    // The DLL's registration needs COM. This is never balanced by CoUninitialize, so
    // COM stays initialised on the calling thread.
    CoInitialize(nullptr);

    HMODULE hModule = LoadLibraryA(pszPath);
    if (reinterpret_cast<UINT_PTR>(hModule) <= 32) return 0;

    const PFNDllRegisterServer pfnRegister = FindDllRegisterServer(hModule);
    const bool bRegistered = pfnRegister && SUCCEEDED(pfnRegister());

    FreeLibrary(hModule);
    // The unloaded DLL's factories must not stay reachable.
    ResetFactoryRegistry();
    return bRegistered ? 1 : 0;
}
