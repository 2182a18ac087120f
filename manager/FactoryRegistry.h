// Process-wide registry of the plug-in factories: the base classes' template table, its
// parallel arrays and the routine that fills one template and one slot of a kind's slot
// table. The slot tables themselves are the kinds' own, defined where the library is
// composed. Every plug-in of the process adds to the same tables. Nothing here is
// locked: additions (on the loader thread), the reset and the lookups must not overlap.
#pragma once

#include "ActiveMovieManager.h"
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

// The count of the slot table that template n took its slot from (null once reset), so
// that the reset can empty every table in use without knowing the kinds.
extern int* g_TemplateSlotCounts[MAX_FACTORY_TEMPLATES];

// The class objects the library serves beside the plug-ins' (its generic parameter
// page), asked after the template table: S_OK, or CLASS_E_CLASSNOTAVAILABLE for a class
// it does not serve. Set once by the DLL's composition while the library loads, before
// any plug-in runs; null in a module that serves none.
typedef HRESULT (*PFN_LIBRARY_CLASS_OBJECT)(REFCLSID rclsid, REFIID riid, void** ppv);
extern PFN_LIBRARY_CLASS_OBJECT g_pfnLibraryClassObject;

// Adds pFactory as the next template and the next slot of table: S_OK; E_POINTER for a
// null factory (checked first); E_UNEXPECTED when the template table or the slot table is
// full. On failure nothing changes and the factory is not called; otherwise GetName,
// then GetClsid, is called once each and both results are kept as given.
template <typename TFactory>
HRESULT AddFactoryEntry(TFactory* pFactory, FactorySlotTable<TFactory>& table, IPlugInInfo* pInfo,
                        FactoryKind kind);

// Empties every table by setting the counts of the template table and of each slot
// table in use to 0, and drops the module references, which lets a plug-in DLL the
// caller already freed unload here; the old entries stay behind until later additions
// overwrite them. Called only by RegisterAX, after its FreeLibrary.
void ResetFactoryRegistry();
