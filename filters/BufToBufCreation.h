// Creation of buffer-to-buffer filters from g_BufToBufSlots.
#pragma once

#include "combase.h"

// CreateWrapper for CBufToBufFilter over g_BufToBufSlots: the CUnknown of its
// CTransformFilter base, with no reference, or null with *phr set. [application thread]
CUnknown* CreateBufToBufFilter(int nSlot, LPUNKNOWN pUnkOuter, HRESULT* phr);
