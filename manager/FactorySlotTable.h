// Per-kind table binding fixed creation entry points to the factories they create from.
// A creation function of the base classes gets no context, so entry point j of a table
// knows its slot number j and reads the factory stored in slot j.
#pragma once

#include <cstddef>
#include <utility>

#include "combase.h"

constexpr int FACTORY_SLOTS = 32;  // slots per table

// Plain aggregate: constant-initialised, so it is complete before any plug-in loads.
// Not locked; additions, the reset and lookups must not overlap.
template <typename TFactory>
struct FactorySlotTable
{
    int count;                                 // slots 0 to count-1 are in use
    LPFNNewCOMObject creators[FACTORY_SLOTS];  // entry point of each slot, fixed at build
    TFactory* factories[FACTORY_SLOTS];        // borrowed from the plug-in, never freed
};

// Creation function of a table: slot number, outer unknown and result in; the new
// object's CUnknown (with no reference) or null with the failure in *phr.
typedef CUnknown* (*PFNCreateInSlot)(int nSlot, LPUNKNOWN pUnkOuter, HRESULT* phr);

// Entry point of slot N: passes N and both arguments on to the table's creation function.
template <PFNCreateInSlot pfnCreate, int N>
CUnknown* CALLBACK CreateInSlot(LPUNKNOWN pUnkOuter, HRESULT* phr)
{
    return pfnCreate(N, pUnkOuter, phr);
}

template <typename TFactory, PFNCreateInSlot pfnCreate, std::size_t... I>
constexpr FactorySlotTable<TFactory> MakeFactorySlotTable(std::index_sequence<I...>)
{
    return FactorySlotTable<TFactory>{0, {&CreateInSlot<pfnCreate, static_cast<int>(I)>...}, {}};
}

// An empty table whose 32 entry points all lead to pfnCreate.
template <typename TFactory, PFNCreateInSlot pfnCreate>
constexpr FactorySlotTable<TFactory> MakeFactorySlotTable()
{
    return MakeFactorySlotTable<TFactory, pfnCreate>(std::make_index_sequence<FACTORY_SLOTS>());
}
