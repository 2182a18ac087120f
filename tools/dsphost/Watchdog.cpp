// The command's time limit on a thread of its own.
#include "Watchdog.h"

#include <initializer_list>

#include "Console.h"
#include "FatalExit.h"

CWatchdog::~CWatchdog()
{
    if (m_hThread != nullptr)
    {
        SetEvent(m_hDisarm);
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
    }
    for (HANDLE h : {m_hDisarm, m_hChanged})
    {
        if (h != nullptr) CloseHandle(h);
    }
}

bool CWatchdog::Start(long lSeconds)
{
    m_lSeconds = lSeconds;
    m_ullDeadline.store(GetTickCount64() + static_cast<ULONGLONG>(lSeconds) * 1000);
    m_hDisarm = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_hChanged = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_hDisarm == nullptr || m_hChanged == nullptr)
    {
        return false;
    }
    m_hThread = CreateThread(nullptr, 64 * 1024, ThreadProc, this, 0, nullptr);
    return m_hThread != nullptr;
}

void CWatchdog::LimitCleanup(EExitCode eCode)
{
    if (m_hThread == nullptr || m_iCleanupCode.load() >= 0)
    {
        return;
    }
    const ULONGLONG ullCleanup = GetTickCount64() + kCleanupSeconds * 1000;
    if (ullCleanup < m_ullDeadline.load())
    {
        m_ullDeadline.store(ullCleanup);
    }
    m_iCleanupCode.store(static_cast<int>(eCode));
    SetEvent(m_hChanged);
}

DWORD WINAPI CWatchdog::ThreadProc(void* pContext)
{
    CWatchdog* pThis = static_cast<CWatchdog*>(pContext);
    const HANDLE handles[2] = {pThis->m_hDisarm, pThis->m_hChanged};
    for (;;)
    {
        const ULONGLONG ullNow = GetTickCount64();
        const ULONGLONG ullDeadline = pThis->m_ullDeadline.load();
        if (ullNow >= ullDeadline)
        {
            break;
        }
        const ULONGLONG ullWait = ullDeadline - ullNow;
        const DWORD dwResult = WaitForMultipleObjects(
            2, handles, FALSE, ullWait > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(ullWait));
        if (dwResult == WAIT_OBJECT_0)
        {
            return 0;
        }
    }
    const int iCleanupCode = pThis->m_iCleanupCode.load();
    PrintErr(L"\n");
    if (iCleanupCode >= 0)
    {
        Fail(static_cast<EExitCode>(iCleanupCode),
             L"cleaning up after the failure did not end within %ld s; the process is ended "
             L"without waiting for it",
             kCleanupSeconds);
        EndProcessNow(static_cast<EExitCode>(iCleanupCode));
    }
    Fail(kExitTimedOut,
         L"the run did not end within %ld s (it was %ls); the process is ended without "
         L"waiting for the plug-in, and the output was removed",
         pThis->m_lSeconds, pThis->m_pActivity.load());
    EndProcessNow(kExitTimedOut);
}
