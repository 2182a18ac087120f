// Allocator double: grants at most the buffers and bytes it is told, records each
// request, can make Commit fail, and hands out buffers only when the platform's memory
// allocator stands behind it.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <atomic>
#include <climits>

// Lives on the test's stack (the count starts at the test's 1 and never deletes) or, made
// by Make, on the heap (one reference, the caller's; deleted by its last Release). The
// limits and the record are for the connecting thread; SetCommitResult may be called from
// any thread.
class CAllocatorDouble final : public IMemAllocator
{
public:
    struct Options
    {
        LONG m_cMaxBuffers = LONG_MAX;  // SetProperties grants at most these
        LONG m_cbMaxBuffer = LONG_MAX;
        // The granted request goes on to the platform's memory allocator, whose answers
        // SetProperties, GetProperties, Commit, Decommit, GetBuffer and ReleaseBuffer
        // return. Without it, buffers cannot be had (GetBuffer: E_FAIL) and the rest
        // succeeds.
        bool m_bPlatformBuffers = false;
    };

    CAllocatorDouble();
    explicit CAllocatorDouble(const Options& options);
    ~CAllocatorDouble();
    CAllocatorDouble(const CAllocatorDouble&) = delete;
    CAllocatorDouble& operator=(const CAllocatorDouble&) = delete;

    // A heap double, or null when the platform's allocator was asked for and cannot be made.
    static CAllocatorDouble* Make(const Options& options);

    // S_OK lets Commit through; a failure is what Commit returns instead.
    void SetCommitResult(HRESULT hr) { m_hrCommit = hr; }
    LONG RefCount() const { return m_cRef; }
    int SetPropertiesCalls() const { return m_cSetProperties; }
    // The last request SetProperties was given, as given.
    const ALLOCATOR_PROPERTIES& Request() const { return m_Request; }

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

private:
    const Options m_Options;
    bool m_bOnHeap = false;
    std::atomic<LONG> m_cRef{1};
    std::atomic<HRESULT> m_hrCommit{S_OK};
    IMemAllocator* m_pPlatform = nullptr;  // owned reference, with m_bPlatformBuffers
    ALLOCATOR_PROPERTIES m_Request = {};
    ALLOCATOR_PROPERTIES m_Granted = {};
    int m_cSetProperties = 0;
};
