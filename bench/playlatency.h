// What a filter adds between the source and the platform's audio renderer while a graph
// plays in real time: a timing tap on either side of the filter (File Source, WAVE
// Parser, tap, the filter, tap, the DirectSound Renderer under its own clock).
#pragma once

#include <windows.h>
#include <strmif.h>

#include <string>

struct SPlayLatency
{
    LONG m_cSamples = 0;         // samples that reached the renderer's tap
    double m_dMeanHeldMs = 0.0;  // source time that had arrived at the filter but not
    double m_dMaxHeldMs = 0.0;   //   the renderer, at each arrival there (media time)
    double m_dMeanWallMs = 0.0;  // wall time from the source's sample covering an output
    double m_dMaxWallMs = 0.0;   //   sample's start to that output sample's arrival
    double m_dShiftMs = 0.0;     // first output start less first input start
    double m_dMinLeadMs = 0.0;   // how far ahead of the clock samples reach the renderer,
    double m_dMeanLeadMs = 0.0;  //   at least and on average
};

// [COM initialised] Plays file through pPlugIn (null: the taps alone, for comparison)
// to the end, at most dTimeoutSeconds; S_OK with the measure, or the failure.
HRESULT MeasurePlayLatency(const std::wstring& file, IBaseFilter* pPlugIn, double dTimeoutSeconds,
                           SPlayLatency* pLatency);
