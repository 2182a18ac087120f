// The template table, its parallel arrays, and the routine every AddFactory overload uses.
#include "FactoryRegistry.h"

CFactoryTemplate g_Templates[MAX_FACTORY_TEMPLATES];
int g_cTemplates;
FactoryKind g_TemplateKinds[MAX_FACTORY_TEMPLATES];
IPlugInInfo* g_TemplateInfo[MAX_FACTORY_TEMPLATES];

template <typename TFactory>
HRESULT AddFactoryEntry(TFactory* pFactory, FactorySlotTable<TFactory>& table, IPlugInInfo* pInfo,
                        FactoryKind kind)
{
    if (!pFactory) return E_POINTER;
    if (g_cTemplates >= MAX_FACTORY_TEMPLATES || table.count >= FACTORY_SLOTS) return E_UNEXPECTED;
    const int nSlot = table.count;
    if (!table.creators[nSlot]) return E_NOTIMPL;

    const int n = g_cTemplates;
    CFactoryTemplate& entry = g_Templates[n];
    entry.m_Name = pFactory->GetName();
    entry.m_ClsID = pFactory->GetClsid();
    entry.m_lpfnNew = table.creators[nSlot];
    entry.m_lpfnInit = nullptr;
    g_TemplateInfo[n] = pInfo;
    g_TemplateKinds[n] = kind;
    table.factories[nSlot] = pFactory;

    ++g_cTemplates;
    ++table.count;
    return S_OK;
}

template HRESULT AddFactoryEntry<IFilterFactory>(IFilterFactory*, FactorySlotTable<IFilterFactory>&,
                                                 IPlugInInfo*, FactoryKind);
template HRESULT AddFactoryEntry<IPropPageFactory>(IPropPageFactory*,
                                                   FactorySlotTable<IPropPageFactory>&,
                                                   IPlugInInfo*, FactoryKind);

void ResetFactoryRegistry()
{
    g_InPlaceSlots.count = 0;
    g_BufToBufSlots.count = 0;
    g_AsyncSlots.count = 0;
    g_PropPageSlots.count = 0;
    g_cTemplates = 0;
}
