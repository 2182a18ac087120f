// The samples of CCheapAllocator: a fixed buffer and the IMediaSample fields, nothing else.
#pragma once

#include "streams.h"

class CCheapAllocator;

class CCheapSample : public IMediaSample
{
public:
    CCheapSample(CCheapAllocator* pAllocator, BYTE* pBuffer, LONG cbBuffer);
    virtual ~CCheapSample() = default;

    // Takes the sample out of the pool: TRUE when it was free.
    BOOL TryTake();
    BYTE* Data() const { return m_pBuffer; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    // The last release puts the sample back into its allocator's pool.
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetPointer(BYTE** ppBuffer) override;
    LONG STDMETHODCALLTYPE GetSize() override { return m_cbBuffer; }
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override;
    HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override;
    HRESULT STDMETHODCALLTYPE IsSyncPoint() override { return m_bSync ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL bSync) override;
    HRESULT STDMETHODCALLTYPE IsPreroll() override { return m_bPreroll ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetPreroll(BOOL bPreroll) override;
    LONG STDMETHODCALLTYPE GetActualDataLength() override { return m_cbActual; }
    HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG cb) override;
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** ppType) override;
    HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* pType) override;
    HRESULT STDMETHODCALLTYPE IsDiscontinuity() override { return m_bBreak ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL bBreak) override;
    HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) override;
    HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) override;

private:
    CCheapAllocator* const m_pAllocator;  // owner; referenced while the sample is out
    BYTE* const m_pBuffer;
    const LONG m_cbBuffer;
    volatile LONG m_cRef;  // 0 while in the pool
    LONG m_cbActual;
    REFERENCE_TIME m_rtStart;
    REFERENCE_TIME m_rtEnd;
    bool m_bTime;
    bool m_bStop;
    bool m_bSync;
    bool m_bPreroll;
    bool m_bBreak;
};
