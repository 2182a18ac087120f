// The exported members of CActiveMovieManager that the registry and the class objects
// answer; RegisterServer and UnregisterServer live with the registration code.
#include "ActiveMovieManager.h"

#include "FactoryRegistry.h"

CActiveMovieManager& CActiveMovieManager::operator=(const CActiveMovieManager&)
{
    return *this;
}

// The filter factories reach IPlugInInfo as their second base; a null factory gives a
// null pointer, and AddFactoryEntry answers E_POINTER.
long CActiveMovieManager::AddFactory(IInPlaceFactory* pFactory)
{
    return AddFactoryEntry<IFilterFactory>(pFactory, g_InPlaceSlots, pFactory, FK_INPLACE);
}

long CActiveMovieManager::AddFactory(IBufToBufFactory* pFactory)
{
    return AddFactoryEntry<IFilterFactory>(pFactory, g_BufToBufSlots, pFactory, FK_BUFTOBUF);
}

long CActiveMovieManager::AddFactory(IAsyncFactory* pFactory)
{
    return AddFactoryEntry<IFilterFactory>(pFactory, g_AsyncSlots, pFactory, FK_ASYNC);
}

long CActiveMovieManager::AddFactory(ISynthFactory* pFactory)
{
    return AddFactoryEntry<IFilterFactory>(pFactory, g_InPlaceSlots, pFactory, FK_SYNTH);
}

long CActiveMovieManager::AddFactory(IPropPageFactory* pFactory)
{
    return AddFactoryEntry<IPropPageFactory>(pFactory, g_PropPageSlots, nullptr, FK_PROPPAGE);
}

// The plug-ins' classes first, then the library's own generic page.
long CActiveMovieManager::GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    const HRESULT hr = DllGetClassObject(rclsid, riid, ppv);
    if (hr != CLASS_E_CLASSNOTAVAILABLE) return hr;
    return GetParameterPageClassObject(rclsid, riid, ppv);
}

long CActiveMovieManager::CanUnloadNow()
{
    return DllCanUnloadNow();
}
