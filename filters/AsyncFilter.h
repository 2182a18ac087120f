// The asynchronous filter: each input sample is handed whole to the processor, which
// produces all output and the end of stream itself through the filter's output pin.
#pragma once

#include "ConvertingFilter.h"

class CAsyncOutputPin;

// Threads and locks as CConvertingFilter says. Receive and EndOfStream run on the
// streaming thread with the receive lock held; the processor may call the output pin
// from any thread, and the filter takes no lock around those calls (CAsyncOutputPin
// gates them). A processor delivering from inside ProcessSample does so with the
// receive lock held; such a delivery may block until downstream is flushed, stopped or
// run, and the flush passes downstream before it waits for that lock.
class CAsyncFilter : public CConvertingFilter<IAsyncProcessor>
{
public:
    // Made by CreateAsyncFilter from a factory of g_AsyncSlots; *phr reports failure,
    // and the creator then deletes the object. Two output buffers.
    CAsyncFilter(IFilterFactory* pFactory, LPUNKNOWN pUnkOuter, HRESULT* phr);

    // [streaming thread, receive lock held] ProcessSample with the sample as received:
    // S_OK, or E_FAIL for a zero answer, with no event. The meter counts input frames.
    // The processor takes the sample whole, so parameter envelopes apply per sample:
    // the values at its first frame are set before the call.
    HRESULT Receive(IMediaSample* pSample) override;
    // [streaming thread, receive lock held] NotifyEndOfStream only: S_OK, or E_FAIL for
    // a zero answer, with no event. Downstream sees end of stream only if the processor
    // delivers it.
    HRESULT EndOfStream() override;
    // [flushing thread, filter-state lock held] The output gate shuts first, then the
    // common flush; it reopens once the end of the flush has gone downstream.
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

protected:
    CTransformOutputPin* CreateOutputPin(HRESULT* phr) override;
    // SetOutputPin with the output pin before every StartProcessing; its result is ignored.
    void PrepareStart() override;

private:
    CAsyncOutputPin* OutputPin() const;
};
