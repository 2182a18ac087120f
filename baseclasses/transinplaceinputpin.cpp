// CTransInPlaceInputPin: types and allocator of the downstream connection, offered
// upstream so that one allocator serves both connections.
#include "transinplaceinputpin.h"

#include <dshow.h>

#include "transinplacefilter.h"
#include "transinplaceoutputpin.h"

CTransInPlaceInputPin::CTransInPlaceInputPin(const WCHAR* pObjectName, CTransInPlaceFilter* pFilter,
                                             HRESULT* phr, LPCWSTR pName)
    : CTransformInputPin(pObjectName, pFilter, phr, pName), m_pTIPFilter(pFilter)
{
}

HRESULT STDMETHODCALLTYPE CTransInPlaceInputPin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    IPin* const pDownstream = m_pTIPFilter->OutputPin()->GetConnected();
    if (!pDownstream) return VFW_E_NOT_CONNECTED;
    return pDownstream->EnumMediaTypes(ppEnum);
}

HRESULT CTransInPlaceInputPin::CheckMediaType(const CMediaType* pmt)
{
    const HRESULT hr = m_pTIPFilter->CheckInputType(pmt);
    if (hr != S_OK) return hr;
    IPin* const pDownstream = m_pTIPFilter->OutputPin()->GetConnected();
    if (pDownstream && pDownstream->QueryAccept(pmt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CTransInPlaceInputPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (!ppAllocator) return E_POINTER;
    *ppAllocator = nullptr;
    CAutoLock lock(m_pLock);
    CTransInPlaceOutputPin* const pOutput = m_pTIPFilter->OutputPin();
    if (pOutput->IsConnected())
    {
        if (IMemAllocator* const pShared = pOutput->PeekAllocator())
        {
            pShared->AddRef();
            *ppAllocator = pShared;
            return S_OK;
        }
        if (SUCCEEDED(pOutput->ConnectedIMemInputPin()->GetAllocator(ppAllocator)) && *ppAllocator)
            return S_OK;
        *ppAllocator = nullptr;
    }
    return CBaseInputPin::GetAllocator(ppAllocator);
}

// Shared: downstream learns of the allocator too and the output pin adopts it. Read-only
// samples that Transform would modify are copied into the output allocator's buffers,
// so such an allocator must not be the output's own, and the output's buffers are sized
// anew to hold the copies (an output connected first has only the placeholder size).
HRESULT STDMETHODCALLTYPE CTransInPlaceInputPin::NotifyAllocator(IMemAllocator* pAllocator,
                                                                 BOOL bReadOnly)
{
    if (!pAllocator) return E_POINTER;
    CAutoLock lock(m_pLock);
    CTransInPlaceOutputPin* const pOutput = m_pTIPFilter->OutputPin();
    if (!pOutput->IsConnected()) return CBaseInputPin::NotifyAllocator(pAllocator, bReadOnly);

    IMemAllocator* const pOutputAllocator = pOutput->PeekAllocator();
    IMemInputPin* const pDownstream = pOutput->ConnectedIMemInputPin();
    if (bReadOnly && m_pTIPFilter->m_bModifiesData)
    {
        if (pAllocator == pOutputAllocator) return E_FAIL;
        HRESULT hr = CBaseInputPin::NotifyAllocator(pAllocator, bReadOnly);
        if (FAILED(hr) || !pOutputAllocator) return hr;
        ALLOCATOR_PROPERTIES request = {};
        if (FAILED(pDownstream->GetAllocatorRequirements(&request)))
            request = ALLOCATOR_PROPERTIES();
        return m_pTIPFilter->DecideBufferSize(pOutputAllocator, &request);
    }
    if (pAllocator != pOutputAllocator)
    {
        const HRESULT hr = pDownstream->NotifyAllocator(pAllocator, bReadOnly);
        if (FAILED(hr)) return hr;
        pOutput->SetAllocator(pAllocator);
    }
    return CBaseInputPin::NotifyAllocator(pAllocator, bReadOnly);
}

HRESULT STDMETHODCALLTYPE
CTransInPlaceInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps)
{
    if (!pProps) return E_POINTER;
    CTransInPlaceOutputPin* const pOutput = m_pTIPFilter->OutputPin();
    if (!pOutput->IsConnected()) return E_NOTIMPL;
    return pOutput->ConnectedIMemInputPin()->GetAllocatorRequirements(pProps);
}
