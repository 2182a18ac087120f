// CBufToBufFilter: one processor call per input sample into a separate output sample.
#include "BufToBufFilter.h"

#include "PlugInCall.h"
#include "ProcessingTimer.h"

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

    LONG cWritten = cCapacity;
    const CProcessingTimer timer(*this);
    const HRESULT hr = PlugInAnswer(E_FAIL,
                                    [&] {
                                        return m_pConverter->ProcessBuffers(
                                            pInput, cInputFrames, pOutput, cCapacity, &cWritten);
                                    });
    timer.Stop(*this, cInputFrames);

    if (FAILED(hr)) return ReportFailure(hr);
    if (cWritten < 0 || cWritten > cCapacity) return ReportFailure(E_FAIL);
    pOut->SetActualDataLength(cWritten * m_nBlockAlign);
    return S_OK;
}
