// The platform's memory allocator with a gate on Commit.
#include "GatedAllocator.h"

#include <new>

// Wraps the platform's allocator and forwards the buffer work to it, so samples come from the
// inner object while Commit can be made to fail. Make hands the inner reference to the new gate,
// which keeps it until its own count reaches 0 and the destructor releases it.
CGatedAllocator* CGatedAllocator::Make()
{
    IMemAllocator* pInner = nullptr;
    if (FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IMemAllocator, reinterpret_cast<void**>(&pInner))) ||
        !pInner)
        return nullptr;
    CGatedAllocator* pGate = new (std::nothrow) CGatedAllocator(pInner);
    // Without a gate nobody owns the inner reference, so it is dropped here.
    if (!pGate) pInner->Release();
    return pGate;
}

CGatedAllocator::CGatedAllocator(IMemAllocator* pInner) : m_pInner(pInner) {}

CGatedAllocator::~CGatedAllocator()
{
    m_pInner->Release();
}

HRESULT STDMETHODCALLTYPE CGatedAllocator::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    // Answered here and not by the inner allocator, whose own pointer would let a caller commit
    // past the gate.
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IMemAllocator))
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = static_cast<IMemAllocator*>(this);
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE CGatedAllocator::AddRef()
{
    return static_cast<ULONG>(++m_cRef);
}

ULONG STDMETHODCALLTYPE CGatedAllocator::Release()
{
    // Kept in a local because the member is gone after the delete.
    const LONG cRef = --m_cRef;
    if (cRef == 0) delete this;
    return static_cast<ULONG>(cRef);
}

HRESULT STDMETHODCALLTYPE CGatedAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                                                         ALLOCATOR_PROPERTIES* pActual)
{
    return m_pInner->SetProperties(pRequest, pActual);
}

HRESULT STDMETHODCALLTYPE CGatedAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps)
{
    return m_pInner->GetProperties(pProps);
}

HRESULT STDMETHODCALLTYPE CGatedAllocator::Commit()
{
    // Read once, so the value tested is the value returned even if another thread sets a new one
    // meanwhile. A blocked Commit never reaches the inner allocator.
    const HRESULT hr = m_hrCommit;
    return FAILED(hr) ? hr : m_pInner->Commit();
}

HRESULT STDMETHODCALLTYPE CGatedAllocator::Decommit()
{
    return m_pInner->Decommit();
}

HRESULT STDMETHODCALLTYPE CGatedAllocator::GetBuffer(IMediaSample** ppBuffer,
                                                     REFERENCE_TIME* pStartTime,
                                                     REFERENCE_TIME* pEndTime, DWORD dwFlags)
{
    return m_pInner->GetBuffer(ppBuffer, pStartTime, pEndTime, dwFlags);
}

HRESULT STDMETHODCALLTYPE CGatedAllocator::ReleaseBuffer(IMediaSample* pBuffer)
{
    return m_pInner->ReleaseBuffer(pBuffer);
}
