// Input pin of CNullSink: accepts any audio type, and its Receive only counts.
#pragma once

#include "streams.h"

class CNullSinkPin : public CBaseInputPin
{
public:
    CNullSinkPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr);
    ~CNullSinkPin() override;

    // Proposes pAllocator (referenced until the pin goes) to the upstream pin instead of
    // the platform's, and then refuses any other; call before connecting.
    void OfferOwnAllocator(IMemAllocator* pAllocator);
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** ppAllocator) override;
    // With an allocator of its own, VFW_E_NO_ALLOCATOR for any other.
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;

    HRESULT CheckMediaType(const CMediaType* pmt) override;

    // [streaming thread] Counts the sample and returns S_OK at once; no state check.
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) override;
    // [streaming thread] Sends EC_COMPLETE to the graph.
    HRESULT STDMETHODCALLTYPE EndOfStream() override;

    // Samples received since the last ResetCount, and the last one (not counted,
    // for identity checks only).
    LONG Received() const { return m_cReceived; }
    IMediaSample* LastSample() const { return m_pLast; }
    void ResetCount() { m_cReceived = 0; }

private:
    IMemAllocator* m_pOwnAllocator;  // counted, or null
    volatile LONG m_cReceived;
    IMediaSample* volatile m_pLast;
};
