// The filters the benchmarks compare, each returned with a reference for the caller.
#pragma once

#include "streams.h"

class CBenchFactory;

// A CInPlaceFilter around a processor of the factory.
HRESULT CreateWrapper(CBenchFactory* pFactory, IBaseFilter** ppFilter);
// A CBareInPlaceFilter.
HRESULT CreateBare(IBaseFilter** ppFilter);
// The platform's Sample Grabber, with no callback and no buffering.
HRESULT CreateGrabber(IBaseFilter** ppFilter);
