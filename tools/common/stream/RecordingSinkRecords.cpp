// Test renderer: thread-safe copies of its records and the waits on them.
#include "RecordingSink.h"

#include "SrwExclusive.h"

// Gives other threads copies of the sink's records and lets them wait for a state, with
// m_srwRecords guarding all but one counter. The named waits pass a condition to WaitUntil, which
// tests it under the lock and sleeps on m_cvRecords; the sleep gives up the lock and takes it back
// before it returns. The condition and the deadline are tested again after each wake, so a
// spurious wake does no harm. The condition comes first, so a dwMs of 0 still gets one test.
template <typename TPredicate>
HRESULT CRecordingSink::WaitUntil(TPredicate isReached, DWORD dwMs)
{
    const ULONGLONG ullDeadline = GetTickCount64() + dwMs;
    CSrwExclusive records(&m_srwRecords);
    for (;;)
    {
        if (isReached()) return S_OK;
        const ULONGLONG ullNow = GetTickCount64();
        if (ullNow >= ullDeadline) return VFW_E_TIMEOUT;
        SleepConditionVariableSRW(&m_cvRecords, &m_srwRecords,
                                  static_cast<DWORD>(ullDeadline - ullNow), 0);
    }
}

HRESULT CRecordingSink::WaitForEvents(EventKind eKind, LONG cEvents, DWORD dwMs)
{
    // The condition runs with m_srwRecords held, and an SRW lock cannot be taken twice by one
    // thread, so it must use CountLocked and not Count. The count is a total: a wait for 3 when 3
    // are already there returns at once.
    return WaitUntil([&] { return CountLocked(eKind) >= cEvents; }, dwMs);
}

HRESULT CRecordingSink::WaitForEndOfStream(DWORD dwMs)
{
    return WaitForEvents(EventEndOfStream, 1, dwMs);
}

HRESULT CRecordingSink::WaitForSamples(LONG cSamples, DWORD dwMs)
{
    return WaitForEvents(EventSample, cSamples, dwMs);
}

HRESULT CRecordingSink::WaitForHold(DWORD dwMs)
{
    return WaitUntil([&] { return m_bHolding; }, dwMs);
}

HRESULT CRecordingSink::WaitForCompletesSent(LONG cCompletes, DWORD dwMs)
{
    return WaitUntil([&] { return m_cCompletes >= cCompletes; }, dwMs);
}

bool CRecordingSink::IsHolding()
{
    CSrwExclusive records(&m_srwRecords);
    return m_bHolding;
}

std::vector<CRecordingSink::Event> CRecordingSink::Events()
{
    CSrwExclusive records(&m_srwRecords);
    return m_Events;
}

std::vector<CRecordingSink::Event> CRecordingSink::Samples()
{
    CSrwExclusive records(&m_srwRecords);
    std::vector<Event> samples;
    for (const Event& e : m_Events)
    {
        if (e.m_eKind == EventSample) samples.push_back(e);
    }
    return samples;
}

LONG CRecordingSink::Count(EventKind eKind)
{
    CSrwExclusive records(&m_srwRecords);
    return CountLocked(eKind);
}

LONGLONG CRecordingSink::BytesReceived()
{
    CSrwExclusive records(&m_srwRecords);
    return m_llBytes;
}

std::vector<BYTE> CRecordingSink::Data()
{
    CSrwExclusive records(&m_srwRecords);
    return m_Data;
}

std::vector<std::string> CRecordingSink::Violations()
{
    CSrwExclusive records(&m_srwRecords);
    return m_Violations;
}

void CRecordingSink::ClearRecords()
{
    // The count of completes, the hold flag and the allocator notes stay as they are, so
    // WaitForCompletesSent still counts those from before the clear.
    CSrwExclusive records(&m_srwRecords);
    m_Events.clear();
    m_Data.clear();
    m_Violations.clear();
    m_llBytes = 0;
}

LONG CRecordingSink::CompletesSent()
{
    CSrwExclusive records(&m_srwRecords);
    return m_cCompletes;
}

HRESULT CRecordingSink::LastNotifyResult()
{
    CSrwExclusive records(&m_srwRecords);
    return m_hrLastNotify;
}

const void* CRecordingSink::NotifiedAllocator()
{
    CSrwExclusive records(&m_srwRecords);
    return m_pNotifiedAllocator;
}

bool CRecordingSink::NotifiedReadOnly()
{
    CSrwExclusive records(&m_srwRecords);
    return m_bNotifiedReadOnly;
}

LONG CRecordingSink::NotifyAllocatorCalls()
{
    CSrwExclusive records(&m_srwRecords);
    return m_cNotifyAllocator;
}

LONG CRecordingSink::ReceivesWhileStopped()
{
    // Exchanging 0 for 0 changes nothing and yields an atomic read. The pin increments this
    // counter without m_srwRecords, so taking that lock here would not help.
    return InterlockedCompareExchange(&m_cReceivesWhileStopped, 0, 0);
}
