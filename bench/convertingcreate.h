// The converting filters the benchmarks compare, each around a processor of its factory
// and returned with a reference for the caller.
#pragma once

#include "streams.h"

class CBenchAsyncFactory;
class CBenchBufToBufFactory;

HRESULT CreateBufToBufFilter(CBenchBufToBufFactory* pFactory, IBaseFilter** ppFilter);
HRESULT CreateAsyncFilter(CBenchAsyncFactory* pFactory, IBaseFilter** ppFilter);
