// Drawing the host tool's progress bar.
#include "ProgressBar.h"

#include <cmath>

#include "Console.h"

// Draws a position as a one-line bar and skips any call whose percentage and tenth of a second
// match the last ones drawn. Show marks the line as open, and Finish uses that mark to end it just
// once.
void CProgressBar::Show(double dPositionSeconds, double dDurationSeconds)
{
    if (!m_bEnabled || !(dDurationSeconds > 0.0))
    {
        return;
    }
    double dPosition = std::fmin(std::fmax(dPositionSeconds, 0.0), dDurationSeconds);
    int iPercent = static_cast<int>(100.0 * dPosition / dDurationSeconds);
    long lTenths = std::lround(dPosition * 10.0);
    if (iPercent == m_iLastPercent && lTenths == m_lLastTenths)
    {
        return;
    }
    m_iLastPercent = iPercent;
    m_lLastTenths = lTenths;
    const int kWidth = 30;
    wchar_t szBar[kWidth + 1];
    // Rounds down: 25 percent fills 25 * 30 / 100 = 7 cells.
    int cFilled = iPercent * kWidth / 100;
    for (int i = 0; i < kWidth; ++i)
    {
        szBar[i] = i < cFilled ? L'#' : L'-';
    }
    szBar[kWidth] = L'\0';
    PrintErr(L"\r[%ls] %3d%%  %.1f of %.1f s", szBar, iPercent, dPosition, dDurationSeconds);
    m_bDrawn = true;
}

void CProgressBar::Finish()
{
    if (m_bDrawn)
    {
        PrintErr(L"\n");
        m_bDrawn = false;
    }
}
