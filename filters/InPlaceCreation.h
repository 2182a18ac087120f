// Creation of in-place filters (in-place and soft-synth kinds) from g_InPlaceSlots.
#pragma once

#include "combase.h"

// Builds a CInPlaceFilter around the factory in slot nSlot of g_InPlaceSlots and returns
// the CUnknown of its CTransInPlaceFilter base, with no reference. Null with *phr set on
// failure: E_UNEXPECTED for an empty slot, E_OUTOFMEMORY when the filter cannot be
// allocated, or the constructor's failure (the half-built filter is destroyed). On
// success *phr stays as the constructor left it. [application thread]
CUnknown* CreateInPlaceFilter(int nSlot, LPUNKNOWN pUnkOuter, HRESULT* phr);
