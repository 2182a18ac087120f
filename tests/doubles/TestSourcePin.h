// Output pin of CTestSource: delivers what the test hands it, on the test's thread.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <vector>

#include "baseoutputpin.h"
#include "TestSource.h"

// Every property of one sample; each is set explicitly on the buffer before delivery.
struct SampleSpec
{
    std::vector<BYTE> m_Data;
    bool m_bTime = false;
    bool m_bStopTime = false;  // with m_bTime: a stop time too
    REFERENCE_TIME m_tStart = 0;
    REFERENCE_TIME m_tStop = 0;
    bool m_bMediaTime = false;
    LONGLONG m_llMediaStart = 0;
    LONGLONG m_llMediaStop = 0;
    bool m_bSyncPoint = false;
    bool m_bPreroll = false;
    bool m_bDiscontinuity = false;
    const AM_MEDIA_TYPE* m_pType = nullptr;  // a type change carried by the sample
    DWORD m_dwStreamId = AM_STREAM_MEDIA;    // set through IMediaSample2 when not media
};

class CTestSourcePin : public CBaseOutputPin
{
public:
    CTestSourcePin(CTestSource* pSource, CCritSec* pLock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
    // Counts quality messages from downstream and accepts them.
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* pSender, Quality q) override;

    // [test thread, source paused or running] One buffer set up as wanted says, delivered;
    // the peer's Receive result, or why no buffer was had.
    // *ppDelivered (optional) receives the sample's identity, never to be dereferenced.
    HRESULT Push(const SampleSpec& wanted, const void** ppDelivered = nullptr);
    // The allocator agreed at connection; borrowed.
    IMemAllocator* Allocator() const { return m_pAllocator; }
    LONG QualityMessages() const { return m_cQuality; }
    IBaseFilter* LastQualitySender() const { return m_pQualitySender; }  // identity only

private:
    HRESULT Offer(IMemInputPin* pPin, IMemAllocator* pAlloc, const ALLOCATOR_PROPERTIES& request);

    CTestSource* const m_pSource;
    volatile LONG m_cQuality = 0;
    IBaseFilter* volatile m_pQualitySender = nullptr;
};
