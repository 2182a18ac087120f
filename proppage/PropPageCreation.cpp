// g_PropPageSlots with its 32 entry points, and the creation function they lead to.
#include "PropPageCreation.h"

#include "CreateWrapper.h"
#include "FactoryRegistry.h"
#include "PropPage.h"

FactorySlotTable<IPropPageFactory> g_PropPageSlots =
    MakeFactorySlotTable<IPropPageFactory, CreatePropPage>();

CUnknown* CreatePropPage(int nSlot, LPUNKNOWN pUnkOuter, HRESULT* phr)
{
    return CreateWrapper<CPropPage>(g_PropPageSlots, nSlot, pUnkOuter, phr);
}
