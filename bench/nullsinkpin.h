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

    // [streaming thread] Counts the sample and its bytes and returns S_OK at once; no
    // state check.
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) override;
    // [streaming thread] Sends EC_COMPLETE to the graph.
    HRESULT STDMETHODCALLTYPE EndOfStream() override;

    // Samples and bytes (actual data lengths) received since the last ResetCount, and
    // the last sample (not counted, for identity checks only).
    LONG Received() const { return m_cReceived; }
    LONGLONG BytesReceived() const { return m_cbReceived; }
    IMediaSample* LastSample() const { return m_pLast; }
    void ResetCount()
    {
        m_cReceived = 0;
        m_cbReceived = 0;
    }

private:
    IMemAllocator* m_pOwnAllocator;  // counted, or null
    volatile LONG m_cReceived;
    volatile LONGLONG m_cbReceived;
    IMediaSample* volatile m_pLast;
};
