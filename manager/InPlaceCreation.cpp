// g_InPlaceSlots with its 32 entry points, and the creation function they lead to.
#include "InPlaceCreation.h"

#include <new>

#include "FactoryRegistry.h"
#include "InPlaceFilter.h"

FactorySlotTable<IFilterFactory> g_InPlaceSlots =
    MakeFactorySlotTable<IFilterFactory, CreateInPlaceFilter>();

CUnknown* CreateInPlaceFilter(int nSlot, LPUNKNOWN pUnkOuter, HRESULT* phr)
{
    // The range test must come before the array read; a slot number outside 0 to 31 and an empty
    // slot both end as E_UNEXPECTED.
    IFilterFactory* pFactory =
        (nSlot >= 0 && nSlot < FACTORY_SLOTS) ? g_InPlaceSlots.factories[nSlot] : nullptr;
    if (!pFactory)
    {
        *phr = E_UNEXPECTED;
        return nullptr;
    }
    CInPlaceFilter* pFilter = new (std::nothrow) CInPlaceFilter(pFactory, pUnkOuter, phr);
    if (!pFilter)
    {
        *phr = E_OUTOFMEMORY;
        return nullptr;
    }
    // This reads *phr even when the constructor left it alone, so the caller must pass it in
    // holding a success code.
    if (FAILED(*phr))
    {
        delete pFilter;
        return nullptr;
    }
    return static_cast<CTransInPlaceFilter*>(pFilter);
}
