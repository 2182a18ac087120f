// Drawing the play status line.
#include "PlayStatus.h"

#include <cwchar>

#include "Console.h"

void CPlayStatus::Show(const SPlayState& state)
{
    if (!m_bEnabled) return;
    // Redrawn when the tenth of a second shown, or anything else on the line, changes.
    const long lTenths = static_cast<long>(state.m_dPositionSeconds * 10.0);
    if (m_bDrawn && lTenths == m_lLastTenths && state.m_cQualityMessages == m_cLastMessages &&
        state.m_bPaused == m_bLastPaused)
    {
        return;
    }
    m_lLastTenths = lTenths;
    m_cLastMessages = state.m_cQualityMessages;
    m_bLastPaused = state.m_bPaused;
    wchar_t szLoad[32] = L"no meter";
    if (state.m_dLoad >= 0.0)
    {
        std::swprintf(szLoad, sizeof(szLoad) / sizeof(szLoad[0]), L"%.3f", state.m_dLoad);
    }
    PrintErr(L"\r  %7.2f / %.2f s  load %ls  quality messages %ld (late %ld)%ls   ",
             state.m_dPositionSeconds, state.m_dDurationSeconds, szLoad,
             static_cast<long>(state.m_cQualityMessages), static_cast<long>(state.m_cLateMessages),
             state.m_bPaused ? L"  [paused]" : L"");
    m_bDrawn = true;
}

void CPlayStatus::Finish()
{
    if (m_bDrawn) PrintErr(L"\n");
    m_bDrawn = false;
}
