// The exported members of CActiveMovieManager that the class objects answer; the
// AddFactory overloads live where the kinds are composed, RegisterServer and
// UnregisterServer with the registration code.
#include "ActiveMovieManager.h"

#include "dllentry.h"

CActiveMovieManager& CActiveMovieManager::operator=(const CActiveMovieManager&)
{
    return *this;
}

long CActiveMovieManager::GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return DllGetClassObject(rclsid, riid, ppv);
}

long CActiveMovieManager::CanUnloadNow()
{
    return DllCanUnloadNow();
}
