// Each kind's slot table and the creation function its 32 entry points lead to. A new
// kind adds its table and creation function here, and its AddFactory overload.
#pragma once

#include "ActiveMovieManager.h"
#include "FactorySlotTable.h"

// In-place and soft-synth factories share one table; both are used as IFilterFactory.
extern FactorySlotTable<IFilterFactory> g_InPlaceSlots;
extern FactorySlotTable<IFilterFactory> g_BufToBufSlots;
extern FactorySlotTable<IFilterFactory> g_AsyncSlots;
extern FactorySlotTable<IPropPageFactory> g_PropPageSlots;

// CreateWrapper over the kind's table: the new object's identity (the CUnknown of the
// filter's transform base, or of the page), with no reference, or null with *phr set.
// [application thread; a page's on its user-interface thread]
CUnknown* CreateInPlaceFilter(int nSlot, LPUNKNOWN pUnkOuter, HRESULT* phr);
CUnknown* CreateBufToBufFilter(int nSlot, LPUNKNOWN pUnkOuter, HRESULT* phr);
CUnknown* CreateAsyncFilter(int nSlot, LPUNKNOWN pUnkOuter, HRESULT* phr);
CUnknown* CreatePropPage(int nSlot, LPUNKNOWN pUnkOuter, HRESULT* phr);
