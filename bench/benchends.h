// The two ends of every benchmark graph: a CBenchSource and a CNullSink added to a graph.
#pragma once

#include "streams.h"

class CBenchSource;
class CNullSink;

// Makes both filters and adds them to pGraph, which then holds them; *ppSource and
// *ppSink are borrowed from the graph. On failure the graph keeps whatever it already
// holds and releases it with itself.
HRESULT AddBenchEnds(IFilterGraph* pGraph, LONG cFrames, CBenchSource** ppSource,
                     CNullSink** ppSink);
