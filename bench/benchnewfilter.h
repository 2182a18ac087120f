// Creation of a filter of the benchmarks from its constructor's arguments.
#pragma once

#include <new>

#include "streams.h"

// A new TFilter(args..., &hr) with a reference for the caller in *ppFilter; the
// constructor's failure, or E_OUTOFMEMORY.
template <class TFilter, class... TArgs>
HRESULT NewBenchFilter(IBaseFilter** ppFilter, TArgs... args)
{
    if (ppFilter == nullptr) return E_POINTER;
    *ppFilter = nullptr;
    HRESULT hr = S_OK;
    TFilter* pFilter = new (std::nothrow) TFilter(args..., &hr);
    if (pFilter == nullptr) return E_OUTOFMEMORY;
    if (FAILED(hr))
    {
        delete pFilter;
        return hr;
    }
    IBaseFilter* pBase = pFilter;
    pBase->AddRef();
    *ppFilter = pBase;
    return S_OK;
}
