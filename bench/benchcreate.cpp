// Creation of the compared filters.
#include "benchcreate.h"

#include "platformguids.h"

#include "InPlaceFilter.h"

#include "bareinplacefilter.h"
#include "benchfactory.h"
#include "benchnewfilter.h"

// Wraps the construction of each compared filter behind one signature, so callers hold a plain
// IBaseFilter and own one reference.
HRESULT CreateWrapper(CBenchFactory* pFactory, IBaseFilter** ppFilter)
{
    return NewBenchFilter<CInPlaceFilter>(ppFilter, static_cast<IFilterFactory*>(pFactory),
                                          static_cast<LPUNKNOWN>(nullptr));
}

HRESULT CreateBare(IBaseFilter** ppFilter)
{
    return NewBenchFilter<CBareInPlaceFilter>(ppFilter);
}

HRESULT CreateGrabber(IBaseFilter** ppFilter)
{
    // Needs COM initialised on the calling thread; otherwise this returns an error.
    return CoCreateInstance(CLSID_DspSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                            reinterpret_cast<void**>(ppFilter));
}
