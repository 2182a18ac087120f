// The kinds' slot tables, each bound to the wrapper its slots make. Constant-initialised,
// so every table is complete before any plug-in loads.
#include "KindSlotTables.h"

#include "AsyncFilter.h"
#include "BufToBufFilter.h"
#include "CreateWrapper.h"
#include "FactoryRegistry.h"
#include "InPlaceFilter.h"
#include "ParameterPageCreation.h"
#include "PropPage.h"

FactorySlotTable<IFilterFactory> g_InPlaceSlots =
    MakeFactorySlotTable<IFilterFactory, CreateInPlaceFilter>();
FactorySlotTable<IFilterFactory> g_BufToBufSlots =
    MakeFactorySlotTable<IFilterFactory, CreateBufToBufFilter>();
FactorySlotTable<IFilterFactory> g_AsyncSlots =
    MakeFactorySlotTable<IFilterFactory, CreateAsyncFilter>();
FactorySlotTable<IPropPageFactory> g_PropPageSlots =
    MakeFactorySlotTable<IPropPageFactory, CreatePropPage>();

// The generic parameter page is served after the plug-ins' classes. Bound while the
// library's static objects are made, before any plug-in can ask for a class.
namespace
{
const bool g_bLibraryClassesBound = (g_pfnLibraryClassObject = GetParameterPageClassObject, true);
}  // namespace

CUnknown* CreateInPlaceFilter(int nSlot, LPUNKNOWN pUnkOuter, HRESULT* phr)
{
    return CreateWrapper<CInPlaceFilter>(g_InPlaceSlots, nSlot, pUnkOuter, phr);
}

CUnknown* CreateBufToBufFilter(int nSlot, LPUNKNOWN pUnkOuter, HRESULT* phr)
{
    return CreateWrapper<CBufToBufFilter>(g_BufToBufSlots, nSlot, pUnkOuter, phr);
}

CUnknown* CreateAsyncFilter(int nSlot, LPUNKNOWN pUnkOuter, HRESULT* phr)
{
    return CreateWrapper<CAsyncFilter>(g_AsyncSlots, nSlot, pUnkOuter, phr);
}

CUnknown* CreatePropPage(int nSlot, LPUNKNOWN pUnkOuter, HRESULT* phr)
{
    return CreateWrapper<CPropPage>(g_PropPageSlots, nSlot, pUnkOuter, phr);
}
