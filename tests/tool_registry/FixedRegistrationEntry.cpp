// COM entry points of a plug-in whose registration entry points do no work and return
// HOSTCMD_REGISTER_RESULT: a DLL that claims success without writing a key (S_OK), or
// one that fails (E_FAIL). The class object road is the library's, as usual.
#include <windows.h>

#include "ActiveMovieManager.h"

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
    return HOSTCMD_REGISTER_RESULT;
}

STDAPI DllUnregisterServer()
{
    return HOSTCMD_REGISTER_RESULT;
}
