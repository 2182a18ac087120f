// CAsyncOutputPin: the delivery gate around the base output pin's operations.
#include "AsyncOutputPin.h"

#include <vfwmsgs.h>

CAsyncOutputPin::CAsyncOutputPin(CTransformFilter* pFilter, const CAudioCatalogue* pCatalogue,
                                 HRESULT* phr)
    : CConvertingOutputPin(pFilter, pCatalogue, phr), m_lGate(0)
{
}

HRESULT CAsyncOutputPin::Gate(HRESULT hrStopped) const
{
    // Read once, so both tests judge the same value while another thread may change it. 1 is open,
    // 0 gives hrStopped, and 2 or 3 gives S_FALSE, so flushing outranks stopped.
    const LONG lGate = m_lGate;
    if (lGate == GATE_ACTIVE) return S_OK;
    return (lGate & GATE_FLUSHING) ? S_FALSE : hrStopped;
}

void CAsyncOutputPin::SetGate(LONG lBit, bool bSet)
{
    // This read and the exchange are not one atomic step; the filter-state lock keeps two writers
    // from losing each other's bit.
    const LONG lGate = bSet ? (m_lGate | lBit) : (m_lGate & ~lBit);
    InterlockedExchange(&m_lGate, lGate);
}

HRESULT CAsyncOutputPin::Active()
{
    const HRESULT hr = CConvertingOutputPin::Active();
    if (SUCCEEDED(hr)) SetGate(GATE_ACTIVE, true);
    return hr;
}

HRESULT CAsyncOutputPin::Inactive()
{
    SetGate(GATE_ACTIVE, false);
    return CConvertingOutputPin::Inactive();
}

// The base pin releases its references here; a delivery that holds its own keeps the
// objects alive until it returns, and their last release happens outside the lock.
HRESULT CAsyncOutputPin::BreakConnect()
{
    IMemInputPin* pInput = nullptr;
    IMemAllocator* pAllocator = nullptr;
    HRESULT hr;
    {
        CAutoLock lock(&m_csPeer);
        pInput = m_pInputPin;
        pAllocator = m_pAllocator;
        if (pInput) pInput->AddRef();
        if (pAllocator) pAllocator->AddRef();
        hr = CConvertingOutputPin::BreakConnect();
    }
    if (pAllocator) pAllocator->Release();
    if (pInput) pInput->Release();
    return hr;
}

void CAsyncOutputPin::SetFlushing(bool bFlushing)
{
    SetGate(GATE_FLUSHING, bFlushing);
}

// m_Connected is released after BreakConnect, so while m_pInputPin is set under
// m_csPeer the peer is still held by the pin.
template <class T>
HRESULT CAsyncOutputPin::Hold(HRESULT hrStopped, T* const* ppMember, T** ppHeld)
{
    CAutoLock lock(&m_csPeer);
    const HRESULT hr = Gate(hrStopped);
    if (hr != S_OK) return hr;
    if (!m_Connected || !m_pInputPin || !*ppMember) return VFW_E_NOT_CONNECTED;
    *ppHeld = *ppMember;
    (*ppHeld)->AddRef();
    return S_OK;
}

HRESULT CAsyncOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                           REFERENCE_TIME* pEndTime, DWORD dwFlags)
{
    if (!ppSample) return E_POINTER;
    *ppSample = nullptr;
    IMemAllocator* pAllocator = nullptr;
    HRESULT hr = Hold(VFW_E_NOT_COMMITTED, &m_pAllocator, &pAllocator);
    if (hr != S_OK) return hr == S_FALSE ? VFW_E_WRONG_STATE : hr;
    hr = pAllocator->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
    pAllocator->Release();
    return hr;
}

HRESULT CAsyncOutputPin::Deliver(IMediaSample* pSample)
{
    if (!pSample) return E_POINTER;
    IMemInputPin* pInput = nullptr;
    HRESULT hr = Hold(VFW_E_WRONG_STATE, &m_pInputPin, &pInput);
    if (hr != S_OK) return hr;
    hr = pInput->Receive(pSample);
    pInput->Release();
    return hr;
}

HRESULT CAsyncOutputPin::DeliverEndOfStream()
{
    IPin* pPeer = nullptr;
    HRESULT hr = Hold(VFW_E_WRONG_STATE, &m_Connected, &pPeer);
    if (hr != S_OK) return hr;
    hr = pPeer->EndOfStream();
    pPeer->Release();
    return hr;
}

HRESULT CAsyncOutputPin::ProcessorBeginFlush()
{
    IPin* pPeer = nullptr;
    HRESULT hr = Hold(VFW_E_WRONG_STATE, &m_Connected, &pPeer);
    if (hr != S_OK) return hr;
    hr = pPeer->BeginFlush();
    pPeer->Release();
    return hr;
}

HRESULT CAsyncOutputPin::ProcessorEndFlush()
{
    IPin* pPeer = nullptr;
    HRESULT hr = Hold(VFW_E_WRONG_STATE, &m_Connected, &pPeer);
    if (hr != S_OK) return hr;
    hr = pPeer->EndFlush();
    pPeer->Release();
    return hr;
}

HRESULT CAsyncOutputPin::ProcessorNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                             double dRate)
{
    IPin* pPeer = nullptr;
    HRESULT hr = Hold(VFW_E_WRONG_STATE, &m_Connected, &pPeer);
    if (hr != S_OK) return hr;
    hr = pPeer->NewSegment(tStart, tStop, dRate);
    pPeer->Release();
    return hr;
}
