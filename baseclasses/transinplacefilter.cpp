// CTransInPlaceFilter: its pins, buffer sizing from the upstream allocator, the
// reconnections that let both connections share one allocator, and the per-sample path.
#include "transinplacefilter.h"

#include <dshow.h>

#include <algorithm>
#include <new>

#include "transinplaceinputpin.h"
#include "transinplaceoutputpin.h"

namespace
{

// Asks the graph to reconnect pPin with mt, once its peer has said it takes mt. The
// graph may reconnect synchronously, re-entering this filter's connection code.
HRESULT ReconnectWhenAccepted(CBaseFilter* pFilter, CBasePin* pPin, const CMediaType& mt)
{
    IPin* const pPeer = pPin->GetConnected();
    if (!pPeer || pPeer->QueryAccept(&mt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    return pFilter->ReconnectPin(pPin, &mt);
}

}  // namespace

CTransInPlaceFilter::CTransInPlaceFilter(const WCHAR* pName, LPUNKNOWN pUnk, REFCLSID clsid,
                                         HRESULT*, bool bModifiesData)
    : CTransformFilter(pName, pUnk, clsid),
      m_bModifiesData(bModifiesData),
      m_pReceived(nullptr),
      m_pReceivedProps(nullptr)
{
}

CTransformInputPin* CTransInPlaceFilter::CreateInputPin(HRESULT* phr)
{
    return new (std::nothrow) CTransInPlaceInputPin(L"TransInPlace input pin", this, phr, L"Input");
}

CTransformOutputPin* CTransInPlaceFilter::CreateOutputPin(HRESULT* phr)
{
    return new (std::nothrow)
        CTransInPlaceOutputPin(L"TransInPlace output pin", this, phr, L"Output");
}

// The downstream pin's request (pProperties) and the upstream allocator's properties,
// whichever asks more; one buffer of one byte while upstream is not connected yet.
HRESULT CTransInPlaceFilter::DecideBufferSize(IMemAllocator* pAlloc,
                                              ALLOCATOR_PROPERTIES* pProperties)
{
    if (!pAlloc || !pProperties) return E_POINTER;
    ALLOCATOR_PROPERTIES request = *pProperties;
    IMemAllocator* const pUpstream =
        m_pInput->IsConnected() ? InputPin()->PeekAllocator() : nullptr;
    if (pUpstream)
    {
        ALLOCATOR_PROPERTIES upstream = {};
        const HRESULT hr = pUpstream->GetProperties(&upstream);
        if (FAILED(hr)) return hr;
        request.cBuffers = std::max(request.cBuffers, upstream.cBuffers);
        request.cbBuffer = std::max(request.cbBuffer, upstream.cbBuffer);
        request.cbAlign = std::max(request.cbAlign, upstream.cbAlign);
        request.cbPrefix = std::max(request.cbPrefix, upstream.cbPrefix);
    }
    request.cBuffers = std::max(request.cBuffers, 1L);
    request.cbBuffer = std::max(request.cbBuffer, 1L);
    request.cbAlign = std::max(request.cbAlign, 1L);

    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = pAlloc->SetProperties(&request, &actual);
    if (FAILED(hr)) return hr;
    if (actual.cBuffers < request.cBuffers || actual.cbBuffer < request.cbBuffer) return E_FAIL;
    return S_OK;
}

// Connected second, the output pin makes the input renegotiate, so that upstream writes
// into the downstream allocator and uses the output's type. Connected second, the input
// pin makes the output take the input's type; the input's own allocator negotiation,
// which follows, settles on the downstream allocator.
//
// Reconnecting the output runs this hook for the output inside the input's connection.
// The input then has no allocator yet, and nothing is reconnected from there.
HRESULT CTransInPlaceFilter::CompleteConnect(PIN_DIRECTION dir, IPin*)
{
    if (!m_pGraph) return VFW_E_NOT_IN_GRAPH;
    if (dir == PINDIR_OUTPUT)
    {
        if (!m_pInput->IsConnected() || !InputPin()->PeekAllocator()) return S_OK;
        if (TypesMatch() && !UsingDifferentAllocators()) return S_OK;
        return ReconnectWhenAccepted(this, m_pInput, m_pOutput->CurrentMediaType());
    }
    if (!m_pOutput->IsConnected() || TypesMatch()) return S_OK;
    return ReconnectWhenAccepted(this, m_pOutput, m_pInput->CurrentMediaType());
}

HRESULT CTransInPlaceFilter::Receive(IMediaSample* pSample)
{
    if (!pSample) return E_POINTER;
    AM_SAMPLE2_PROPERTIES* const pProps = m_pInput->SampleProps();
    if (pProps->dwStreamId != AM_STREAM_MEDIA) return m_pOutput->Deliver(pSample);

    IMediaSample* pCopy = nullptr;
    if (UsingDifferentAllocators())
    {
        pCopy = Copy(pSample);
        if (!pCopy) return E_UNEXPECTED;
        pSample = pCopy;
    }
    else
    {
        m_pReceived = pSample;
        m_pReceivedProps = pProps;
    }
    HRESULT hr = Transform(pSample);
    m_pReceived = nullptr;
    m_pReceivedProps = nullptr;
    if (hr == S_OK)
    {
        m_bSampleSkipped = FALSE;
        hr = m_pOutput->Deliver(pSample);
    }
    else if (hr == S_FALSE)
    {
        m_bSampleSkipped = TRUE;
        if (!m_bQualityChanged)
        {
            m_bQualityChanged = TRUE;
            NotifyEvent(EC_QUALITY_CHANGE, 0, 0);
        }
        hr = S_OK;
    }
    if (pCopy) pCopy->Release();
    return hr;
}

// Properties as InitializeOutputSample writes them, then the media type (same on both
// sides of this filter), the data and its length.
IMediaSample* CTransInPlaceFilter::Copy(IMediaSample* pSource)
{
    IMediaSample* pDest = nullptr;
    if (FAILED(InitializeOutputSample(pSource, &pDest))) return nullptr;
    const long lLength = pSource->GetActualDataLength();
    BYTE* pSourceData = nullptr;
    BYTE* pDestData = nullptr;
    if (lLength < 0 || lLength > pDest->GetSize() || FAILED(pSource->GetPointer(&pSourceData)) ||
        FAILED(pDest->GetPointer(&pDestData)))
    {
        pDest->Release();
        return nullptr;
    }
    CopyMemory(pDestData, pSourceData, static_cast<SIZE_T>(lLength));
    pDest->SetActualDataLength(lLength);

    AM_MEDIA_TYPE* pmt = nullptr;
    if (pSource->GetMediaType(&pmt) == S_OK && pmt)
    {
        pDest->SetMediaType(pmt);
        DeleteMediaType(pmt);
    }
    return pDest;
}

BOOL CTransInPlaceFilter::TypesMatch()
{
    return m_pInput->CurrentMediaType() == m_pOutput->CurrentMediaType() ? TRUE : FALSE;
}

BOOL CTransInPlaceFilter::UsingDifferentAllocators() const
{
    return InputPin()->PeekAllocator() != OutputPin()->PeekAllocator() ? TRUE : FALSE;
}

CTransInPlaceInputPin* CTransInPlaceFilter::InputPin() const
{
    return static_cast<CTransInPlaceInputPin*>(m_pInput);
}

CTransInPlaceOutputPin* CTransInPlaceFilter::OutputPin() const
{
    return static_cast<CTransInPlaceOutputPin*>(m_pOutput);
}
