// CAllocatorDouble: the limits, the record, the gate on Commit and the platform's buffers.
#include "AllocatorDouble.h"

#include <uuids.h>

#include <algorithm>
#include <new>

// Answers IMemAllocator in one of two modes, which each method picks by testing m_pPlatform.
// Without a platform allocator, SetProperties caps the request and stores it for GetProperties,
// and GetBuffer fails. With one, the capped request and the later buffer calls are forwarded to it
// and its answers returned. The request is recorded and Commit is gated in both modes.
CAllocatorDouble::CAllocatorDouble() : CAllocatorDouble(Options()) {}

// A failed creation leaves m_pPlatform null. Make turns that into a null result, but a double
// constructed directly goes on as if no platform buffers had been asked for.
CAllocatorDouble::CAllocatorDouble(const Options& options) : m_Options(options)
{
    if (!options.m_bPlatformBuffers) return;
    if (FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IMemAllocator, reinterpret_cast<void**>(&m_pPlatform))))
        m_pPlatform = nullptr;
}

CAllocatorDouble::~CAllocatorDouble()
{
    if (m_pPlatform) m_pPlatform->Release();
}

CAllocatorDouble* CAllocatorDouble::Make(const Options& options)
{
    CAllocatorDouble* pAllocator = new (std::nothrow) CAllocatorDouble(options);
    if (!pAllocator) return nullptr;
    if (options.m_bPlatformBuffers && !pAllocator->m_pPlatform)
    {
        delete pAllocator;
        return nullptr;
    }
    // Set just before the hand-over, with the count at 1: from here the last Release deletes the
    // double. One on the stack keeps false and ends with its scope.
    pAllocator->m_bOnHeap = true;
    return pAllocator;
}

HRESULT STDMETHODCALLTYPE CAllocatorDouble::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IMemAllocator))
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = static_cast<IMemAllocator*>(this);
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE CAllocatorDouble::AddRef()
{
    return static_cast<ULONG>(++m_cRef);
}

ULONG STDMETHODCALLTYPE CAllocatorDouble::Release()
{
    // Kept in a local because m_cRef is gone once the object has deleted itself.
    const LONG cRef = --m_cRef;
    if (cRef == 0 && m_bOnHeap) delete this;
    return static_cast<ULONG>(cRef);
}

HRESULT STDMETHODCALLTYPE CAllocatorDouble::SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                                                          ALLOCATOR_PROPERTIES* pActual)
{
    if (!pRequest || !pActual) return E_POINTER;
    m_Request = *pRequest;
    ++m_cSetProperties;
    ALLOCATOR_PROPERTIES granted = *pRequest;
    // Only count and size are capped; alignment and prefix pass unchanged. With m_cMaxBuffers at
    // 2, a request for 8 buffers of 4096 bytes becomes 2 of 4096. Without the platform allocator
    // that still returns S_OK, so the caller sees the cut only in pActual.
    granted.cBuffers = std::min(pRequest->cBuffers, m_Options.m_cMaxBuffers);
    granted.cbBuffer = std::min(pRequest->cbBuffer, m_Options.m_cbMaxBuffer);
    if (m_pPlatform) return m_pPlatform->SetProperties(&granted, pActual);
    m_Granted = granted;
    *pActual = granted;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAllocatorDouble::GetProperties(ALLOCATOR_PROPERTIES* pProps)
{
    if (m_pPlatform) return m_pPlatform->GetProperties(pProps);
    if (!pProps) return E_POINTER;
    *pProps = m_Granted;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAllocatorDouble::Commit()
{
    // Read once, so a SetCommitResult on another thread cannot change the value between the test
    // and the return. A failure leaves the platform allocator uncommitted.
    const HRESULT hr = m_hrCommit;
    if (FAILED(hr)) return hr;
    return m_pPlatform ? m_pPlatform->Commit() : S_OK;
}

HRESULT STDMETHODCALLTYPE CAllocatorDouble::Decommit()
{
    return m_pPlatform ? m_pPlatform->Decommit() : S_OK;
}

HRESULT STDMETHODCALLTYPE CAllocatorDouble::GetBuffer(IMediaSample** ppBuffer,
                                                      REFERENCE_TIME* pStartTime,
                                                      REFERENCE_TIME* pEndTime, DWORD dwFlags)
{
    if (m_pPlatform) return m_pPlatform->GetBuffer(ppBuffer, pStartTime, pEndTime, dwFlags);
    if (ppBuffer) *ppBuffer = nullptr;
    return E_FAIL;
}

HRESULT STDMETHODCALLTYPE CAllocatorDouble::ReleaseBuffer(IMediaSample* pBuffer)
{
    return m_pPlatform ? m_pPlatform->ReleaseBuffer(pBuffer) : S_OK;
}
