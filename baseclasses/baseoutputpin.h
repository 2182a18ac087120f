// Output pin that delivers media samples to a peer's IMemInputPin.
#pragma once

#include "basepin.h"

// Delivery runs on the streaming thread with no filter lock held. Active commits the
// allocator and Inactive decommits it, which releases a thread blocked in GetBuffer.
class CBaseOutputPin : public CBasePin
{
public:
    CBaseOutputPin(const WCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                   LPCWSTR pName);
    ~CBaseOutputPin() override;

    // Checks the peer offers IMemInputPin; releases it on BreakConnect.
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;
    // Runs DecideAllocator.
    HRESULT CompleteConnect(IPin* pReceivePin) override;

    // Peer's requirements, peer's allocator (else InitAllocator), DecideBufferSize,
    // NotifyAllocator; on success *pAlloc holds a counted reference.
    virtual HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** pAlloc);
    // Sets the allocator's properties; checks what SetProperties granted.
    virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc,
                                     ALLOCATOR_PROPERTIES* ppropInputRequest) = 0;
    // Creates the platform's memory allocator.
    virtual HRESULT InitAllocator(IMemAllocator** ppAlloc);

    // [streaming thread] An empty sample from the allocator; blocks while none is free,
    // and fails once the allocator is decommitted. The caller owns the reference.
    virtual HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                      REFERENCE_TIME* pEndTime, DWORD dwFlags);
    // [streaming thread] Passes the sample to the peer's Receive; VFW_E_NOT_CONNECTED
    // when unconnected. The caller keeps its reference.
    virtual HRESULT Deliver(IMediaSample* pSample);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

    HRESULT Active() override;
    HRESULT Inactive() override;

    // An output pin receives none of these; each returns E_UNEXPECTED.
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

protected:
    IMemAllocator* m_pAllocator;  // counted reference, or null
    IMemInputPin* m_pInputPin;    // the peer's, counted, while connected
};
