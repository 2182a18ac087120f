// The DMO Wrapper Filter around the bench's gain DMO: its class key and its creation.
#pragma once

#include "streams.h"

// Writes HKCR\CLSID\{CLSID_BenchGainDmo}\InprocServer32 naming BenchGainDmo.dll beside
// the running program (the wrapper creates the DMO through COM, which looks there).
HRESULT RegisterGainDmo();
// Removes the key again.
void UnregisterGainDmo();

// A DMO Wrapper Filter initialised with the gain DMO, with a reference for the caller.
HRESULT CreateDmoWrapper(IBaseFilter** ppFilter);
