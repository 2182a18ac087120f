// Emptying a filter graph's event queue.
#pragma once

#include <windows.h>
#include <dshow.h>

// Takes and frees every event already queued, without waiting for more; returns how
// many of them had code lEventCode.
LONG DrainEvents(IMediaEvent* pEvent, long lEventCode = 0);
