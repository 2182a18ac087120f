// The four kinds' slot tables, as the registry's tests link them in place of the wrappers.
#include "RecordingSlotTables.h"

const HRESULT E_RECORDED = static_cast<HRESULT>(0x8004F00DL);
int g_nCreatedTable = -1;
int g_nCreatedSlot = -1;

namespace
{
template <int TABLE>
CUnknown* RecordCreation(int nSlot, LPUNKNOWN, HRESULT* phr)
{
    g_nCreatedTable = TABLE;
    g_nCreatedSlot = nSlot;
    *phr = E_RECORDED;
    return nullptr;
}
}  // namespace

FactorySlotTable<IFilterFactory> g_InPlaceSlots =
    MakeFactorySlotTable<IFilterFactory, RecordCreation<FK_INPLACE>>();
FactorySlotTable<IFilterFactory> g_BufToBufSlots =
    MakeFactorySlotTable<IFilterFactory, RecordCreation<FK_BUFTOBUF>>();
FactorySlotTable<IFilterFactory> g_AsyncSlots =
    MakeFactorySlotTable<IFilterFactory, RecordCreation<FK_ASYNC>>();
FactorySlotTable<IPropPageFactory> g_PropPageSlots =
    MakeFactorySlotTable<IPropPageFactory, RecordCreation<FK_PROPPAGE>>();
