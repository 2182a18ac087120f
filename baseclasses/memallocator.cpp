// CMemAllocator: a pool of samples on one block, a free list under a slim lock, and a
// condition variable for the takers that find it empty.
#include "memallocator.h"

#include <vfwmsgs.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "mediasample.h"

CMemAllocator::CMemAllocator(const WCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr)
    : CUnknown(pName, pUnk, phr),
      m_Lock(),
      m_cvFree(),
      m_Props(),
      m_bCommitted(false),
      m_cDecommits(0),
      m_cWaiting(0),
      m_cOut(0),
      m_pBlock(nullptr),
      m_pSamples(nullptr),
      m_cSamples(0),
      m_pFree(nullptr)
{
    InitializeSRWLock(&m_Lock);
    InitializeConditionVariable(&m_cvFree);
}

// No sample is out: each holds a reference.
CMemAllocator::~CMemAllocator()
{
    // The block is still present if the allocator goes away while committed; otherwise both
    // pointers are null, which FreeBlock accepts.
    FreeBlock(m_pBlock, m_pSamples);
}

CUnknown* WINAPI CMemAllocator::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    CMemAllocator* const pAllocator =
        new (std::nothrow) CMemAllocator(L"Memory allocator", pUnk, phr);
    if (!pAllocator && phr) *phr = E_OUTOFMEMORY;
    return pAllocator;
}

HRESULT CMemAllocator::Create(IMemAllocator** ppAllocator)
{
    if (!ppAllocator) return E_POINTER;
    *ppAllocator = nullptr;
    HRESULT hr = S_OK;
    CUnknown* const pUnknown = CreateInstance(nullptr, &hr);
    if (!pUnknown) return hr;
    hr = pUnknown->NonDelegatingQueryInterface(IID_IMemAllocator,
                                               reinterpret_cast<void**>(ppAllocator));
    // The caller has received no pointer at this point, so the object is deleted directly.
    if (FAILED(hr)) delete pUnknown;
    return hr;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IMemAllocator))
        return GetInterface(static_cast<IMemAllocator*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT STDMETHODCALLTYPE CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                                                       ALLOCATOR_PROPERTIES* pActual)
{
    if (!pRequest || !pActual) return E_POINTER;
    // Works on a copy, so the values checked are the values stored, and pRequest and pActual may
    // be the same structure.
    const ALLOCATOR_PROPERTIES request = *pRequest;
    HRESULT hr = S_OK;
    AcquireSRWLockExclusive(&m_Lock);
    // The first matching case decides. The alignment must be a power of two, because the masks in
    // Commit depend on it: 16 & 15 is 0 and passes, 24 & 23 is 16 and fails. A count or size of 0
    // passes here and is refused by Commit. While a block exists the allocator is committed or has
    // samples out, so m_Props cannot drift from the block's layout.
    if (m_bCommitted)
        hr = VFW_E_ALREADY_COMMITTED;
    else if (m_cOut > 0)
        hr = VFW_E_BUFFERS_OUTSTANDING;
    else if (request.cbAlign <= 0 || (request.cbAlign & (request.cbAlign - 1)) != 0)
        hr = VFW_E_BADALIGN;
    else if (request.cBuffers < 0 || request.cbBuffer < 0 || request.cbPrefix < 0)
        hr = E_INVALIDARG;
    else
    {
        m_Props = request;
        *pActual = m_Props;
    }
    ReleaseSRWLockExclusive(&m_Lock);
    return hr;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps)
{
    if (!pProps) return E_POINTER;
    AcquireSRWLockShared(&m_Lock);
    *pProps = m_Props;
    ReleaseSRWLockShared(&m_Lock);
    return S_OK;
}

// Each buffer's prefix starts on the alignment; the buffer follows its prefix. The
// block is made under the lock: Commit is rare, and a taker must not see it half made.
HRESULT STDMETHODCALLTYPE CMemAllocator::Commit()
{
    HRESULT hr = S_OK;
    AcquireSRWLockExclusive(&m_Lock);
    if (m_bCommitted)
    {
        ReleaseSRWLockExclusive(&m_Lock);
        return S_OK;
    }
    if (m_Props.cbBuffer <= 0)
        hr = VFW_E_SIZENOTSET;
    else if (m_Props.cBuffers <= 0)
        hr = VFW_E_BUFFER_NOTSET;
    // A Decommit with samples still out leaves the block in place. A new Commit then takes it up
    // again with its free list, and the properties still fit.
    if (SUCCEEDED(hr) && !m_pBlock)
    {
        const size_t cbAlign = static_cast<size_t>(m_Props.cbAlign);
        // Rounds a slot up to the alignment. Prefix 4, buffer 100 and alignment 16 give (104 + 15)
        // & ~15 = 112 bytes.
        const size_t cbSlot = (static_cast<size_t>(m_Props.cbPrefix) +
                               static_cast<size_t>(m_Props.cbBuffer) + cbAlign - 1) &
                              ~(cbAlign - 1);
        const size_t cSlots = static_cast<size_t>(m_Props.cBuffers);
        // Dividing tests whether the total would overflow without computing it. The extra cbAlign
        // - 1 bytes leave room to move the first slot up to an aligned address.
        BYTE* const pBlock = cSlots <= (SIZE_MAX - cbAlign) / cbSlot
                                 ? static_cast<BYTE*>(std::malloc(cbSlot * cSlots + cbAlign - 1))
                                 : nullptr;
        CMediaSample* const pSamples = pBlock ? new (std::nothrow) CMediaSample[cSlots] : nullptr;
        if (!pSamples)
        {
            std::free(pBlock);
            hr = E_OUTOFMEMORY;
        }
        else
        {
            // With alignment 16 a block at 0x1008 gives a base of 0x1010. m_pBlock keeps the
            // unrounded address, which is the one free needs.
            BYTE* const pBase = reinterpret_cast<BYTE*>(
                (reinterpret_cast<uintptr_t>(pBlock) + cbAlign - 1) & ~(uintptr_t(cbAlign) - 1));
            m_pFree = nullptr;
            // Runs backwards, so the list starts with sample 0 and hands the slots out in address
            // order at first.
            for (size_t i = cSlots; i-- > 0;)
            {
                pSamples[i].Attach(this, pBase + i * cbSlot + m_Props.cbPrefix, m_Props.cbBuffer);
                pSamples[i].m_pNext = m_pFree;
                m_pFree = &pSamples[i];
            }
            m_pBlock = pBlock;
            m_pSamples = pSamples;
            m_cSamples = m_Props.cBuffers;
        }
    }
    if (SUCCEEDED(hr)) m_bCommitted = true;
    ReleaseSRWLockExclusive(&m_Lock);
    return hr;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::Decommit()
{
    BYTE* pBlock = nullptr;
    CMediaSample* pSamples = nullptr;
    AcquireSRWLockExclusive(&m_Lock);
    if (m_bCommitted)
    {
        m_bCommitted = false;
        // Lets a waiting GetBuffer notice a Decommit even if Commit has run again before the
        // waiter wakes.
        ++m_cDecommits;
    }
    const bool bWake = m_cWaiting > 0;
    // With samples out the block must stay; the ReleaseBuffer that returns the last one detaches
    // it.
    if (m_cOut == 0) DetachBlock(&pBlock, &pSamples);
    ReleaseSRWLockExclusive(&m_Lock);
    // Wakes all waiters, since each has to return VFW_E_NOT_COMMITTED.
    if (bWake) WakeAllConditionVariable(&m_cvFree);
    FreeBlock(pBlock, pSamples);
    return S_OK;
}

// The sample's reference on the allocator is taken after the lock: the caller's own
// reference keeps the allocator alive until then, and the sample being out keeps the
// block.
HRESULT STDMETHODCALLTYPE CMemAllocator::GetBuffer(IMediaSample** ppBuffer,
                                                   REFERENCE_TIME* /*pStartTime*/,
                                                   REFERENCE_TIME* /*pEndTime*/, DWORD dwFlags)
{
    if (!ppBuffer) return E_POINTER;
    *ppBuffer = nullptr;
    HRESULT hr = S_OK;
    CMediaSample* pSample = nullptr;
    AcquireSRWLockExclusive(&m_Lock);
    const LONG cDecommits = m_cDecommits;
    for (;;)
    {
        // Tested before the free list, so a call that slept through a Decommit fails even if a
        // sample is free by then.
        if (!m_bCommitted || m_cDecommits != cDecommits)
        {
            hr = VFW_E_NOT_COMMITTED;
            break;
        }
        if (m_pFree) break;
        if (dwFlags & AM_GBF_NOWAIT)
        {
            hr = VFW_E_TIMEOUT;
            break;
        }
        ++m_cWaiting;
        // Gives up the lock while asleep and holds it again on return. A wake-up is no promise of
        // a sample, as another taker may have come first, so the loop checks everything again.
        SleepConditionVariableSRW(&m_cvFree, &m_Lock, INFINITE, 0);
        --m_cWaiting;
    }
    if (SUCCEEDED(hr))
    {
        pSample = m_pFree;
        m_pFree = pSample->m_pNext;
        pSample->m_pNext = nullptr;
        pSample->m_bOut = true;
        // A plain write will do: the sample has just left the free list under the lock, and nobody
        // else holds it.
        pSample->m_cRef = 1;
        ++m_cOut;
    }
    ReleaseSRWLockExclusive(&m_Lock);
    if (FAILED(hr)) return hr;
    AddRef();
    *ppBuffer = pSample;
    return S_OK;
}

// The sample is found by its place in the array, so that a pointer of anything else is
// refused without being read.
HRESULT STDMETHODCALLTYPE CMemAllocator::ReleaseBuffer(IMediaSample* pBuffer)
{
    if (!pBuffer) return E_POINTER;
    BYTE* pBlock = nullptr;
    CMediaSample* pSamples = nullptr;
    bool bWake = false;
    HRESULT hr = E_INVALIDARG;
    AcquireSRWLockExclusive(&m_Lock);
    if (m_pSamples)
    {
        // Takes the address of the IMediaSample part, as pBuffer does, so the two differ by a
        // whole number of samples wherever that part lies in the class.
        const uintptr_t uFirst =
            reinterpret_cast<uintptr_t>(static_cast<IMediaSample*>(&m_pSamples[0]));
        const uintptr_t uBuffer = reinterpret_cast<uintptr_t>(pBuffer);
        const uintptr_t uOffset = uBuffer - uFirst;
        const size_t i = uOffset / sizeof(CMediaSample);
        // If a sample took 200 bytes, an offset of 600 would mean index 3, while 650 would be
        // refused for its remainder. An address below the first wraps around in the subtraction
        // and is caught by the first test.
        CMediaSample* const pSample = uBuffer >= uFirst && uOffset % sizeof(CMediaSample) == 0 &&
                                              i < static_cast<size_t>(m_cSamples)
                                          ? &m_pSamples[i]
                                          : nullptr;
        // m_bOut refuses a sample given back twice, and the count refuses one that is still
        // referenced; CMediaSample::Release calls with the count at 0.
        if (pSample && pSample->m_bOut && pSample->m_cRef == 0)
        {
            pSample->m_bOut = false;
            // Goes to the front, so the buffer returned last is handed out next.
            pSample->m_pNext = m_pFree;
            m_pFree = pSample;
            --m_cOut;
            bWake = m_cWaiting > 0;
            // Finishes a Decommit that found samples still out.
            if (!m_bCommitted && m_cOut == 0) DetachBlock(&pBlock, &pSamples);
            hr = S_OK;
        }
    }
    ReleaseSRWLockExclusive(&m_Lock);
    // One sample came back, so one waiter is enough.
    if (bWake) WakeConditionVariable(&m_cvFree);
    // May destroy the sample just returned, together with the whole array. It runs outside the
    // lock, on pointers no longer in the members.
    FreeBlock(pBlock, pSamples);
    return hr;
}

// Called with the lock held exclusively. Moves the block out of the members, so the caller can
// free it after unlocking and a later Commit builds a new one.
void CMemAllocator::DetachBlock(BYTE** ppBlock, CMediaSample** ppSamples)
{
    *ppBlock = m_pBlock;
    *ppSamples = m_pSamples;
    m_pBlock = nullptr;
    m_pSamples = nullptr;
    m_cSamples = 0;
    m_pFree = nullptr;
}

void CMemAllocator::FreeBlock(BYTE* pBlock, CMediaSample* pSamples)
{
    delete[] pSamples;
    std::free(pBlock);
}
