// Samples of the cheap allocator.
#include "cheapsample.h"

#include "cheapallocator.h"

// Runs a sample's life on its reference count alone: 0 means free, TryTake moves it to 1, and the
// Release that brings it back to 0 frees it for the next taker. Release never deletes the sample;
// the allocator's destructor does. The remaining methods store or report the properties of the
// current loan.
CCheapSample::CCheapSample(CCheapAllocator* pAllocator, BYTE* pBuffer, LONG cbBuffer)
    : m_pAllocator(pAllocator),
      m_pBuffer(pBuffer),
      m_cbBuffer(cbBuffer),
      m_cRef(0),
      m_cbActual(0),
      m_rtStart(0),
      m_rtEnd(0),
      m_bTime(false),
      m_bStop(false),
      m_bSync(false),
      m_bPreroll(false),
      m_bBreak(false)
{
}

BOOL CCheapSample::TryTake()
{
    // The compare-and-exchange succeeds only from 0, so a sample still in use is left untouched,
    // fields included.
    if (InterlockedCompareExchange(&m_cRef, 1, 0) != 0) return FALSE;
    // Balanced by the last Release; it keeps the buffer's memory alive during the loan.
    m_pAllocator->AddRef();
    m_cbActual = 0;
    // m_bStop needs no reset, because GetTime reads it only when m_bTime is set and SetTime writes
    // both.
    m_bTime = false;
    m_bSync = false;
    m_bPreroll = false;
    m_bBreak = false;
    return TRUE;
}

HRESULT STDMETHODCALLTYPE CCheapSample::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMediaSample)
    {
        *ppv = static_cast<IMediaSample*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CCheapSample::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

ULONG STDMETHODCALLTYPE CCheapSample::Release()
{
    const LONG cRef = InterlockedDecrement(&m_cRef);
    // This may drop the allocator's last reference, whose destructor deletes this sample too.
    // After it only the local cRef may be used.
    if (cRef == 0) m_pAllocator->Release();
    return static_cast<ULONG>(cRef);
}

HRESULT STDMETHODCALLTYPE CCheapSample::GetPointer(BYTE** ppBuffer)
{
    if (ppBuffer == nullptr) return E_POINTER;
    *ppBuffer = m_pBuffer;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCheapSample::GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd)
{
    if (pStart == nullptr || pEnd == nullptr) return E_POINTER;
    if (!m_bTime) return VFW_E_SAMPLE_TIME_NOT_SET;
    *pStart = m_rtStart;
    // With a start of 1000 and no stop, the end reads 1001 and the result is a success code other
    // than S_OK.
    if (!m_bStop)
    {
        *pEnd = m_rtStart + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *pEnd = m_rtEnd;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCheapSample::SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd)
{
    // A null start clears both times, even when an end is passed.
    m_bTime = pStart != nullptr;
    m_bStop = pStart != nullptr && pEnd != nullptr;
    if (pStart != nullptr) m_rtStart = *pStart;
    if (pEnd != nullptr) m_rtEnd = *pEnd;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCheapSample::SetSyncPoint(BOOL bSync)
{
    m_bSync = bSync != FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCheapSample::SetPreroll(BOOL bPreroll)
{
    m_bPreroll = bPreroll != FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCheapSample::SetActualDataLength(LONG cb)
{
    // A refused length leaves the earlier one in place; 0 is accepted.
    if (cb < 0 || cb > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
    m_cbActual = cb;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCheapSample::GetMediaType(AM_MEDIA_TYPE** ppType)
{
    if (ppType == nullptr) return E_POINTER;
    *ppType = nullptr;
    // No type is ever attached, as SetMediaType drops what it is given.
    return S_FALSE;
}

HRESULT STDMETHODCALLTYPE CCheapSample::SetMediaType(AM_MEDIA_TYPE* /*pType*/)
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCheapSample::SetDiscontinuity(BOOL bBreak)
{
    m_bBreak = bBreak != FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCheapSample::GetMediaTime(LONGLONG* /*pStart*/, LONGLONG* /*pEnd*/)
{
    return VFW_E_MEDIA_TIME_NOT_SET;
}

HRESULT STDMETHODCALLTYPE CCheapSample::SetMediaTime(LONGLONG* /*pStart*/, LONGLONG* /*pEnd*/)
{
    return S_OK;
}
