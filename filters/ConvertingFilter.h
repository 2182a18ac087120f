// What the buffer-to-buffer and asynchronous filters share: the output catalogue, the
// format-pair check, the output type, both block alignments and the output buffers.
#pragma once

#include "AudioCatalogue.h"
#include "PlugInTransform.h"
#include "transformfilter.h"

// TProcessor is IBufToBufProcessor or IAsyncProcessor; both tails begin with the same
// slots 14 to 17 (CheckOutputFormat, CheckFormatPair, SetOutputFormat,
// GetOutputBufferFrames), which is all this layer calls.
//
// Block alignments are those of the connection formats, recorded when a type is set,
// never when one is only checked (a QueryAccept on a connected pin runs CheckTransform):
//   m_nInputBlockAlign  the input pin's type;
//   m_nBlockAlign       the output pin's type while the output has one (connected or
//                       connecting), so reconnecting the input leaves it alone;
//                       otherwise the type set last, as the base records it.
// m_nSamplesPerSec is the input's rate once an input type was set: the load meter counts
// input frames. Formats with nBlockAlign 0 are refused by both type checks.
//
// Connection-time calls run on the application thread, stopped; the platform's pins
// take their locks. Types change only while stopped, and Stop reaches the stopped state
// only under the receive lock, so processing calls read these values without a lock.
template <class TProcessor>
class CConvertingFilter : public CPlugInTransform<CTransformFilter>
{
public:
    // cOutputBuffers: the output buffer count DecideBufferSize asks for.
    CConvertingFilter(IFilterFactory* pFactory, LPUNKNOWN pUnkOuter, HRESULT* phr,
                      LONG cOutputBuffers);

    // A processor started and not stopped since (a flush on a stopped filter restarts
    // it) is stopped here, while the pins it may still call are alive.
    ~CConvertingFilter() override;

    // The catalogue's type at iPosition (CAudioCatalogue::GetMediaType).
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    // Both types audio with a format block that holds what it claims, as the input's
    // type check judges one (CheckWaveBlock), then CheckFormatPair with both blocks as
    // the plug-in sees them (CPlugInFormat); E_INVALIDARG for the first test that fails.
    // Records nothing.
    HRESULT CheckTransform(const CMediaType* pmtIn, const CMediaType* pmtOut) override;
    // The base's SetMediaType and OnSetMediaType, the alignments above, then for the
    // output SetOutputFormat with the block as the plug-in sees it (zero: E_INVALIDARG,
    // after OnSetMediaType has run).
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;
    // As the base's for the input. For an output type that CheckTransform pairs with
    // the input's current type (as every type the output pin accepts is), the type is
    // recorded and the input is left as the host connected it: a reconnection would
    // renegotiate it from scratch. Only an output type that does not pair has the
    // graph reconnect the input (the base's), whose pin proposes its current type first.
    HRESULT OnSetMediaType(PIN_DIRECTION dir, const CMediaType* pmt) override;
    // The base's start and stop, keeping track of whether the processor is started.
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    // E_UNEXPECTED with the input unconnected or a null argument. The upstream
    // allocator's buffer in input frames goes to GetOutputBufferFrames (zero: E_FAIL;
    // a count below 1 or a size beyond 32 bits: E_FAIL); requests cOutputBuffers buffers
    // of that many output frames. SetProperties' failure is returned; fewer buffers or
    // bytes granted than requested give E_INVALIDARG.
    HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest) override;

protected:
    // The converting pins (ConvertingPins.h); a derived filter's output pin derives from
    // CConvertingOutputPin.
    CTransformInputPin* CreateInputPin(HRESULT* phr) override;
    CTransformOutputPin* CreateOutputPin(HRESULT* phr) override;

    TProcessor* m_pConverter;    // m_pProcessor's converting tail; no reference of its own
    LONG m_nInputBlockAlign;     // bytes per input frame of the input pin's type; 1 before
    LONG m_nInputSamplesPerSec;  // rate of the input type set last; 0 before
    const LONG m_cOutputBuffers;
    CAudioCatalogue m_Catalogue;
    BOOL m_bStarted;  // StartProcessing succeeded and no StopProcessing since; both locks
};
