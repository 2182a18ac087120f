// The media types a filter's output pin offers once its input is connected: the filter is
// fed by File Source (Async) and the WAVE Parser from a short silent WAV file of the
// input format, in the platform's filter graph, and taken out of it again afterwards.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <strmif.h>

#include <string>
#include <vector>

// S_OK with one description per offered type (none for a filter that offers none), or
// the failure with *pWhy saying which step failed. COM must be initialised.
HRESULT ProbeOfferedTypes(IBaseFilter* pFilter, const WAVEFORMATEX& wfx,
                          std::vector<std::wstring>* pTypes, std::wstring* pWhy);
