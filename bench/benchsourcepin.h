// Output pin of CBenchSource: offers the benchmark format, negotiates a memory
// allocator and, in push mode, delivers a fixed number of buffers on its own thread.
#pragma once

#include "streams.h"

// The streaming thread starts on Run and ends after the last buffer and the end of
// stream, or when a delivery fails; Inactive decommits the allocator, then joins it.
class CBenchSourcePin : public CBaseOutputPin
{
public:
    CBenchSourcePin(CBaseFilter* pFilter, CCritSec* pLock, LONG cFramesPerBuffer, HRESULT* phr);
    ~CBenchSourcePin() override;

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;

    HRESULT Run(REFERENCE_TIME tStart) override;
    HRESULT Inactive() override;

    // [application thread, stopped] Buffers each run delivers; 0 (the default) starts
    // no thread and leaves delivery to the caller.
    void SetPushCount(LONG cBuffers) { m_cPush = cBuffers; }
    // [application thread, stopped] With bReuse, a delivered sample that nobody kept
    // (its reference count is back to ours) is delivered again instead of asking the
    // allocator for the next buffer, which keeps the allocator's own cost out of the
    // measured path. Off by default.
    void SetReuseSamples(BOOL bReuse) { m_bReuse = bReuse; }
    LONG FramesPerBuffer() const { return m_cFrames; }
    IMemAllocator* Allocator() const { return m_pAllocator; }  // borrowed

    // Of the last run, read after Inactive: buffers delivered with S_OK, performance
    // counter ticks from the first GetDeliveryBuffer to the return of the last Deliver,
    // buffers taken from the allocator, and the first failure (S_OK if none).
    LONG Delivered() const { return m_cDelivered; }
    LONG Fetched() const { return m_cFetched; }
    LONGLONG LoopTicks() const { return m_llTicks; }
    HRESULT LastResult() const { return m_hrLast; }

private:
    // Buffers of one run whose data the source remembers having written.
    static const int kMaxFilled = 16;

    static DWORD WINAPI ThreadProc(void* pv);
    void Push();
    // [streaming thread] Writes the sample's cbBuffer bytes unless its data is among the
    // *pcFilled buffers of apFilled written in this run, then remembers it: the filters
    // read and write memory holding data, as a source's buffers do, and not pages the
    // system has never written (which read as one shared page of zeros), at the cost of
    // one write per buffer of the allocator a run.
    static void FillOnce(IMediaSample* pSample, LONG cbBuffer, BYTE** apFilled, int* pcFilled);

    const LONG m_cFrames;
    LONG m_cPush;
    BOOL m_bReuse;
    HANDLE m_hThread;
    LONG m_cDelivered;
    LONG m_cFetched;
    LONGLONG m_llTicks;
    HRESULT m_hrLast;
};
