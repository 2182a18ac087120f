// CPlugInFilter's IPerformanceMonitor: the switch and the load computed from the totals
// that CProcessingTimer accumulates on the streaming thread.
#include "PlugInFilter.h"

// Relates time spent processing to the duration of the audio processed. Enable fetches the tick
// frequency GetLoad divides by; switching keeps the totals, which Reset clears.
BOOL STDMETHODCALLTYPE CPlugInFilter::Enable(BOOL bEnable)
{
    if (bEnable == m_bMonitorEnabled) return m_bMonitorEnabled;
    if (!bEnable)
    {
        m_bMonitorEnabled = FALSE;
        return FALSE;
    }
    LARGE_INTEGER liFrequency;
    liFrequency.QuadPart = 0;
    const BOOL bAvailable = QueryPerformanceFrequency(&liFrequency);
    m_llFrequency = liFrequency.QuadPart;
    m_bMonitorEnabled = bAvailable;
    return bAvailable;
}

HRESULT STDMETHODCALLTYPE CPlugInFilter::Reset()
{
    m_llTicks = 0;
    m_llFrames = 0;
    return S_OK;
}

float STDMETHODCALLTYPE CPlugInFilter::GetLoad()
{
    // Without frames or a rate there is no audio duration to divide by.
    if (m_llFrames == 0 || m_nSamplesPerSec == 0) return 0.0f;
    const double dBusySeconds = static_cast<double>(m_llTicks) / static_cast<double>(m_llFrequency);
    const double dAudioSeconds =
        static_cast<double>(m_llFrames) / static_cast<double>(m_nSamplesPerSec);
    // 4800 frames at 48000 Hz last 0.1 s, so 0.02 s busy gives 0.2.
    return static_cast<float>(dBusySeconds / dAudioSeconds);
}
