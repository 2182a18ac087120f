// The template table, its parallel arrays, and the routine every AddFactory overload uses.
#include "FactoryRegistry.h"

CFactoryTemplate g_Templates[MAX_FACTORY_TEMPLATES];
int g_cTemplates;
FactoryKind g_TemplateKinds[MAX_FACTORY_TEMPLATES];
IPlugInInfo* g_TemplateInfo[MAX_FACTORY_TEMPLATES];
HMODULE g_TemplateModules[MAX_FACTORY_TEMPLATES];
int* g_TemplateSlotCounts[MAX_FACTORY_TEMPLATES];
PFN_LIBRARY_CLASS_OBJECT g_pfnLibraryClassObject = nullptr;

namespace
{
// A counted reference to the module whose code holds the factory's method table, or null
// when that is the library's own module or the program's (neither unloads before us).
// Taken on the loader thread while the plug-in initialises; the loader lock it holds is
// re-entrant, and nothing is loaded.
HMODULE ReferenceFactoryModule(const void* pFactory)
{
    const void* pMethods = *static_cast<const void* const*>(pFactory);
    HMODULE hModule = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, static_cast<LPCWSTR>(pMethods),
                            &hModule))
        return nullptr;
    HMODULE hOwn = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&g_TemplateModules), &hOwn);
    if (hModule == hOwn || hModule == GetModuleHandleW(nullptr))
    {
        FreeLibrary(hModule);
        return nullptr;
    }
    return hModule;
}
}  // namespace

template <typename TFactory>
HRESULT AddFactoryEntry(TFactory* pFactory, FactorySlotTable<TFactory>& table, IPlugInInfo* pInfo,
                        FactoryKind kind)
{
    if (!pFactory) return E_POINTER;
    if (g_cTemplates >= MAX_FACTORY_TEMPLATES || table.count >= FACTORY_SLOTS) return E_UNEXPECTED;
    const int nSlot = table.count;

    const int n = g_cTemplates;
    CFactoryTemplate& entry = g_Templates[n];
    entry.m_Name = pFactory->GetName();
    entry.m_ClsID = pFactory->GetClsid();
    entry.m_lpfnNew = table.creators[nSlot];
    entry.m_lpfnInit = nullptr;
    g_TemplateInfo[n] = pInfo;
    g_TemplateKinds[n] = kind;
    g_TemplateModules[n] = ReferenceFactoryModule(pFactory);
    g_TemplateSlotCounts[n] = &table.count;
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
    for (int n = 0; n < g_cTemplates; ++n)
    {
        if (g_TemplateModules[n]) FreeLibrary(g_TemplateModules[n]);
        g_TemplateModules[n] = nullptr;
        if (g_TemplateSlotCounts[n]) *g_TemplateSlotCounts[n] = 0;
        g_TemplateSlotCounts[n] = nullptr;
    }
    g_cTemplates = 0;
}
