// Finding a filter's pins through its public pin enumerator.
#pragma once

#include <windows.h>
#include <dshow.h>

// The filter's first pin of that direction, counted; null when there is none.
IPin* FindPinByDirection(IBaseFilter* pFilter, PIN_DIRECTION dir);
