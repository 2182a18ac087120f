// The status line of dsphost play on stderr, redrawn in place: position and duration,
// the plug-in filter's load, the renderer's quality messages, and whether it is paused.
#pragma once

#include <windows.h>

struct SPlayState
{
    double m_dPositionSeconds = 0.0;
    double m_dDurationSeconds = 0.0;
    double m_dLoad = -1.0;  // negative: the filter has no load meter
    LONG m_cQualityMessages = 0;
    LONG m_cLateMessages = 0;
    bool m_bPaused = false;
};

class CPlayStatus
{
public:
    // A disabled status line prints nothing.
    explicit CPlayStatus(bool bEnabled) : m_bEnabled(bEnabled) {}

    void Show(const SPlayState& state);
    // Ends the line if anything was drawn; a message printed next starts on a line of
    // its own.
    void Finish();

private:
    bool m_bEnabled;
    bool m_bDrawn = false;
    long m_lLastTenths = -1;
    LONG m_cLastMessages = 0;
    bool m_bLastPaused = false;
};
