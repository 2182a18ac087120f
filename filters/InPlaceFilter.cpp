// CInPlaceFilter: per-sample processing with optional stream positions, and the start,
// stop, flush and end-of-stream hooks of the in-place kind.
#include "InPlaceFilter.h"

#include <evcode.h>

#include "ProcessingTimer.h"
#include "transformoutputpin.h"

namespace
{
REFCLSID ClassOf(IFilterFactory* pFactory)
{
    return pFactory ? *pFactory->GetClsid() : GUID_NULL;
}
}   // namespace

CInPlaceFilter::CInPlaceFilter(IFilterFactory* pFactory, LPUNKNOWN pUnkOuter, HRESULT* phr)
    : CPlugInFilter(pFactory, pUnkOuter, phr),
      CTransInPlaceFilter(L"Plug-In Filter", pUnkOuter, ClassOf(pFactory), phr, true),
      m_pInPlaceProcessor(static_cast<IInPlaceProcessor*>(m_pProcessor)),
      m_pTimedProcessor(nullptr)
{
}

// A flush on a stopped filter leaves the processor started with the timed interface
// held; nothing stops it again before the filter goes, so the reference is dropped here.
CInPlaceFilter::~CInPlaceFilter()
{
    ReleaseTimedProcessor();
}

HRESULT STDMETHODCALLTYPE CInPlaceFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    return RouteInterface(this, riid, ppv);
}

LPAMOVIESETUP_FILTER CInPlaceFilter::GetSetupData()
{
    return CPlugInFilter::GetSetupData();
}

HRESULT CInPlaceFilter::CheckInputType(const CMediaType* pmt)
{
    return CPlugInFilter::CheckInputType(pmt);
}

HRESULT CInPlaceFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt)
{
    const HRESULT hr = CTransInPlaceFilter::SetMediaType(direction, pmt);
    if (FAILED(hr))
        return hr;
    return OnSetMediaType(direction, pmt, this);
}

// A second start without a stop (a flush on a stopped filter, then a pause) finds the
// timed interface still held: it is released before the query takes a new reference.
HRESULT CInPlaceFilter::StartStreaming()
{
    CAutoLock lockFilter(&m_csFilter);
    CAutoLock lockReceive(&m_csReceive);
    ReleaseTimedProcessor();
    if (m_pInPlaceProcessor)
        m_pInPlaceProcessor->QueryInterface(IID_IPlugInTimedProcessor,
                                            reinterpret_cast<void**>(&m_pTimedProcessor));
    return StartProcessor(this);
}

HRESULT CInPlaceFilter::StopStreaming()
{
    CAutoLock lockFilter(&m_csFilter);
    CAutoLock lockReceive(&m_csReceive);
    const HRESULT hr = StopProcessor();
    ReleaseTimedProcessor();
    return ReportFailure(this, hr);
}

HRESULT CInPlaceFilter::Transform(IMediaSample* pSample)
{
    const LONG cFrames = FramesIn(pSample->GetActualDataLength());
    BYTE* pBuffer = nullptr;
    pSample->GetPointer(&pBuffer);

    const CProcessingTimer timer(*this);
    REFERENCE_TIME rtStart = 0;
    REFERENCE_TIME rtStop = 0;
    BOOL bOk;
    if (m_pTimedProcessor && SUCCEEDED(pSample->GetTime(&rtStart, &rtStop)))
        bOk = m_pTimedProcessor->ProcessInPlaceAt(FramePosition(rtStart), pBuffer, cFrames);
    else
        bOk = m_pInPlaceProcessor->ProcessInPlace(pBuffer, cFrames);
    timer.Stop(*this, cFrames);

    if (bOk)
        return S_OK;
    NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
    return E_FAIL;
}

HRESULT CInPlaceFilter::EndOfStream()
{
    return StreamEnd(&m_csReceive, m_pOutput);
}

HRESULT CInPlaceFilter::BeginFlush()
{
    return FlushBegin(this);
}

HRESULT CInPlaceFilter::EndFlush()
{
    return FlushEnd(this, &m_csFilter, &m_csReceive);
}

LONGLONG CInPlaceFilter::FramePosition(REFERENCE_TIME rtStart) const
{
    return (static_cast<LONGLONG>(m_nSamplesPerSec) * rtStart + 5000000) / 10000000;
}

void CInPlaceFilter::ReleaseTimedProcessor()
{
    if (!m_pTimedProcessor)
        return;
    m_pTimedProcessor->Release();
    m_pTimedProcessor = nullptr;
}
