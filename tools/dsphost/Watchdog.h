// A time limit for a whole command: when it passes, the process ends at once with
// kExitTimedOut, whatever its other threads are doing (a plug-in that never returns
// keeps the graph from stopping, so nothing waits for it).
#pragma once

#include <windows.h>

#include <atomic>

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

private:
    static DWORD WINAPI ThreadProc(void* pContext);

    HANDLE m_hThread = nullptr;
    HANDLE m_hDisarm = nullptr;
    long m_lSeconds = 0;
    std::atomic<const wchar_t*> m_pActivity{L"starting"};
};
