// CConvertingInputPin and CConvertingOutputPin: the converting filters' type offers and
// the output buffers kept in step with the input's connection.
#include "ConvertingPins.h"

#include <vfwmsgs.h>

#include "transformfilter.h"

// Keeps a converting filter's format choice stable across reconnections. The input pin stores each
// type it accepts and proposes it again while the output is connected; the output pin reorders the
// filter's own list so that the input's format leads. When the input's allocator is settled,
// NotifyAllocator reaches across to pin 1 and has ResizeBuffers negotiate again. The casts rest on
// the filter's layout: pin 0 is the input, and pin 1 is a CConvertingOutputPin.
CConvertingInputPin::CConvertingInputPin(CTransformFilter* pFilter, HRESULT* phr)
    : CTransformInputPin(L"Transform input pin", pFilter, phr, L"XForm In")
{
}

HRESULT CConvertingInputPin::SetMediaType(const CMediaType* pmt)
{
    HRESULT hr = CTransformInputPin::SetMediaType(pmt);
    if (FAILED(hr)) return hr;
    hr = m_mtLast.Set(*pmt);
    // A failed copy does not refuse the connection: the cleared type has no format block, so
    // GetMediaType then offers nothing.
    if (FAILED(hr)) m_mtLast.InitMediaType();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CConvertingInputPin::NotifyAllocator(IMemAllocator* pAllocator,
                                                               BOOL bReadOnly)
{
    const HRESULT hr = CTransformInputPin::NotifyAllocator(pAllocator, bReadOnly);
    if (FAILED(hr)) return hr;
    CBasePin* pOutput = m_pTransformFilter->GetPin(1);
    if (!pOutput || !pOutput->IsConnected()) return hr;
    const HRESULT hrResize = static_cast<CConvertingOutputPin*>(pOutput)->ResizeBuffers();
    return FAILED(hrResize) ? hrResize : hr;
}

HRESULT CConvertingInputPin::GetMediaType(int iPosition, CMediaType* pmt)
{
    if (iPosition < 0) return E_INVALIDARG;
    CBasePin* pOutput = m_pTransformFilter->GetPin(1);
    if (iPosition > 0 || !pOutput || !pOutput->IsConnected() || !m_mtLast.Format())
        return VFW_S_NO_MORE_ITEMS;
    return pmt->Set(m_mtLast);
}

CConvertingOutputPin::CConvertingOutputPin(CTransformFilter* pFilter,
                                           const CAudioCatalogue* pCatalogue, HRESULT* phr)
    : CTransformOutputPin(L"Transform output pin", pFilter, phr, L"XForm Out"),
      m_pCatalogue(pCatalogue)
{
}

int CConvertingOutputPin::InputIndex(const CMediaType& mtInput)
{
    CMediaType mtFirst;
    m_pTransformFilter->GetMediaType(0, &mtFirst);  // the probe, once per filter
    const int nIndex = m_pCatalogue->IndexOf(
        reinterpret_cast<const WAVEFORMATEX*>(mtInput.Format()), mtInput.FormatLength());
    if (nIndex < 0) return -1;
    return m_pTransformFilter->CheckTransform(&mtInput, &mtInput) == S_OK ? nIndex : -1;
}

HRESULT CConvertingOutputPin::GetMediaType(int iPosition, CMediaType* pmt)
{
    if (iPosition < 0) return E_INVALIDARG;
    CTransformInputPin* pInput = static_cast<CTransformInputPin*>(m_pTransformFilter->GetPin(0));
    if (!pInput || !pInput->IsConnected()) return VFW_S_NO_MORE_ITEMS;
    const CMediaType& mtInput = pInput->CurrentMediaType();
    const int nInput = InputIndex(mtInput);
    // With the input's format at index 2, positions 0, 1, 2 and 3 give the input's type and then
    // catalogue offers 0, 1 and 3: those before the index move down by one, those after it keep
    // their place.
    if (nInput < 0 || iPosition > nInput) return m_pTransformFilter->GetMediaType(iPosition, pmt);
    if (iPosition == 0) return pmt->Set(mtInput);
    return m_pTransformFilter->GetMediaType(iPosition - 1, pmt);
}

HRESULT CConvertingOutputPin::ResizeBuffers()
{
    if (!m_pAllocator || !IsConnected()) return S_OK;
    ALLOCATOR_PROPERTIES current = {};
    HRESULT hr = m_pAllocator->GetProperties(&current);
    if (FAILED(hr)) return hr;
    ALLOCATOR_PROPERTIES request = {};
    // Buffer count and size stay 0 instead of being copied from the current properties, so the old
    // sizes do not reach DecideBufferSize. An alignment of 0 becomes 1.
    request.cbAlign = current.cbAlign ? current.cbAlign : 1;
    request.cbPrefix = current.cbPrefix;
    return DecideBufferSize(m_pAllocator, &request);
}
