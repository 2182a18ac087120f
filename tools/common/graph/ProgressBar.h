// A one-line progress bar on stderr, redrawn in place with a carriage return.
#pragma once

class CProgressBar
{
public:
    // A disabled bar prints nothing.
    explicit CProgressBar(bool bEnabled) : m_bEnabled(bEnabled) {}

    // Redraws when the shown percentage or tenth of a second changes; positions beyond
    // the duration show as the duration.
    void Show(double dPositionSeconds, double dDurationSeconds);
    // Ends the line if anything was drawn.
    void Finish();

private:
    bool m_bEnabled;
    bool m_bDrawn = false;
    int m_iLastPercent = -1;
    long m_lLastTenths = -1;
};
