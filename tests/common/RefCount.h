// Reading a COM object's reference count.
#pragma once

#include <unknwn.h>

// The object's reference count, read by an AddRef and Release pair.
inline ULONG RefCount(IUnknown* pUnk)
{
    pUnk->AddRef();
    return pUnk->Release();
}
