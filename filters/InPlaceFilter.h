// The in-place filter: each audio sample is handed to an in-place (or soft-synth)
// processor, which rewrites it in its own buffer, and the same sample goes downstream.
#pragma once

#include "PlugInTransform.h"
#include "transinplacefilter.h"

// Threads: connection and state changes on the application thread; Transform and
// EndOfStream on the streaming thread with the receive lock held (they never wait for
// the filter-state lock); BeginFlush and EndFlush on the flushing thread with the
// filter-state lock held. m_pTimedProcessor changes only with both locks held, so
// Transform reads it without a lock. Stream parameters (m_nBlockAlign,
// m_nSamplesPerSec) change only while stopped, when no Transform runs.
class CInPlaceFilter : public CPlugInTransform<CTransInPlaceFilter>
{
public:
    // Made by CreateInPlaceFilter with a factory of the in-place slot table (in-place
    // or soft-synth kind); *phr reports failure, and the creator then deletes the
    // object. The creator hands out the CTransInPlaceFilter base as the CUnknown.
    CInPlaceFilter(IFilterFactory* pFactory, LPUNKNOWN pUnkOuter, HRESULT* phr);
    ~CInPlaceFilter() override;

    using CTransInPlaceFilter::Transform;
    // [streaming thread, receive lock held] One sample through ProcessInPlaceAt (timed
    // processor and a start time) or ProcessInPlace, in several calls over consecutive
    // runs of the buffer where parameter envelopes change values inside it (the
    // positions advance with the runs); a zero answer gives EC_ERRORABORT and E_FAIL,
    // ends the sample's calls, and the sample is not delivered. Length, buffer and start time come
    // from the properties the input pin has just read when pSample is the received
    // sample itself, else from the sample.
    HRESULT Transform(IMediaSample* pSample) override;

protected:
    // Query IPlugInTimedProcessor before StartProcessing; release it after StopProcessing.
    // A second start without a stop (a flush on a stopped filter, then a pause) finds
    // the interface still held: it is released before the query takes a new reference.
    void PrepareStart() override;
    void FinishStop() override;

private:
    // The processing step of Transform, on cbData bytes at pBuffer. startOf
    // (bool(REFERENCE_TIME*)) gives the start time, false for none; it is asked only with
    // a timed processor or parameters, inside the timed span.
    template <class TStartOf>
    HRESULT Process(BYTE* pBuffer, LONG cbData, TStartOf startOf);
    // The stream position, in frames, of a start time in 100 ns units: rounded to the
    // nearest frame, halves up, truncated toward zero below zero.
    LONGLONG FramePosition(REFERENCE_TIME rtStart) const;
    void ReleaseTimedProcessor();

    IInPlaceProcessor*
        m_pInPlaceProcessor;  // m_pProcessor's in-place tail; no reference of its own
    IPlugInTimedProcessor* m_pTimedProcessor;  // counted while streaming, else null
};
