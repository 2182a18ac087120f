// g_InPlaceSlots with its 32 entry points, and the creation function they lead to.
#include "InPlaceCreation.h"

#include "CreateWrapper.h"
#include "FactoryRegistry.h"
#include "InPlaceFilter.h"

FactorySlotTable<IFilterFactory> g_InPlaceSlots =
    MakeFactorySlotTable<IFilterFactory, CreateInPlaceFilter>();

CUnknown* CreateInPlaceFilter(int nSlot, LPUNKNOWN pUnkOuter, HRESULT* phr)
{
    return CreateWrapper<CInPlaceFilter>(g_InPlaceSlots, nSlot, pUnkOuter, phr);
}
