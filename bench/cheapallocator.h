// An output allocator that costs next to nothing: a few samples on buffers allocated once,
// handed out without waiting or kernel objects. Sinks of the converting benchmarks offer
// it, so that the figures measure the filters' path and not the platform allocator's.
#pragma once

#include "streams.h"

class CCheapSample;

// Made with one reference for the creator. SetProperties grants what is asked, up to
// kMaxBuffers buffers; Commit allocates them. GetBuffer returns a free sample at once, or
// VFW_E_TIMEOUT when all are out (it never waits), VFW_E_NOT_COMMITTED before Commit. A
// sample goes back to the pool on its last Release. Interlocked flags only: safe for one
// taker and any releasing thread.
class CCheapAllocator : public IMemAllocator
{
public:
    static const LONG kMaxBuffers = 4;

    static HRESULT Create(CCheapAllocator** ppAllocator);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                                            ALLOCATOR_PROPERTIES* pActual) override;
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT STDMETHODCALLTYPE Commit() override;
    HRESULT STDMETHODCALLTYPE Decommit() override;
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime,
                                        REFERENCE_TIME* pEndTime, DWORD dwFlags) override;
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* pBuffer) override;

    // The data of buffer i, for the direct contenders (null before Commit).
    BYTE* Buffer(LONG i) const;
    LONG BufferSize() const { return m_Props.cbBuffer; }
    // Samples handed out since creation.
    LONG Handed() const { return m_cHanded; }

private:
    CCheapAllocator();
    virtual ~CCheapAllocator();

    volatile LONG m_cRef;
    ALLOCATOR_PROPERTIES m_Props;
    bool m_bCommitted;
    CCheapSample* m_apSamples[kMaxBuffers];
    BYTE* m_pMemory;
    LONG m_iNext;
    volatile LONG m_cHanded;
};
