// Creation of asynchronous filters from g_AsyncSlots.
#pragma once

#include "combase.h"

// CreateWrapper for CAsyncFilter over g_AsyncSlots: the CUnknown of its
// CTransformFilter base, with no reference, or null with *phr set. [application thread]
CUnknown* CreateAsyncFilter(int nSlot, LPUNKNOWN pUnkOuter, HRESULT* phr);
