// Creation of property pages from g_PropPageSlots.
#pragma once

#include "combase.h"

// Builds a CPropPage around the factory in slot nSlot of g_PropPageSlots and returns its
// CUnknown, with no reference; null with *phr set on failure, as CreateWrapper gives.
// [user-interface thread]
CUnknown* CreatePropPage(int nSlot, LPUNKNOWN pUnkOuter, HRESULT* phr);
