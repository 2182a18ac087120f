// The asynchronous filter's output pin: the transform output pin with a delivery gate,
// so that a processor delivering from threads of its own reaches downstream only while
// the filter streams.
#pragma once

#include "ConvertingPins.h"
#include "critsec.h"

// The gate is open from Active (pause) to Inactive (stop), and shut from the filter's
// BeginFlush to the end of its EndFlush. Outside it the processor's calls return at
// once, without touching the allocator or downstream:
//   GetDeliveryBuffer     VFW_E_NOT_COMMITTED stopped, VFW_E_WRONG_STATE flushing
//   Deliver, DeliverEndOfStream, and the processor's DeliverBeginFlush,
//   DeliverEndFlush and DeliverNewSegment (CAsyncOutput)
//                         VFW_E_WRONG_STATE stopped, S_FALSE flushing
// The gate is one word, written only under the filter-state lock (Active, Inactive, the
// flush calls) and read by any thread. A call that passed the gate just before it shut
// finishes as it would have; the downstream pin judges it. Such a call may still be
// running when the pin is disconnected, so each gated call holds counted references to
// what it uses (the allocator, the downstream pin) for its whole length: they are taken
// under m_csPeer, which BreakConnect holds while it lets go of its own, and no other
// lock is held meanwhile.
// The virtual DeliverBeginFlush, DeliverEndFlush and DeliverNewSegment stay ungated:
// the filter itself passes flushes and segments through them.
class CAsyncOutputPin : public CConvertingOutputPin
{
public:
    CAsyncOutputPin(CTransformFilter* pFilter, const CAudioCatalogue* pCatalogue, HRESULT* phr);

    // [application thread, filter-state lock held] Commit, then open; shut, then decommit.
    HRESULT Active() override;
    HRESULT Inactive() override;
    // [application thread, stopped] The base pin's, under m_csPeer.
    HRESULT BreakConnect() override;
    // [flushing thread, filter-state lock held] Shut for the flush, and reopen after it
    // when active.
    void SetFlushing(bool bFlushing);

    // [any thread] Gated as above, else the base pin's.
    HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                              REFERENCE_TIME* pEndTime, DWORD dwFlags) override;
    HRESULT Deliver(IMediaSample* pSample) override;
    HRESULT DeliverEndOfStream() override;
    // [any thread] The processor's flush and segment calls, gated as above.
    HRESULT ProcessorBeginFlush();
    HRESULT ProcessorEndFlush();
    HRESULT ProcessorNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

private:
    enum : LONG
    {
        GATE_ACTIVE = 1,
        GATE_FLUSHING = 2,
    };
    // S_OK when open, else what a call outside streaming returns (hrStopped or S_FALSE).
    HRESULT Gate(HRESULT hrStopped) const;
    void SetGate(LONG lBit, bool bSet);
    // With the gate open and the pin connected, a counted reference to *ppMember (the
    // downstream pin, its IMemInputPin or the allocator) in *ppHeld, which the caller
    // releases. Otherwise the gate's answer, or VFW_E_NOT_CONNECTED, and nothing is held.
    template <class T>
    HRESULT Hold(HRESULT hrStopped, T* const* ppMember, T** ppHeld);

    volatile LONG m_lGate;  // GATE_ACTIVE | GATE_FLUSHING bits
    CCritSec m_csPeer;      // taken only around the references above; nothing nests in it
};
