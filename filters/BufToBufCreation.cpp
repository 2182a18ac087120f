// g_BufToBufSlots with its 32 entry points, and the creation function they lead to.
#include "BufToBufCreation.h"

#include "BufToBufFilter.h"
#include "CreateWrapper.h"
#include "FactoryRegistry.h"

FactorySlotTable<IFilterFactory> g_BufToBufSlots =
    MakeFactorySlotTable<IFilterFactory, CreateBufToBufFilter>();

CUnknown* CreateBufToBufFilter(int nSlot, LPUNKNOWN pUnkOuter, HRESULT* phr)
{
    return CreateWrapper<CBufToBufFilter>(g_BufToBufSlots, nSlot, pUnkOuter, phr);
}
