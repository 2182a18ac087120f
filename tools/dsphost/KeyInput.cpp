// Console keys for dsphost play.
#include "KeyInput.h"

CKeyInput::CKeyInput()
{
    HANDLE hInput = GetStdHandle(STD_INPUT_HANDLE);
    DWORD dwMode = 0;
    if (hInput != nullptr && hInput != INVALID_HANDLE_VALUE && GetConsoleMode(hInput, &dwMode))
    {
        m_hInput = hInput;
    }
}

EPlayKey CKeyInput::Poll()
{
    if (m_hInput == nullptr) return kKeyNone;
    DWORD cEvents = 0;
    while (GetNumberOfConsoleInputEvents(m_hInput, &cEvents) && cEvents > 0)
    {
        INPUT_RECORD record = {};
        DWORD cRead = 0;
        if (!ReadConsoleInputW(m_hInput, &record, 1, &cRead) || cRead == 0) return kKeyNone;
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
        switch (record.Event.KeyEvent.wVirtualKeyCode)
        {
            case VK_SPACE:
                return kKeyPause;
            case VK_LEFT:
                return kKeySeekBack;
            case VK_RIGHT:
                return kKeySeekForward;
            case VK_ESCAPE:
            case 'Q':
                return kKeyQuit;
            default:
                break;
        }
        const wchar_t ch = record.Event.KeyEvent.uChar.UnicodeChar;
        if (ch == L' ') return kKeyPause;
        if (ch == L'q' || ch == L'Q') return kKeyQuit;
    }
    return kKeyNone;
}
