// Scope guard that holds an SRW lock exclusively.
#pragma once

#include <windows.h>

class CSrwExclusive
{
public:
    explicit CSrwExclusive(SRWLOCK* pLock) : m_pLock(pLock) { AcquireSRWLockExclusive(m_pLock); }
    ~CSrwExclusive() { ReleaseSRWLockExclusive(m_pLock); }
    CSrwExclusive(const CSrwExclusive&) = delete;
    CSrwExclusive& operator=(const CSrwExclusive&) = delete;

private:
    SRWLOCK* const m_pLock;
};
