// CallWithin: the watched thread and the end of a hung process.
#include "WatchedCall.h"

#include <cstdio>

namespace
{
// Runs a callable on a second thread while the caller waits with a time limit. A TimedCall on the
// heap carries the callable over and its result back. The caller reads and frees it only after the
// thread has ended; a timeout ends the process instead, so the record is never freed under a
// running call.
struct TimedCall
{
    std::function<HRESULT()> m_Call;
    HRESULT m_hr = E_PENDING;
};

DWORD WINAPI RunTimedCall(void* pContext)
{
    TimedCall* pCall = static_cast<TimedCall*>(pContext);
    pCall->m_hr = pCall->m_Call();
    return 0;
}

[[noreturn]] void EndProcess(const char* pWhy, const char* pWhat, DWORD dwMs)
{
    std::fprintf(stderr, "HANG: %s %s within %lu ms\n", pWhat, pWhy,
                 static_cast<unsigned long>(dwMs));
    std::fflush(stderr);
    // Ends the process without running destructors or DLL detach code, which could block on a lock
    // the hung call holds.
    TerminateProcess(GetCurrentProcess(), 3);
    ExitProcess(3);
}
}  // namespace

HRESULT CallWithin(DWORD dwMs, const char* pWhat, std::function<HRESULT()> call)
{
    TimedCall* pCall = new TimedCall;
    pCall->m_Call = std::move(call);
    HANDLE hThread = CreateThread(nullptr, 0, RunTimedCall, pCall, 0, nullptr);
    if (!hThread)
    {
        delete pCall;
        return HRESULT_FROM_WIN32(GetLastError());
    }
    if (WaitForSingleObject(hThread, dwMs) != WAIT_OBJECT_0)
        EndProcess("did not return", pWhat, dwMs);
    CloseHandle(hThread);
    const HRESULT hr = pCall->m_hr;
    delete pCall;
    return hr;
}

void CallWithin(const char* pWhat, std::function<void()> fn)
{
    const HRESULT hr = CallWithin(kWatchdogMs, pWhat,
                                  [&fn]
                                  {
                                      fn();
                                      return S_OK;
                                  });
    // The lambda returns nothing but S_OK, so a failure here means the thread never started and fn
    // did not run.
    if (FAILED(hr)) EndProcess("could not be started", pWhat, kWatchdogMs);
}
