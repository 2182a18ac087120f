// The exported members of CActiveMovieManager that the class objects answer; the
// AddFactory overloads live where the kinds are composed, RegisterServer and
// UnregisterServer with the registration code.
#include "ActiveMovieManager.h"

#include "FactoryRegistry.h"
#include "dllentry.h"

CActiveMovieManager& CActiveMovieManager::operator=(const CActiveMovieManager&)
{
    return *this;
}

// The plug-ins' classes first, then the classes the library serves itself.
long CActiveMovieManager::GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    const HRESULT hr = DllGetClassObject(rclsid, riid, ppv);
    if (hr != CLASS_E_CLASSNOTAVAILABLE || !g_pfnLibraryClassObject) return hr;
    return g_pfnLibraryClassObject(rclsid, riid, ppv);
}

long CActiveMovieManager::CanUnloadNow()
{
    return DllCanUnloadNow();
}
