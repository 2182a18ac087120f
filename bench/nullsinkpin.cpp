// Counting sink pin.
#include "nullsinkpin.h"

CNullSinkPin::CNullSinkPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(L"Null sink pin", pFilter, pLock, phr, L"In"),
      m_pOwnAllocator(nullptr),
      m_cReceived(0),
      m_cbReceived(0),
      m_pLast(nullptr)
{
}

CNullSinkPin::~CNullSinkPin()
{
    if (m_pOwnAllocator != nullptr) m_pOwnAllocator->Release();
}

void CNullSinkPin::OfferOwnAllocator(IMemAllocator* pAllocator)
{
    // AddRef comes before Release so that offering the current allocator again cannot destroy it;
    // null goes back to the base class's allocator.
    if (pAllocator != nullptr) pAllocator->AddRef();
    if (m_pOwnAllocator != nullptr) m_pOwnAllocator->Release();
    m_pOwnAllocator = pAllocator;
}

HRESULT STDMETHODCALLTYPE CNullSinkPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (m_pOwnAllocator == nullptr) return CBaseInputPin::GetAllocator(ppAllocator);
    if (ppAllocator == nullptr) return E_POINTER;
    m_pOwnAllocator->AddRef();
    *ppAllocator = m_pOwnAllocator;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CNullSinkPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly)
{
    // Refused before the base class sees it, so a foreign allocator is never stored in the pin.
    if (m_pOwnAllocator != nullptr && pAllocator != m_pOwnAllocator) return VFW_E_NO_ALLOCATOR;
    return CBaseInputPin::NotifyAllocator(pAllocator, bReadOnly);
}

HRESULT CNullSinkPin::CheckMediaType(const CMediaType* pmt)
{
    if (pmt == nullptr) return E_POINTER;
    // S_FALSE is a refusal although SUCCEEDED accepts it: the base class connects only on S_OK.
    return *pmt->Type() == MEDIATYPE_Audio ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CNullSinkPin::Receive(IMediaSample* pSample)
{
    m_pLast = pSample;
    // A separate read and write, not an interlocked increment: the count is exact only while one
    // thread delivers samples.
    m_cReceived = m_cReceived + 1;
    m_cbReceived = m_cbReceived + pSample->GetActualDataLength();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CNullSinkPin::EndOfStream()
{
    // The base filter replaces the final 0 with its own IBaseFilter pointer for EC_COMPLETE.
    return m_pFilter->NotifyEvent(EC_COMPLETE, S_OK, 0);
}
