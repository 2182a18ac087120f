// Re-entrant lock and its scope guard.
#pragma once

#include <windows.h>

// CAutoLock enters the critical section on construction and leaves it on destruction, so early
// returns still pair each Lock with an Unlock.
class CCritSec
{
public:
    CCritSec() { InitializeCriticalSection(&m_CritSec); }
    ~CCritSec() { DeleteCriticalSection(&m_CritSec); }
    CCritSec(const CCritSec&) = delete;
    CCritSec& operator=(const CCritSec&) = delete;

    void Lock() { EnterCriticalSection(&m_CritSec); }
    void Unlock() { LeaveCriticalSection(&m_CritSec); }

private:
    CRITICAL_SECTION m_CritSec;
};

class CAutoLock
{
public:
    explicit CAutoLock(CCritSec* plock) : m_pLock(plock) { m_pLock->Lock(); }
    ~CAutoLock() { m_pLock->Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    // Borrowed: must be non-null and outlive the guard, whose destructor dereferences it again.
    CCritSec* const m_pLock;
};
