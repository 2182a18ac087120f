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

template <class TStartOf>
HRESULT CInPlaceFilter::Process(BYTE* pBuffer, LONG cbData, TStartOf startOf)
{
    const LONG cFrames = FramesIn(cbData);
    const CProcessingTimer timer(*this);
    REFERENCE_TIME rtStart = 0;
    const bool bTimed = (m_pTimedProcessor || m_MediaParams.HasParameters()) && startOf(&rtStart);
    const HRESULT hr = m_MediaParams.Process(
        bTimed ? &rtStart : nullptr, m_nSamplesPerSec, cFrames,
        [&](LONGLONG, LONG nOffset, LONG cRun)
        {
            BYTE* const pRun = pBuffer + static_cast<LONG_PTR>(nOffset) * m_nBlockAlign;
            if (m_pTimedProcessor && bTimed)
                return PlugInAnswer(E_FAIL,
                                    [&] {
                                        return m_pTimedProcessor->ProcessInPlaceAt(
                                            FramePosition(rtStart) + nOffset, pRun, cRun);
                                    });
            return PlugInAnswer(E_FAIL,
                                [&] { return m_pInPlaceProcessor->ProcessInPlace(pRun, cRun); });
        });
    timer.Stop(*this, cFrames);

    if (SUCCEEDED(hr)) return S_OK;
    NotifyEvent(EC_ERRORABORT, hr, 0);
    return hr;
}

// The received sample's properties were read from it in this Receive, and nothing
// between changed it; AM_SAMPLE_TIMEVALID is set exactly when GetTime succeeds,
// VFW_S_NO_STOP_TIME included.
HRESULT CInPlaceFilter::Transform(IMediaSample* pSample)
{
    if (const AM_SAMPLE2_PROPERTIES* const pProps = ReceivedProperties(pSample))
        return Process(pProps->pbBuffer, pProps->lActual,
                       [pProps](REFERENCE_TIME* prtStart)
                       {
                           if (!(pProps->dwSampleFlags & AM_SAMPLE_TIMEVALID)) return false;
                           *prtStart = pProps->tStart;
                           return true;
                       });
    const LONG cbData = pSample->GetActualDataLength();
    BYTE* pBuffer = nullptr;
    pSample->GetPointer(&pBuffer);
    return Process(pBuffer, cbData,
                   [pSample](REFERENCE_TIME* prtStart)
                   {
                       REFERENCE_TIME rtStop = 0;
                       return SUCCEEDED(pSample->GetTime(prtStart, &rtStop));
                   });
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
