// An asynchronous processor's own delivery thread for the stress tests: the processor
// double queues each input sample, and the thread copies it into a buffer from the output
// pin and delivers it through CAsyncOutput, as a plug-in with a worker thread does.
#pragma once

#include <windows.h>

#include <deque>

#include "ProcessorDouble.h"

// Frame accounting: every frame ProcessSample accepted is, once the thread is idle,
// in exactly one of Delivered (Deliver answered S_OK), Refused (a pin operation answered
// anything else, as it does during a flush or after StopProcessing) or Dropped (queued when
// StopProcessing came, which drops the queue as a plug-in drops its pending work).
// Thread-safe; the counters are read under the lock.
class CAsyncDeliverer
{
public:
    struct Counts
    {
        LONGLONG m_llAccepted = 0;
        LONGLONG m_llDelivered = 0;
        LONGLONG m_llRefused = 0;
        LONGLONG m_llDropped = 0;
        LONG m_cRefusals = 0;  // pin operations that answered an error or S_FALSE
        LONG m_cEndsDelivered = 0;
    };

    explicit CAsyncDeliverer(WORD nBlockAlign);
    ~CAsyncDeliverer();
    CAsyncDeliverer(const CAsyncDeliverer&) = delete;
    CAsyncDeliverer& operator=(const CAsyncDeliverer&) = delete;

    // Starts the thread and installs the processor's hooks. The processor must not call
    // them after Shutdown: the caller stops the graph first.
    HRESULT Attach(CProcessorDouble* pProcessor);
    // Ends the thread (waits at most dwMs; false if it did not end) and drops the queue.
    bool Shutdown(DWORD dwMs);
    // True once the queue is empty and the thread is not delivering, within dwMs.
    bool WaitIdle(DWORD dwMs);
    Counts Totals();

private:
    struct Item
    {
        IMediaSample* m_pSample;  // counted; null: end of stream
        CTransformOutputPin* m_pPin;
    };
    static unsigned __stdcall ThreadMain(void* pv);
    void Run();
    void DeliverOne(const Item& item);
    void Push(const Item& item);
    void DropQueue();

    const WORD m_nBlockAlign;
    HANDLE m_hThread = nullptr;
    CRITICAL_SECTION m_cs;    // guards everything below
    CONDITION_VARIABLE m_cv;  // woken on push, pop, idle and exit
    std::deque<Item> m_Queue;
    bool m_bBusy = false;
    bool m_bExit = false;
    Counts m_Counts;
};
