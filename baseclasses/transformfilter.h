// Filter with one input and one output pin that turns each input sample into an
// output sample from a separate allocator.
#pragma once

#include "basefilter.h"
#include "mediatype.h"

class CTransformInputPin;
class CTransformOutputPin;

// Locks: m_csFilter is the filter lock (state changes, connection, flushes);
// m_csReceive serialises Receive, EndOfStream and NewSegment with Stop. Stop and Pause
// take m_csFilter, then m_csReceive. A path entered with m_csReceive held never waits
// for m_csFilter.
//
// Hooks, with the public calls that need them:
//   CheckInputType         input pin's CheckMediaType (pure)
//   CheckTransform         output pin's CheckMediaType, QueryAccept (pure)
//   DecideBufferSize       output pin's allocator negotiation (pure)
//   GetMediaType           output pin's EnumMediaTypes and Connect (pure)
//   SetMediaType           either pin's connection; default S_OK
//   CheckConnect, BreakConnect, CompleteConnect   either pin's connection; default S_OK
//   StartStreaming         Pause from stopped with both pins connected; default S_OK
//   StopStreaming          Stop with both pins connected, and a Pause whose pins fail
//                          Active after StartStreaming succeeded; default S_OK
//   Transform(in, out)     Receive; S_FALSE drops the sample; default E_UNEXPECTED
//   AlterQuality           output pin's quality Notify; default S_FALSE (pass upstream)
//   CreateInputPin, CreateOutputPin   GetPin's first call; default the transform pins
class CTransformFilter : public CBaseFilter
{
    friend class CTransformInputPin;
    friend class CTransformOutputPin;

public:
    CTransformFilter(const WCHAR* pName, LPUNKNOWN pUnk, REFCLSID clsid);
    ~CTransformFilter() override;

    // Pins are created on first use; GetPin returns null if they cannot be made.
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR Id, IPin** ppPin) override;

    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;

    virtual HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut);
    virtual HRESULT CheckInputType(const CMediaType* mtIn) = 0;
    virtual HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) = 0;
    virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) = 0;

    virtual HRESULT StartStreaming();
    virtual HRESULT StopStreaming();
    virtual HRESULT AlterQuality(Quality q);
    virtual HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt);
    virtual HRESULT CheckConnect(PIN_DIRECTION dir, IPin* pPin);
    virtual HRESULT BreakConnect(PIN_DIRECTION dir);
    virtual HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin);

    // [streaming thread, m_csReceive held by the input pin] Takes an output buffer,
    // copies the sample properties (InitializeOutputSample), calls Transform and
    // delivers the result.
    virtual HRESULT Receive(IMediaSample* pSample);
    // [streaming thread] Passes end of stream downstream.
    virtual HRESULT EndOfStream();
    // [flushing thread, m_csFilter held] Pass the flush downstream.
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

protected:
    // [GetPin, m_csFilter held] A new pin owned by the caller, or null if out of memory;
    // a construction failure is left in *phr. The output pin is made only after the
    // input pin succeeded; on any failure GetPin deletes what was made.
    virtual CTransformInputPin* CreateInputPin(HRESULT* phr);
    virtual CTransformOutputPin* CreateOutputPin(HRESULT* phr);

    // An output buffer with every AM_SAMPLE2_PROPERTIES field of the input sample set
    // explicitly (recycled samples keep stale properties). The caller owns the reference.
    HRESULT InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample);

    BOOL m_bEOSDelivered;    // end of stream passed downstream since the last flush
    BOOL m_bSampleSkipped;   // a Transform returned S_FALSE since the last flush
    BOOL m_bQualityChanged;  // EC_QUALITY_CHANGE sent since the last flush
    CCritSec m_csFilter;
    CCritSec m_csReceive;
    CTransformInputPin* m_pInput;    // owned, created by GetPin
    CTransformOutputPin* m_pOutput;  // owned, created by GetPin
};
