// The two ends of every benchmark graph.
#include "benchends.h"

#include <new>

#include "benchsource.h"
#include "nullsink.h"

namespace
{

// Adds a new filter, which has no reference of its own yet, to the graph.
HRESULT AddNew(IFilterGraph* pGraph, IBaseFilter* pFilter, HRESULT hrNew, LPCWSTR pName)
{
    if (pFilter == nullptr) return E_OUTOFMEMORY;
    pFilter->AddRef();
    const HRESULT hr = FAILED(hrNew) ? hrNew : pGraph->AddFilter(pFilter, pName);
    pFilter->Release();
    return hr;
}

}  // namespace

HRESULT AddBenchEnds(IFilterGraph* pGraph, LONG cFrames, CBenchSource** ppSource,
                     CNullSink** ppSink)
{
    HRESULT hrNew = S_OK;
    CBenchSource* pSource = new (std::nothrow) CBenchSource(cFrames, &hrNew);
    HRESULT hr = AddNew(pGraph, pSource, hrNew, L"Source");
    if (FAILED(hr)) return hr;
    *ppSource = pSource;

    hrNew = S_OK;
    CNullSink* pSink = new (std::nothrow) CNullSink(&hrNew);
    hr = AddNew(pGraph, pSink, hrNew, L"Sink");
    if (FAILED(hr)) return hr;
    *ppSink = pSink;
    return S_OK;
}
