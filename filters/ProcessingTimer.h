// Times one processing call of a plug-in for the filter's load meter.
#pragma once

#include <windows.h>

#include "PlugInFilter.h"

// [streaming thread, receive lock held] Lives on the stack around the one call that
// hands audio to the plug-in. Reads the counter only when the meter was on at
// construction; Stop then adds the elapsed ticks and the call's frames, whether the call
// succeeded or not. A call during which the meter is switched on is not counted.
class CProcessingTimer
{
public:
    explicit CProcessingTimer(const CPlugInFilter& filter)
        : m_bTimed(filter.m_bMonitorEnabled != FALSE), m_llStart(m_bTimed ? Now() : 0)
    {
    }

    void Stop(CPlugInFilter& filter, LONG cFrames) const
    {
        if (!m_bTimed) return;
        filter.m_llTicks += Now() - m_llStart;
        filter.m_llFrames += cFrames;
    }

private:
    static LONGLONG Now()
    {
        LARGE_INTEGER li;
        QueryPerformanceCounter(&li);
        return li.QuadPart;
    }

    const bool m_bTimed;
    const LONGLONG m_llStart;
};
