// CAsyncDeliverer: the queue, the thread and the frame accounting.
#include "AsyncDeliverer.h"

#include <process.h>

#include <algorithm>

// Attach makes the processor's hooks feed one first-in, first-out queue, which a worker thread
// empties by copying each sample into an output buffer and delivering it. The same condition
// variable wakes the worker for new items and the callers that wait for idle, so both recheck
// their condition in a loop. Samples are counted in whole frames when accepted and again when
// delivered, refused or dropped. A zero block size becomes 1, because it is the divisor of those
// counts.
CAsyncDeliverer::CAsyncDeliverer(WORD nBlockAlign) : m_nBlockAlign(nBlockAlign ? nBlockAlign : 1)
{
    InitializeCriticalSection(&m_cs);
    InitializeConditionVariable(&m_cv);
}

CAsyncDeliverer::~CAsyncDeliverer()
{
    // The thread uses this object and its lock until it ends, so the wait has no limit.
    Shutdown(INFINITE);
    DeleteCriticalSection(&m_cs);
}

HRESULT CAsyncDeliverer::Attach(CProcessorDouble* pProcessor)
{
    if (!pProcessor || m_hThread) return E_UNEXPECTED;
    m_hThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ThreadMain, this, 0, nullptr));
    if (!m_hThread) return E_OUTOFMEMORY;
    pProcessor->SetSampleHook(
        [this](IMediaSample* pSample, CTransformOutputPin* pPin)
        {
            if (!pSample || !pPin) return FALSE;
            // Delivery happens after the hook has returned, so the queue needs a reference of its
            // own. DeliverOne or DropQueue gives it back.
            pSample->AddRef();
            Push({pSample, pPin});
            return TRUE;
        });
    pProcessor->SetEndOfStreamHook(
        [this](IMediaSample*, CTransformOutputPin* pPin)
        {
            if (!pPin) return FALSE;
            // The end of stream takes its turn in the queue and so reaches the pin after the
            // samples pushed before it.
            Push({nullptr, pPin});
            return TRUE;
        });
    // A stop (a flush's among them) also waits for the delivery in progress: one whose buffer
    // was taken before a flush would otherwise reach downstream after the flush had ended,
    // with audio from before the seek. The flush has already reached downstream when the
    // processor stops, so that delivery returns.
    pProcessor->SetCallHook(SlotStopProcessing,
                            [this]
                            {
                                // With the queue emptied first, the wait covers just the delivery
                                // in progress.
                                DropQueue();
                                WaitIdle(10000);
                            });
    return S_OK;
}

bool CAsyncDeliverer::Shutdown(DWORD dwMs)
{
    if (!m_hThread) return true;
    EnterCriticalSection(&m_cs);
    m_bExit = true;
    WakeAllConditionVariable(&m_cv);
    LeaveCriticalSection(&m_cs);
    // On a timeout the handle is kept and m_bExit stays set, so a later call can wait again.
    if (WaitForSingleObject(m_hThread, dwMs) != WAIT_OBJECT_0) return false;
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    // Run leaves on m_bExit without emptying the queue; what remains is released and counted as
    // dropped here.
    DropQueue();
    return true;
}

bool CAsyncDeliverer::WaitIdle(DWORD dwMs)
{
    const ULONGLONG ullEnd = GetTickCount64() + dwMs;
    EnterCriticalSection(&m_cs);
    while (!m_Queue.empty() || m_bBusy)
    {
        const ULONGLONG ullNow = GetTickCount64();
        if (ullNow >= ullEnd ||
            !SleepConditionVariableCS(&m_cv, &m_cs, static_cast<DWORD>(ullEnd - ullNow)))
            break;
    }
    // Judged again under the lock, so work that ends just at the timeout still counts as idle.
    const bool bIdle = m_Queue.empty() && !m_bBusy;
    LeaveCriticalSection(&m_cs);
    return bIdle;
}

CAsyncDeliverer::Counts CAsyncDeliverer::Totals()
{
    EnterCriticalSection(&m_cs);
    const Counts counts = m_Counts;
    LeaveCriticalSection(&m_cs);
    return counts;
}

unsigned __stdcall CAsyncDeliverer::ThreadMain(void* pv)
{
    // The downstream filters it calls into are COM objects.
    const HRESULT hrCom = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    static_cast<CAsyncDeliverer*>(pv)->Run();
    // Only a successful CoInitializeEx may be balanced by CoUninitialize.
    if (SUCCEEDED(hrCom)) CoUninitialize();
    return 0;
}

void CAsyncDeliverer::Run()
{
    EnterCriticalSection(&m_cs);
    for (;;)
    {
        while (m_Queue.empty() && !m_bExit) SleepConditionVariableCS(&m_cv, &m_cs, INFINITE);
        if (m_bExit) break;
        const Item item = m_Queue.front();
        m_Queue.pop_front();
        // Set under the same lock as the pop; otherwise WaitIdle could find the queue empty and
        // report idle with this item still undelivered.
        m_bBusy = true;
        // Downstream calls can block, and Push, DropQueue and WaitIdle need the lock meanwhile.
        LeaveCriticalSection(&m_cs);
        DeliverOne(item);
        EnterCriticalSection(&m_cs);
        m_bBusy = false;
        WakeAllConditionVariable(&m_cv);
    }
    LeaveCriticalSection(&m_cs);
}

void CAsyncDeliverer::DeliverOne(const Item& item)
{
    if (!item.m_pSample)
    {
        const HRESULT hr = CAsyncOutput::DeliverEndOfStream(item.m_pPin);
        EnterCriticalSection(&m_cs);
        if (hr == S_OK)
            ++m_Counts.m_cEndsDelivered;
        else
            ++m_Counts.m_cRefusals;
        LeaveCriticalSection(&m_cs);
        return;
    }
    IMediaSample* pIn = item.m_pSample;
    const LONG cbIn = pIn->GetActualDataLength();
    // Whole frames only: 10 bytes at a block size of 4 give 2. Push and DropQueue divide the same
    // way, so the totals agree.
    const LONGLONG llFrames = cbIn / m_nBlockAlign;
    REFERENCE_TIME tStart = 0;
    REFERENCE_TIME tStop = 0;
    const bool bTimed = SUCCEEDED(pIn->GetTime(&tStart, &tStop));
    IMediaSample* pOut = nullptr;
    HRESULT hr = CAsyncOutput::GetDeliveryBuffer(item.m_pPin, &pOut, bTimed ? &tStart : nullptr,
                                                 bTimed ? &tStop : nullptr, 0);
    if (hr == S_OK && pOut)
    {
        BYTE* pSrc = nullptr;
        BYTE* pDst = nullptr;
        pIn->GetPointer(&pSrc);
        pOut->GetPointer(&pDst);
        // The copy is cut to the output buffer's size, while the counters go by the input's
        // frames.
        const LONG cb = std::min(cbIn, pOut->GetSize());
        if (pSrc && pDst && cb > 0) CopyMemory(pDst, pSrc, cb);
        pOut->SetActualDataLength(cb);
        // Null pointers clear the times, so an untimed input does not leave old ones on a reused
        // buffer.
        pOut->SetTime(bTimed ? &tStart : nullptr, bTimed ? &tStop : nullptr);
        // IsDiscontinuity answers "no" with S_FALSE, which is a success code, so it is compared
        // with S_OK.
        pOut->SetDiscontinuity(pIn->IsDiscontinuity() == S_OK);
        pOut->SetSyncPoint(TRUE);
        hr = CAsyncOutput::Deliver(item.m_pPin, pOut);
    }
    if (pOut) pOut->Release();
    pIn->Release();
    EnterCriticalSection(&m_cs);
    if (hr == S_OK)
    {
        m_Counts.m_llDelivered += llFrames;
    }
    else
    {
        m_Counts.m_llRefused += llFrames;
        ++m_Counts.m_cRefusals;
    }
    LeaveCriticalSection(&m_cs);
}

void CAsyncDeliverer::Push(const Item& item)
{
    EnterCriticalSection(&m_cs);
    // Counted before the worker can take the item, so no total shows a frame as delivered that was
    // not yet accepted.
    if (item.m_pSample)
        m_Counts.m_llAccepted += item.m_pSample->GetActualDataLength() / m_nBlockAlign;
    m_Queue.push_back(item);
    WakeAllConditionVariable(&m_cv);
    LeaveCriticalSection(&m_cs);
}

void CAsyncDeliverer::DropQueue()
{
    EnterCriticalSection(&m_cs);
    std::deque<Item> dropped;
    // The items are moved out and counted under the lock but released after it, as a sample's
    // Release can run code of its allocator.
    dropped.swap(m_Queue);
    for (const Item& item : dropped)
        if (item.m_pSample)
            m_Counts.m_llDropped += item.m_pSample->GetActualDataLength() / m_nBlockAlign;
    WakeAllConditionVariable(&m_cv);
    LeaveCriticalSection(&m_cs);
    for (const Item& item : dropped)
        if (item.m_pSample) item.m_pSample->Release();
}
