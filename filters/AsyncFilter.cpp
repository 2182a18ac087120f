// CAsyncFilter: the hand-over of samples and end of stream, the output pin, and the
// gate around flushes.
#include "AsyncFilter.h"

#include <new>

#include "AsyncOutputPin.h"
#include "PlugInCall.h"
#include "ProcessingTimer.h"

CAsyncFilter::CAsyncFilter(IFilterFactory* pFactory, LPUNKNOWN pUnkOuter, HRESULT* phr)
    : CConvertingFilter(pFactory, pUnkOuter, phr, 2)
{
}

CTransformOutputPin* CAsyncFilter::CreateOutputPin(HRESULT* phr)
{
    // Running out of memory gives null here instead of an exception.
    return new (std::nothrow) CAsyncOutputPin(this, &m_Catalogue, phr);
}

CAsyncOutputPin* CAsyncFilter::OutputPin() const
{
    // The cast is valid because CreateOutputPin makes the pin with exactly this type.
    return static_cast<CAsyncOutputPin*>(m_pOutput);
}

void CAsyncFilter::PrepareStart()
{
    // Receive passes the converter only the input sample, so it needs the pin beforehand to
    // deliver its output.
    PlugInResult(RPC_E_SERVERFAULT, [&] { return m_pConverter->SetOutputPin(m_pOutput); });
}

HRESULT CAsyncFilter::Receive(IMediaSample* pSample)
{
    CAutoLock lockReceive(&m_csReceive);
    // Bytes to frames: 1920 bytes at a block alignment of 4 are 480 frames.
    const LONG cFrames = pSample->GetActualDataLength() / m_nInputBlockAlign;
    if (m_MediaParams.HasParameters())
    {
        REFERENCE_TIME rtStart = 0;
        REFERENCE_TIME rtStop = 0;
        const bool bTimed = SUCCEEDED(pSample->GetTime(&rtStart, &rtStop));
        // Runs before ProcessSample so that the changes apply to this sample. A null time marks a
        // sample without a time stamp.
        m_MediaParams.ApplyAt(bTimed ? &rtStart : nullptr, m_nInputSamplesPerSec, cFrames);
    }
    const CProcessingTimer timer(*this);
    const HRESULT hr = PlugInAnswer(E_FAIL, [&] { return m_pConverter->ProcessSample(pSample); });
    timer.Stop(*this, cFrames);
    // A zero answer is the processor's to report; a throw is reported here.
    if (hr == RPC_E_SERVERFAULT) ReportFailure(hr);
    return hr;
}

HRESULT CAsyncFilter::EndOfStream()
{
    // The same lock as in Receive, so the end cannot overtake a sample still being processed.
    CAutoLock lockReceive(&m_csReceive);
    const HRESULT hr = PlugInAnswer(E_FAIL, [&] { return m_pConverter->NotifyEndOfStream(); });
    if (hr == RPC_E_SERVERFAULT) ReportFailure(hr);
    return hr;
}

HRESULT CAsyncFilter::BeginFlush()
{
    // The gate closes before the flush goes on. The receive lock is not taken, since a blocked
    // Receive may hold it until the flush frees it.
    OutputPin()->SetFlushing(true);
    return CConvertingFilter::BeginFlush();
}

HRESULT CAsyncFilter::EndFlush()
{
    const HRESULT hr = CConvertingFilter::EndFlush();
    // Reverse order of BeginFlush: the gate reopens only after the base class has finished the
    // flush.
    OutputPin()->SetFlushing(false);
    return hr;
}
