// The command's time limit on a thread of its own.
#include "Watchdog.h"

#include "Console.h"
#include "FatalExit.h"

// Runs a thread that sleeps on the disarm event for the length of the time limit. If the event is
// set first, the thread just returns; if the wait times out, it prints the last activity and ends
// the process. The destructor sets the event and joins the thread before closing handles, because
// the thread reads this object's members.
CWatchdog::~CWatchdog()
{
    if (m_hThread != nullptr)
    {
        SetEvent(m_hDisarm);
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
    }
    if (m_hDisarm != nullptr)
    {
        CloseHandle(m_hDisarm);
    }
}

bool CWatchdog::Start(long lSeconds)
{
    m_lSeconds = lSeconds;
    // Created before the thread, which waits on it at once.
    m_hDisarm = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (m_hDisarm == nullptr)
    {
        return false;
    }
    m_hThread = CreateThread(nullptr, 64 * 1024, ThreadProc, this, 0, nullptr);
    return m_hThread != nullptr;
}

DWORD WINAPI CWatchdog::ThreadProc(void* pContext)
{
    CWatchdog* pThis = static_cast<CWatchdog*>(pContext);
    const DWORD dwLimitMs = static_cast<DWORD>(pThis->m_lSeconds) * 1000;
    if (WaitForSingleObject(pThis->m_hDisarm, dwLimitMs) != WAIT_TIMEOUT)
    {
        return 0;
    }
    PrintErr(L"\n");
    Fail(kExitTimedOut,
         L"the run did not end within %ld s (it was %ls); the process is ended without "
         L"waiting for the plug-in, and the output was removed",
         pThis->m_lSeconds, pThis->m_pActivity.load());
    EndProcessNow(kExitTimedOut);
}
