// The buffer-to-buffer filter: the processor reads each input sample and writes a
// separate output sample, possibly in another format and of another length.
#pragma once

#include "ConvertingFilter.h"

// Threads and locks as CConvertingFilter says; Transform and EndOfStream run on the
// streaming thread with the receive lock held and never wait for the filter-state lock.
class CBufToBufFilter : public CConvertingFilter<IBufToBufProcessor>
{
public:
    // Made by CreateBufToBufFilter from a factory of g_BufToBufSlots; *phr reports
    // failure, and the creator then deletes the object. One output buffer.
    CBufToBufFilter(IFilterFactory* pFactory, LPUNKNOWN pUnkOuter, HRESULT* phr);

    // [streaming thread, receive lock held] ProcessBuffers from the input buffer into
    // the output buffer, offering what the output buffer holds in output frames. The
    // output keeps the input's times and flags (the base copied them) and gets the
    // frames written as its length, zero included. A zero answer, or a count below 0 or
    // beyond the capacity, is a processing failure: EC_ERRORABORT and E_FAIL, and the
    // base delivers nothing for the sample. Where parameter envelopes change values
    // inside the input, the input goes in consecutive runs, each run's output after the
    // last, offered the capacity still free.
    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;
};
