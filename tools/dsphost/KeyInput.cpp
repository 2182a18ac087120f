// Console keys for dsphost play.
#include "KeyInput.h"

namespace
{
// The keys read so far and not yet polled, oldest first; keys beyond the ring's size
// are dropped. One ring and one reading thread for the process, as there is one console.
const LONG kRingKeys = 32;
struct SKeyRing
{
    CRITICAL_SECTION m_cs;
    EPlayKey m_Keys[kRingKeys];
    LONG m_iFirst;
    LONG m_cKeys;
};
SKeyRing g_ring;
INIT_ONCE g_ringOnce = {};  // INIT_ONCE_STATIC_INIT

EPlayKey KeyOf(const INPUT_RECORD& record)
{
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return kKeyNone;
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
    return kKeyNone;
}

// [its own thread, for the process's life] Blocks in ReadConsoleInputW, which is what
// has a console on a terminal (Wine's, under a Unix terminal) read the terminal at
// all: there, a console that is only polled for its number of events never has any.
DWORD WINAPI ReadKeys(void* pInput)
{
    const HANDLE hInput = static_cast<HANDLE>(pInput);
    for (;;)
    {
        INPUT_RECORD record = {};
        DWORD cRead = 0;
        if (!ReadConsoleInputW(hInput, &record, 1, &cRead)) return 0;
        const EPlayKey eKey = cRead == 1 ? KeyOf(record) : kKeyNone;
        if (eKey == kKeyNone) continue;
        EnterCriticalSection(&g_ring.m_cs);
        if (g_ring.m_cKeys < kRingKeys)
        {
            g_ring.m_Keys[(g_ring.m_iFirst + g_ring.m_cKeys) % kRingKeys] = eKey;
            ++g_ring.m_cKeys;
        }
        LeaveCriticalSection(&g_ring.m_cs);
    }
}

BOOL CALLBACK StartReading(INIT_ONCE*, void* pInput, void**)
{
    InitializeCriticalSection(&g_ring.m_cs);
    HANDLE hThread = CreateThread(nullptr, 0, ReadKeys, pInput, 0, nullptr);
    if (hThread == nullptr) return FALSE;
    CloseHandle(hThread);
    return TRUE;
}
}  // namespace

CKeyInput::CKeyInput()
{
    HANDLE hInput = GetStdHandle(STD_INPUT_HANDLE);
    DWORD dwMode = 0;
    if (hInput != nullptr && hInput != INVALID_HANDLE_VALUE && GetConsoleMode(hInput, &dwMode) &&
        InitOnceExecuteOnce(&g_ringOnce, StartReading, hInput, nullptr))
    {
        m_hInput = hInput;
    }
}

EPlayKey CKeyInput::Poll()
{
    if (m_hInput == nullptr) return kKeyNone;
    EPlayKey eKey = kKeyNone;
    EnterCriticalSection(&g_ring.m_cs);
    if (g_ring.m_cKeys > 0)
    {
        eKey = g_ring.m_Keys[g_ring.m_iFirst];
        g_ring.m_iFirst = (g_ring.m_iFirst + 1) % kRingKeys;
        --g_ring.m_cKeys;
    }
    LeaveCriticalSection(&g_ring.m_cs);
    return eKey;
}
