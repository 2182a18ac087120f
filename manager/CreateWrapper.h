// The one creation routine behind every slot table: the wrapper of a kind built around
// the factory held in a slot.
#pragma once

#include <new>

#include "FactorySlotTable.h"

// Builds a TWrapper around the factory in slot nSlot of table and returns its identity
// (TWrapper::Identity, the CUnknown the class object hands out), with no reference.
// Null with *phr set on failure: E_UNEXPECTED for an empty slot or one outside the
// table's count (slots beyond it may hold factories left from before a reset),
// E_OUTOFMEMORY when the wrapper cannot be allocated, or the constructor's failure (the
// half-built wrapper is deleted). On success *phr stays as the constructor left it.
// TWrapper's constructor takes (TFactory*, LPUNKNOWN, HRESULT*) and reports failure
// only through the HRESULT. [application thread]
template <class TWrapper, class TFactory>
CUnknown* CreateWrapper(FactorySlotTable<TFactory>& table, int nSlot, LPUNKNOWN pUnkOuter,
                        HRESULT* phr)
{
    TFactory* pFactory = (nSlot >= 0 && nSlot < table.count) ? table.factories[nSlot] : nullptr;
    if (!pFactory)
    {
        *phr = E_UNEXPECTED;
        return nullptr;
    }
    TWrapper* pWrapper = new (std::nothrow) TWrapper(pFactory, pUnkOuter, phr);
    if (!pWrapper)
    {
        *phr = E_OUTOFMEMORY;
        return nullptr;
    }
    if (FAILED(*phr))
    {
        delete pWrapper;
        return nullptr;
    }
    return TWrapper::Identity(pWrapper);
}
