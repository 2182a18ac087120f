// CInPlaceFilter: per-sample processing with optional stream positions, and the start,
// stop, flush and end-of-stream hooks of the in-place kind.
#include "InPlaceFilter.h"

#include <evcode.h>

#include "PlugInCall.h"
#include "ProcessingTimer.h"
#include "transformoutputpin.h"

CInPlaceFilter::CInPlaceFilter(IFilterFactory* pFactory, LPUNKNOWN pUnkOuter, HRESULT* phr)
    : CPlugInTransform(pFactory, pUnkOuter, phr, phr, true),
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

void CInPlaceFilter::PrepareStart()
{
    ReleaseTimedProcessor();
    if (m_pInPlaceProcessor)
        m_pInPlaceProcessor->QueryInterface(IID_IPlugInTimedProcessor,
                                            reinterpret_cast<void**>(&m_pTimedProcessor));
}

void CInPlaceFilter::FinishStop()
{
    ReleaseTimedProcessor();
}

HRESULT CInPlaceFilter::Transform(IMediaSample* pSample)
{
    const LONG cFrames = FramesIn(pSample->GetActualDataLength());
    BYTE* pBuffer = nullptr;
    pSample->GetPointer(&pBuffer);

    const CProcessingTimer timer(*this);
    REFERENCE_TIME rtStart = 0;
    REFERENCE_TIME rtStop = 0;
    HRESULT hr;
    if (m_pTimedProcessor && SUCCEEDED(pSample->GetTime(&rtStart, &rtStop)))
        hr = PlugInAnswer(E_FAIL,
                          [&] {
                              return m_pTimedProcessor->ProcessInPlaceAt(FramePosition(rtStart),
                                                                         pBuffer, cFrames);
                          });
    else
        hr = PlugInAnswer(E_FAIL,
                          [&] { return m_pInPlaceProcessor->ProcessInPlace(pBuffer, cFrames); });
    timer.Stop(*this, cFrames);

    if (SUCCEEDED(hr)) return S_OK;
    NotifyEvent(EC_ERRORABORT, hr, 0);
    return hr;
}

LONGLONG CInPlaceFilter::FramePosition(REFERENCE_TIME rtStart) const
{
    return (static_cast<LONGLONG>(m_nSamplesPerSec) * rtStart + 5000000) / 10000000;
}

void CInPlaceFilter::ReleaseTimedProcessor()
{
    if (!m_pTimedProcessor) return;
    m_pTimedProcessor->Release();
    m_pTimedProcessor = nullptr;
}
