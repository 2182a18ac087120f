// The one stream format of the benchmarks, pin lookup by direction and direct connection.
#pragma once

#include "streams.h"

// 44.1 kHz stereo 16-bit PCM: 4 bytes a frame.
const LONG g_cbBenchFrame = 4;
const LONG g_nBenchRate = 44100;

// Fills *pmt with the benchmark's PCM type.
HRESULT BuildBenchType(CMediaType* pmt);

// The filter's first pin of that direction, with a reference for the caller.
HRESULT FindPinByDirection(IBaseFilter* pFilter, PIN_DIRECTION dir, IPin** ppPin);

// Connects pUp's first output pin to pDown's first input pin with exactly *pmt.
HRESULT ConnectDirectly(IFilterGraph* pGraph, IBaseFilter* pUp, IBaseFilter* pDown,
                        const CMediaType* pmt);
