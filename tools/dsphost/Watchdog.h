// A time limit for a whole command: when it passes, the process ends at once with
// kExitTimedOut, whatever its other threads are doing (a plug-in that never returns
// keeps the graph from stopping, so nothing waits for it). After a failure, the clean-up
// gets a short limit of its own and ends with the failure's code.
#pragma once

#include <windows.h>

#include <atomic>

#include "ExitCodes.h"

class CWatchdog
{
public:
    CWatchdog() = default;
    CWatchdog(const CWatchdog&) = delete;
    CWatchdog& operator=(const CWatchdog&) = delete;
    // Disarms the limit and waits for the watchdog thread.
    ~CWatchdog();

    // [main thread] Starts the limit of lSeconds; false when its thread cannot start.
    bool Start(long lSeconds);
    // [any thread] What the command is doing now, named in the timeout message; a
    // string that lives for the process (a literal).
    void SetActivity(const wchar_t* pActivity) { m_pActivity.store(pActivity); }
    // [main thread] The command has failed with eCode and cleans up: from now on at most
    // kCleanupSeconds (or the remaining limit, if shorter) pass before the process ends
    // with eCode.
    void LimitCleanup(EExitCode eCode);

    static const long kCleanupSeconds = 10;

private:
    static DWORD WINAPI ThreadProc(void* pContext);

    HANDLE m_hThread = nullptr;
    HANDLE m_hDisarm = nullptr;   // manual-reset: the command is over
    HANDLE m_hChanged = nullptr;  // auto-reset: the deadline moved
    long m_lSeconds = 0;
    std::atomic<ULONGLONG> m_ullDeadline{0};  // GetTickCount64 time
    std::atomic<int> m_iCleanupCode{-1};      // the failure's code once cleaning up
    std::atomic<const wchar_t*> m_pActivity{L"starting"};
};
