// Streams a test source through one filter into a recording sink, in the platform's
// filter graph manager, and hands back what the sink received.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <vector>

#include "PushSource.h"

// Source -> pFilter -> sink, connected directly; runs until the sink's end of stream
// (at most dwTimeoutMs), stops, and takes the filter out of the graph again. S_OK with
// every byte received in *pData; otherwise the first failing step's result
// (VFW_E_TIMEOUT when the end of stream did not come).
HRESULT StreamThroughFilter(IBaseFilter* pFilter, const CPushSource::Config& config,
                            std::vector<BYTE>* pData, DWORD dwTimeoutMs = 60000);
