// CAsyncOutputPin: the delivery gate around the base output pin's operations.
#include "AsyncOutputPin.h"

#include <vfwmsgs.h>

// Lets a processor's calls through to the base pin only while the gate word equals GATE_ACTIVE.
// Active and Inactive control one bit and SetFlushing the other, so a flush can begin or end
// without losing the streaming state. Each gated call asks Gate first and hands back its refusal.
CAsyncOutputPin::CAsyncOutputPin(CTransformFilter* pFilter, HRESULT* phr)
    : CTransformOutputPin(L"Transform output pin", pFilter, phr, L"XForm Out"), m_lGate(0)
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
    const HRESULT hr = CTransformOutputPin::Active();
    // Opened only after the base succeeded, so a failed start admits no calls.
    if (SUCCEEDED(hr)) SetGate(GATE_ACTIVE, true);
    return hr;
}

HRESULT CAsyncOutputPin::Inactive()
{
    SetGate(GATE_ACTIVE, false);
    return CTransformOutputPin::Inactive();
}

void CAsyncOutputPin::SetFlushing(bool bFlushing)
{
    SetGate(GATE_FLUSHING, bFlushing);
}

HRESULT CAsyncOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                           REFERENCE_TIME* pEndTime, DWORD dwFlags)
{
    if (!ppSample) return E_POINTER;
    *ppSample = nullptr;
    const HRESULT hr = Gate(VFW_E_NOT_COMMITTED);
    // S_FALSE is a success code and would come with a null sample, so flushing becomes an error
    // here.
    if (hr != S_OK) return hr == S_FALSE ? VFW_E_WRONG_STATE : hr;
    return CTransformOutputPin::GetDeliveryBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

HRESULT CAsyncOutputPin::Deliver(IMediaSample* pSample)
{
    const HRESULT hr = Gate(VFW_E_WRONG_STATE);
    return hr == S_OK ? CTransformOutputPin::Deliver(pSample) : hr;
}

HRESULT CAsyncOutputPin::DeliverEndOfStream()
{
    const HRESULT hr = Gate(VFW_E_WRONG_STATE);
    return hr == S_OK ? CTransformOutputPin::DeliverEndOfStream() : hr;
}

HRESULT CAsyncOutputPin::ProcessorBeginFlush()
{
    const HRESULT hr = Gate(VFW_E_WRONG_STATE);
    return hr == S_OK ? DeliverBeginFlush() : hr;
}

HRESULT CAsyncOutputPin::ProcessorEndFlush()
{
    const HRESULT hr = Gate(VFW_E_WRONG_STATE);
    return hr == S_OK ? DeliverEndFlush() : hr;
}

HRESULT CAsyncOutputPin::ProcessorNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                             double dRate)
{
    const HRESULT hr = Gate(VFW_E_WRONG_STATE);
    return hr == S_OK ? DeliverNewSegment(tStart, tStop, dRate) : hr;
}
