// CTransInPlaceOutputPin: types of the upstream connection, offered downstream, and the
// allocator the input side agreed on.
#include "transinplaceoutputpin.h"

#include <dshow.h>

#include "transinplacefilter.h"
#include "transinplaceinputpin.h"

// Lets the filter be connected on either side first by deferring each question about types to the
// peer on the input side. Enumeration goes straight to that peer, while a proposed type must pass
// the filter's own CheckInputType before the peer's QueryAccept. The input pin hands over a shared
// allocator through SetAllocator, so m_pAllocator can change after DecideAllocator has run.
CTransInPlaceOutputPin::CTransInPlaceOutputPin(const WCHAR* pObjectName,
                                               CTransInPlaceFilter* pFilter, HRESULT* phr,
                                               LPCWSTR pName)
    : CTransformOutputPin(pObjectName, pFilter, phr, pName), m_pTIPFilter(pFilter)
{
}

HRESULT STDMETHODCALLTYPE CTransInPlaceOutputPin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    IPin* const pUpstream = m_pTIPFilter->InputPin()->GetConnected();
    if (!pUpstream) return VFW_E_NOT_CONNECTED;
    return pUpstream->EnumMediaTypes(ppEnum);
}

HRESULT CTransInPlaceOutputPin::CheckConnect(IPin* pPin)
{
    const HRESULT hr = m_pTIPFilter->CheckConnect(PINDIR_OUTPUT, pPin);
    if (FAILED(hr)) return hr;
    return CBaseOutputPin::CheckConnect(pPin);
}

HRESULT CTransInPlaceOutputPin::CheckMediaType(const CMediaType* pmt)
{
    const HRESULT hr = m_pTIPFilter->CheckInputType(pmt);
    if (hr != S_OK) return hr;
    IPin* const pUpstream = m_pTIPFilter->InputPin()->GetConnected();
    if (pUpstream && pUpstream->QueryAccept(pmt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CTransInPlaceOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc)
{
    return CBaseOutputPin::DecideAllocator(pPin, ppAlloc);
}

void CTransInPlaceOutputPin::SetAllocator(IMemAllocator* pAllocator)
{
    // The new allocator is referenced before the old one is released, so passing the allocator
    // already held cannot drop its last reference. Null just clears the field.
    if (pAllocator) pAllocator->AddRef();
    if (m_pAllocator) m_pAllocator->Release();
    m_pAllocator = pAllocator;
}
