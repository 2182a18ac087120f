// Creation of the converting filters.
#include "convertingcreate.h"

#include "AsyncFilter.h"
#include "BufToBufFilter.h"

#include "benchnewfilter.h"
#include "convertprocessors.h"

// Passes each factory on as an IFilterFactory, with a null LPUNKNOWN. The casts need the complete
// factory classes, which convertingcreate.h only declares, hence the include of
// convertprocessors.h.
HRESULT CreateBufToBufFilter(CBenchBufToBufFactory* pFactory, IBaseFilter** ppFilter)
{
    return NewBenchFilter<CBufToBufFilter>(ppFilter, static_cast<IFilterFactory*>(pFactory),
                                           static_cast<LPUNKNOWN>(nullptr));
}

HRESULT CreateAsyncFilter(CBenchAsyncFactory* pFactory, IBaseFilter** ppFilter)
{
    return NewBenchFilter<CAsyncFilter>(ppFilter, static_cast<IFilterFactory*>(pFactory),
                                        static_cast<LPUNKNOWN>(nullptr));
}
