// Input pin of CTestSink: accepts 16-bit PCM, records and optionally dirties samples.
#pragma once

#include "baseinputpin.h"
#include "TestSink.h"

class CTestSinkPin : public CBaseInputPin
{
public:
    CTestSinkPin(CTestSink* pSink, CCritSec* pLock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** ppAllocator) override;
    // VFW_E_NO_ALLOCATOR for any allocator but the gate, with m_bGateOnly.
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;

    // The allocator the upstream pin chose (borrowed, identity only), or null.
    IMemAllocator* NotifiedAllocator() const { return m_pAllocator; }

private:
    CTestSink* const m_pSink;  // owner
};
