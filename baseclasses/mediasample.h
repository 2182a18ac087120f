// A sample of CMemAllocator: one buffer of the allocator's block and the properties of
// IMediaSample2.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <dshow.h>

#include "combase.h"

class CMemAllocator;

// Pooled: the reference count is 0 while the sample waits in its allocator's free list.
// GetBuffer hands it out with one reference, and the sample holds a reference on its
// allocator while it is out. The last Release clears the properties and gives the
// sample back with ReleaseBuffer, then releases the allocator; after ReleaseBuffer it
// touches nothing of itself, because the return of the last sample of a decommitted
// allocator frees every sample. The properties belong to whoever holds the sample:
// calls on one sample are not synchronised with each other.
class CMediaSample : public CBaseObject, public IMediaSample2
{
    friend class CMemAllocator;

public:
    CMediaSample();
    ~CMediaSample() override;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // The buffer after its prefix; GetSize excludes the prefix.
    HRESULT STDMETHODCALLTYPE GetPointer(BYTE** ppBuffer) override;
    long STDMETHODCALLTYPE GetSize() override;
    // VFW_E_SAMPLE_TIME_NOT_SET without a start; without a stop, *pTimeEnd is the start
    // plus one and the answer VFW_S_NO_STOP_TIME.
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* pTimeStart,
                                      REFERENCE_TIME* pTimeEnd) override;
    // A null start clears both times; a null stop keeps the start only.
    HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* pTimeStart,
                                      REFERENCE_TIME* pTimeEnd) override;
    HRESULT STDMETHODCALLTYPE IsSyncPoint() override;
    HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL bIsSyncPoint) override;
    HRESULT STDMETHODCALLTYPE IsPreroll() override;
    HRESULT STDMETHODCALLTYPE SetPreroll(BOOL bIsPreroll) override;
    long STDMETHODCALLTYPE GetActualDataLength() override;
    // VFW_E_BUFFER_OVERFLOW beyond GetSize or below 0.
    HRESULT STDMETHODCALLTYPE SetActualDataLength(long lLen) override;
    // S_FALSE and a null *ppMediaType while the type is unchanged; else a copy the
    // caller frees with DeleteMediaType.
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
    // Keeps a copy and marks the type changed; null marks it unchanged.
    HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
    HRESULT STDMETHODCALLTYPE IsDiscontinuity() override;
    HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL bDiscontinuity) override;
    HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
    // A null start clears the media times; a start without a stop is E_POINTER.
    HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;

    // The first cbProperties bytes of AM_SAMPLE2_PROPERTIES (at most the whole). The
    // media type pointer is the sample's own, valid while the sample is held.
    HRESULT STDMETHODCALLTYPE GetProperties(DWORD cbProperties, BYTE* pbProperties) override;
    // Sets the fields the first cbProperties bytes cover. pbBuffer and cbBuffer must be 0
    // or the sample's own, undefined flag bits 0, lActual within the buffer
    // (E_INVALIDARG otherwise, and nothing changes). AM_SAMPLE_TYPECHANGED with a media
    // type sets that type, without one keeps the current; its absence clears the type.
    HRESULT STDMETHODCALLTYPE SetProperties(DWORD cbProperties, const BYTE* pbProperties) override;

private:
    // [allocator lock held] Joins the allocator at Commit.
    void Attach(CMemAllocator* pAllocator, BYTE* pBuffer, LONG cbBuffer);
    // Every property back to a fresh sample's: no times, flags or type, and the data
    // length of the whole buffer.
    void Reset();
    void FillProperties(AM_SAMPLE2_PROPERTIES* pProps) const;

    CMemAllocator* m_pAllocator;  // owner; one reference on it while the sample is out
    CMediaSample* m_pNext;        // free-list link, under the allocator's lock
    BYTE* m_pBuffer;              // inside the allocator's block
    LONG m_cbBuffer;
    volatile LONG m_cRef;
    bool m_bOut;      // handed out and not yet given back; under the allocator's lock
    DWORD m_dwFlags;  // AM_SAMPLE_* bits
    DWORD m_dwTypeSpecificFlags;
    DWORD m_dwStreamId;
    LONG m_lActual;
    REFERENCE_TIME m_tStart;
    REFERENCE_TIME m_tStop;
    bool m_bMediaTime;
    LONGLONG m_llMediaStart;
    LONGLONG m_llMediaStop;
    AM_MEDIA_TYPE* m_pMediaType;  // owned copy, or null
};
