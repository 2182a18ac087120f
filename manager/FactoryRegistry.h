// Process-wide registry of the plug-in factories: the base classes' template table, its
// two parallel arrays and one slot table per kind. Every plug-in of the process adds to
// the same tables. Nothing here is locked: additions (on the loader thread), the reset
// and the lookups must not overlap.
#pragma once

#include "ActiveMovieManager.h"
#include "FactoryKind.h"
#include "FactorySlotTable.h"
#include "dllentry.h"

constexpr int MAX_FACTORY_TEMPLATES = 160;

// Zero when the library loads; entries 0 to g_cTemplates-1 are in use. Index n of the
// parallel arrays describes template n.
extern CFactoryTemplate g_Templates[MAX_FACTORY_TEMPLATES];
extern FactoryKind g_TemplateKinds[MAX_FACTORY_TEMPLATES];
extern IPlugInInfo* g_TemplateInfo[MAX_FACTORY_TEMPLATES];  // null for a property page
// A counted reference to the plug-in DLL that added template n (null when the factory is
// the library's or the program's own). Every pointer of an entry is borrowed from that
// DLL, so it stays loaded while the entry does: a host freeing a plug-in whose
// DllCanUnloadNow said S_OK, while another keeps the library loaded, leaves no entry
// pointing into unmapped memory.
extern HMODULE g_TemplateModules[MAX_FACTORY_TEMPLATES];

// In-place and soft-synth factories share one table; both are used as IFilterFactory.
extern FactorySlotTable<IFilterFactory> g_InPlaceSlots;
extern FactorySlotTable<IFilterFactory> g_BufToBufSlots;
extern FactorySlotTable<IFilterFactory> g_AsyncSlots;
extern FactorySlotTable<IPropPageFactory> g_PropPageSlots;
// The class object of the library's generic parameter page (proppage/), served after
// the plug-ins' classes.
HRESULT GetParameterPageClassObject(REFCLSID rclsid, REFIID riid, void** ppv);

// Adds pFactory as the next template and the next slot of table: S_OK; E_POINTER for a
// null factory (checked first); E_UNEXPECTED when the template table or the slot table is
// full; E_NOTIMPL when the table has no entry point for the slot, as for a kind whose
// wrapper this build lacks. On failure nothing changes and the factory is not called;
// otherwise GetName, then GetClsid, is called once each and both results are kept as given.
template <typename TFactory>
HRESULT AddFactoryEntry(TFactory* pFactory, FactorySlotTable<TFactory>& table, IPlugInInfo* pInfo,
                        FactoryKind kind);

// Empties every table by setting the counts to 0 and drops the module references, which
// lets a plug-in DLL the caller already freed unload here; the old entries stay behind
// until later additions overwrite them. Called only by RegisterAX, after its FreeLibrary.
void ResetFactoryRegistry();
