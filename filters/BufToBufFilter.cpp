// CBufToBufFilter: one processor call per input sample into a separate output sample.
#include "BufToBufFilter.h"

#include "PlugInCall.h"
#include "ProcessingTimer.h"

// Converts each input sample with one processor call, counting input and output in frames of their
// own formats. The processor's frame count is checked before it becomes the output length.
CBufToBufFilter::CBufToBufFilter(IFilterFactory* pFactory, LPUNKNOWN pUnkOuter, HRESULT* phr)
    : CConvertingFilter(pFactory, pUnkOuter, phr, 1)
{
}

HRESULT CBufToBufFilter::Transform(IMediaSample* pIn, IMediaSample* pOut)
{
    const LONG cInputFrames = pIn->GetActualDataLength() / m_nInputBlockAlign;
    const LONG cCapacity = pOut->GetSize() / m_nBlockAlign;
    BYTE* pInput = nullptr;
    BYTE* pOutput = nullptr;
    pIn->GetPointer(&pInput);
    pOut->GetPointer(&pOutput);

    // Runs split by parameter envelopes write one after another into the output buffer,
    // each offered the room the runs before it left.
    REFERENCE_TIME rtStart = 0;
    REFERENCE_TIME rtStop = 0;
    const bool bTimed = m_MediaParams.HasParameters() && SUCCEEDED(pIn->GetTime(&rtStart, &rtStop));
    LONG cWritten = 0;
    const CProcessingTimer timer(*this);
    HRESULT hr = m_MediaParams.Process(
        bTimed ? &rtStart : nullptr, m_nInputSamplesPerSec, cInputFrames,
        [&](LONGLONG, LONG nOffset, LONG cRun)
        {
            const LONG cRoom = cCapacity - cWritten;
            LONG cRunWritten = cRoom;
            const HRESULT hrRun = PlugInAnswer(
                E_FAIL,
                [&]
                {
                    return m_pConverter->ProcessBuffers(
                        pInput + static_cast<LONG_PTR>(nOffset) * m_nInputBlockAlign, cRun,
                        pOutput + static_cast<LONG_PTR>(cWritten) * m_nBlockAlign, cRoom,
                        &cRunWritten);
                });
            if (FAILED(hrRun)) return hrRun;
            if (cRunWritten < 0 || cRunWritten > cRoom) return E_FAIL;
            cWritten += cRunWritten;
            return S_OK;
        });
    timer.Stop(*this, cInputFrames);

    if (FAILED(hr)) return ReportFailure(hr);
    pOut->SetActualDataLength(cWritten * m_nBlockAlign);
    return S_OK;
}
