// A memory allocator of fixed-size buffers whose uncontended GetBuffer and Release take
// one slim lock and no kernel object.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <dshow.h>

#include "combase.h"

class CMediaSample;

// Threads: every method may be called on any thread; one slim lock guards the state,
// and GetBuffer sleeps on a condition variable only while every buffer is out.
// Lifetime: each sample out holds a reference on the allocator, so the allocator
// outlives its samples. Commit makes one block for all buffers; Decommit fails waiting
// and later GetBuffer calls with VFW_E_NOT_COMMITTED, and frees the block and the
// samples at once when none is out, else when the last comes back. Commit before that
// keeps them.
class CMemAllocator : public CUnknown, public IMemAllocator
{
public:
    CMemAllocator(const WCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr);
    ~CMemAllocator() override;

    // A new allocator with no reference, for a class table or a direct caller.
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
    // A new allocator with one reference for the caller.
    static HRESULT Create(IMemAllocator** ppAllocator);

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Grants the request as asked. VFW_E_ALREADY_COMMITTED while committed,
    // VFW_E_BUFFERS_OUTSTANDING while samples are out, VFW_E_BADALIGN unless cbAlign is a
    // power of two, E_INVALIDARG for negative counts or sizes.
    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                                            ALLOCATOR_PROPERTIES* pActual) override;
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    // VFW_E_SIZENOTSET before SetProperties granted a buffer size, VFW_E_BUFFER_NOTSET
    // with no buffers; S_OK when already committed.
    HRESULT STDMETHODCALLTYPE Commit() override;
    HRESULT STDMETHODCALLTYPE Decommit() override;
    // The times are not used. Waits while every buffer is out, unless AM_GBF_NOWAIT
    // (VFW_E_TIMEOUT); VFW_E_NOT_COMMITTED before Commit and after Decommit.
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime,
                                        REFERENCE_TIME* pEndTime, DWORD dwFlags) override;
    // Takes back a sample of this allocator whose last reference is gone (its own
    // Release calls this); the last one of a decommitted allocator frees the block.
    // E_INVALIDARG for any other sample.
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* pBuffer) override;

private:
    // [lock held] Detaches the block and the samples for FreeBlock.
    void DetachBlock(BYTE** ppBlock, CMediaSample** ppSamples);
    static void FreeBlock(BYTE* pBlock, CMediaSample* pSamples);

    SRWLOCK m_Lock;
    CONDITION_VARIABLE m_cvFree;  // a buffer came back, or the allocator decommitted
    ALLOCATOR_PROPERTIES m_Props;
    bool m_bCommitted;
    LONG m_cDecommits;         // Decommit calls; a waiter that sees it change fails
    LONG m_cWaiting;           // threads sleeping in GetBuffer
    LONG m_cOut;               // samples handed out and not yet back
    BYTE* m_pBlock;            // all buffers, or null
    CMediaSample* m_pSamples;  // array of m_cSamples, or null
    LONG m_cSamples;
    CMediaSample* m_pFree;  // free list through CMediaSample::m_pNext
};
