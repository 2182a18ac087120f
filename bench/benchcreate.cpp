// Creation of the compared filters.
#include "benchcreate.h"

#include <new>

#include "platformguids.h"

#include "InPlaceFilter.h"

#include "bareinplacefilter.h"
#include "benchfactory.h"

HRESULT CreateWrapper(CBenchFactory* pFactory, IBaseFilter** ppFilter)
{
    HRESULT hr = S_OK;
    CInPlaceFilter* pFilter = new (std::nothrow) CInPlaceFilter(pFactory, nullptr, &hr);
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

HRESULT CreateBare(IBaseFilter** ppFilter)
{
    HRESULT hr = S_OK;
    CBareInPlaceFilter* pFilter = new (std::nothrow) CBareInPlaceFilter(&hr);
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

HRESULT CreateGrabber(IBaseFilter** ppFilter)
{
    return CoCreateInstance(CLSID_DspSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                            reinterpret_cast<void**>(ppFilter));
}
