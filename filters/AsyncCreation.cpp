// g_AsyncSlots with its 32 entry points, and the creation function they lead to.
#include "AsyncCreation.h"

#include "AsyncFilter.h"
#include "CreateWrapper.h"
#include "FactoryRegistry.h"

FactorySlotTable<IFilterFactory> g_AsyncSlots =
    MakeFactorySlotTable<IFilterFactory, CreateAsyncFilter>();

CUnknown* CreateAsyncFilter(int nSlot, LPUNKNOWN pUnkOuter, HRESULT* phr)
{
    return CreateWrapper<CAsyncFilter>(g_AsyncSlots, nSlot, pUnkOuter, phr);
}
