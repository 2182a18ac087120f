// CAsyncOutput: the exported output-pin operations for asynchronous processors. A
// plug-in built by Microsoft's compiler cannot call the pin's methods through its method
// table (its layout differs), so it calls these; they call the pin from our side.
#include "ActiveMovieManager.h"

#include "AsyncOutputPin.h"

namespace
{
// The pin SetOutputPin hands out is always the asynchronous filter's own.
CAsyncOutputPin* AsyncPin(CTransformOutputPin* pPin)
{
    return static_cast<CAsyncOutputPin*>(pPin);
}
}  // namespace

long CAsyncOutput::GetDeliveryBuffer(CTransformOutputPin* pPin, IMediaSample** ppSample,
                                     REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                                     DWORD dwFlags)
{
    if (!pPin) return E_POINTER;
    return AsyncPin(pPin)->GetDeliveryBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

long CAsyncOutput::Deliver(CTransformOutputPin* pPin, IMediaSample* pSample)
{
    if (!pPin) return E_POINTER;
    return AsyncPin(pPin)->Deliver(pSample);
}

long CAsyncOutput::DeliverEndOfStream(CTransformOutputPin* pPin)
{
    if (!pPin) return E_POINTER;
    return AsyncPin(pPin)->DeliverEndOfStream();
}

long CAsyncOutput::DeliverBeginFlush(CTransformOutputPin* pPin)
{
    if (!pPin) return E_POINTER;
    return AsyncPin(pPin)->ProcessorBeginFlush();
}

long CAsyncOutput::DeliverEndFlush(CTransformOutputPin* pPin)
{
    if (!pPin) return E_POINTER;
    return AsyncPin(pPin)->ProcessorEndFlush();
}

long CAsyncOutput::DeliverNewSegment(CTransformOutputPin* pPin, REFERENCE_TIME tStart,
                                     REFERENCE_TIME tStop, double dRate)
{
    if (!pPin) return E_POINTER;
    return AsyncPin(pPin)->ProcessorNewSegment(tStart, tStop, dRate);
}
