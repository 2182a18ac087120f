// The cheap allocator of the converting benchmarks.
#include "cheapallocator.h"

#include <cstdlib>
#include <new>

#include "cheapsample.h"

// Keeps a ring of reference-counted samples over one heap block and lends them out without
// waiting. The calls must come in order: SetProperties fixes count and size, the first Commit
// allocates the block and the samples, and GetBuffer then takes them in turn. A sample that is out
// holds a reference on the allocator, so the allocator outlives each borrowed buffer.
CCheapAllocator::CCheapAllocator()
    : m_cRef(1),
      m_Props(),
      m_bCommitted(false),
      m_apSamples(),
      m_pMemory(nullptr),
      m_iNext(0),
      m_cHanded(0)
{
}

CCheapAllocator::~CCheapAllocator()
{
    // Plain delete is right here: a sample that is out would hold a reference, so all of them are
    // back in the pool. Unused slots are null, which delete ignores.
    for (CCheapSample*& pSample : m_apSamples)
    {
        delete pSample;
        pSample = nullptr;
    }
    std::free(m_pMemory);
}

HRESULT CCheapAllocator::Create(CCheapAllocator** ppAllocator)
{
    if (ppAllocator == nullptr) return E_POINTER;
    *ppAllocator = new (std::nothrow) CCheapAllocator();
    return *ppAllocator != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CCheapAllocator::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMemAllocator)
    {
        *ppv = static_cast<IMemAllocator*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CCheapAllocator::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

ULONG STDMETHODCALLTYPE CCheapAllocator::Release()
{
    // The count is kept in a local because the object may be gone after the delete.
    const LONG cRef = InterlockedDecrement(&m_cRef);
    if (cRef == 0) delete this;
    return static_cast<ULONG>(cRef);
}

HRESULT STDMETHODCALLTYPE CCheapAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                                                         ALLOCATOR_PROPERTIES* pActual)
{
    if (pRequest == nullptr || pActual == nullptr) return E_POINTER;
    if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
    if (pRequest->cBuffers <= 0 || pRequest->cbBuffer <= 0 || pRequest->cbPrefix != 0)
        return E_INVALIDARG;
    m_Props = *pRequest;
    // The grant may be smaller than the request: 8 buffers asked for become 4, and the caller
    // learns this from pActual.
    if (m_Props.cBuffers > kMaxBuffers) m_Props.cBuffers = kMaxBuffers;
    if (m_Props.cbAlign <= 0) m_Props.cbAlign = 1;
    *pActual = m_Props;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCheapAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps)
{
    if (pProps == nullptr) return E_POINTER;
    *pProps = m_Props;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCheapAllocator::Commit()
{
    if (m_bCommitted) return S_OK;
    // The count stays 0 until SetProperties has succeeded.
    if (m_Props.cBuffers <= 0) return VFW_E_SIZENOTSET;
    if (m_pMemory == nullptr)
    {
        // 64-byte slots keep every buffer aligned however the request asked.
        const size_t cbSlot = (static_cast<size_t>(m_Props.cbBuffer) + 63) & ~size_t(63);
        // The 64 spare bytes leave room to move the base up by at most 63. For example, 1764-byte
        // buffers take 1792-byte slots, so four need 7168 + 64 = 7232 bytes.
        m_pMemory = static_cast<BYTE*>(std::malloc(cbSlot * m_Props.cBuffers + 64));
        if (m_pMemory == nullptr) return E_OUTOFMEMORY;
        BYTE* pBase =
            reinterpret_cast<BYTE*>((reinterpret_cast<uintptr_t>(m_pMemory) + 63) & ~uintptr_t(63));
        for (LONG i = 0; i < m_Props.cBuffers; ++i)
        {
            // The sample is told the granted size, not the padded slot size.
            m_apSamples[i] =
                new (std::nothrow) CCheapSample(this, pBase + i * cbSlot, m_Props.cbBuffer);
            if (m_apSamples[i] == nullptr) return E_OUTOFMEMORY;
        }
    }
    m_bCommitted = true;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCheapAllocator::Decommit()
{
    m_bCommitted = false;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCheapAllocator::GetBuffer(IMediaSample** ppBuffer,
                                                     REFERENCE_TIME* /*pStartTime*/,
                                                     REFERENCE_TIME* /*pEndTime*/,
                                                     DWORD /*dwFlags*/)
{
    if (ppBuffer == nullptr) return E_POINTER;
    *ppBuffer = nullptr;
    if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
    // At most one trip round the ring. With 4 buffers, m_iNext at 3 and sample 3 out, the search
    // wraps to 0, takes sample 0 and leaves m_iNext at 1.
    for (LONG n = 0; n < m_Props.cBuffers; ++n)
    {
        CCheapSample* pSample = m_apSamples[m_iNext];
        if (++m_iNext == m_Props.cBuffers) m_iNext = 0;
        // TryTake sets the sample's count to 1, and that reference passes to the caller, so no
        // AddRef follows.
        if (pSample->TryTake())
        {
            *ppBuffer = pSample;
            InterlockedIncrement(&m_cHanded);
            return S_OK;
        }
    }
    return VFW_E_TIMEOUT;
}

HRESULT STDMETHODCALLTYPE CCheapAllocator::ReleaseBuffer(IMediaSample* /*pBuffer*/)
{
    // Nothing to do, since a sample becomes free when its own count reaches 0.
    return S_OK;
}

BYTE* CCheapAllocator::Buffer(LONG i) const
{
    return i >= 0 && i < kMaxBuffers && m_apSamples[i] != nullptr ? m_apSamples[i]->Data()
                                                                  : nullptr;
}
