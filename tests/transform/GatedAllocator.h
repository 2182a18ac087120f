// Allocator double: the platform's memory allocator behind a gate on Commit, so that a
// test can make a pin's Active fail on demand.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <atomic>

// Every call goes to the platform allocator, except Commit while a failure is set. Any
// thread may set the result.
class CGatedAllocator final : public IMemAllocator
{
public:
    // A new allocator with one reference, or null if the platform's cannot be made.
    static CGatedAllocator* Make();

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

    // S_OK lets Commit through; a failure is what Commit returns instead.
    void SetCommitResult(HRESULT hr) { m_hrCommit = hr; }

private:
    explicit CGatedAllocator(IMemAllocator* pInner);
    ~CGatedAllocator();
    CGatedAllocator(const CGatedAllocator&) = delete;
    CGatedAllocator& operator=(const CGatedAllocator&) = delete;

    std::atomic<LONG> m_cRef{1};
    std::atomic<HRESULT> m_hrCommit{S_OK};
    IMemAllocator* const m_pInner;  // owned reference
};
