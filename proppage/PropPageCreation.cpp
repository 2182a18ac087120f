// g_PropPageSlots with its 32 entry points, and the creation function they lead to; the
// class object of the library's generic parameter page.
#include "PropPageCreation.h"

#include <new>

#include "CreateWrapper.h"
#include "FactoryRegistry.h"
#include "ParameterPageCreation.h"
#include "PropPage.h"
#include "classfactory.h"

FactorySlotTable<IPropPageFactory> g_PropPageSlots =
    MakeFactorySlotTable<IPropPageFactory, CreatePropPage>();

CUnknown* CreatePropPage(int nSlot, LPUNKNOWN pUnkOuter, HRESULT* phr)
{
    return CreateWrapper<CPropPage>(g_PropPageSlots, nSlot, pUnkOuter, phr);
}

HRESULT GetParameterPageClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (rclsid != CLSID_DspParameterPage) return CLASS_E_CLASSNOTAVAILABLE;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    CClassFactory* pFactory = new (std::nothrow) CClassFactory(ParameterPageTemplate());
    if (!pFactory)
    {
        *ppv = nullptr;
        return E_OUTOFMEMORY;
    }
    pFactory->AddRef();
    *ppv = static_cast<IClassFactory*>(pFactory);
    return S_OK;
}
