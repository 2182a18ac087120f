// COM entry points of a plug-in DLL, forwarded to DShowProxy.dll. The library serves
// the factories this DLL added while it loaded.
#include <windows.h>

#include "ActiveMovieManager.h"

// The linker's symbol for this module's own base address, its module handle.
extern "C" IMAGE_DOS_HEADER __ImageBase;

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    return CActiveMovieManager::GetClassObject(rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow()
{
    return CActiveMovieManager::CanUnloadNow();
}

STDAPI DllRegisterServer()
{
    return CActiveMovieManager::RegisterServer(reinterpret_cast<HINSTANCE>(&__ImageBase));
}

STDAPI DllUnregisterServer()
{
    return CActiveMovieManager::UnregisterServer();
}
