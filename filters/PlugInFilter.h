// Common first base of the filters that wrap a plug-in processor: the processor
// reference, persistence, property pages, the load meter, and the transform-filter
// behaviour every wrapper shares (format check, start and stop, flush, tail drain).
#pragma once

#include <windows.h>
#include <ocidl.h>

#include "ActiveMovieManager.h"
#include "MediaParams.h"
#include "baseoutputpin.h"
#include "mediatype.h"
#include "persiststream.h"
#include "setup.h"
#include "transformfilter.h"

// Only ever the first base of a wrapper whose second base is a DirectShow transform
// filter. That base owns the object: the IUnknown methods of the three interfaces here
// are left to the wrapper, which forwards them to its owning unknown (DECLARE_IUNKNOWN).
// The wrapper overrides GetSetupData, StartStreaming, StopStreaming and CheckInputType
// with one function each that fills both this class's slot and the transform filter's.
//
// Locks are the transform filter's: the filter-state lock (m_csFilter) and the receive
// lock (m_csReceive); where both are held the filter-state lock comes first. Start,
// stop, tail and processing calls of the plug-in run under the receive lock, so they
// never overlap. Persistence, pages and the load meter take no lock.
class CPlugInFilter : public CPersistStream,
                      public ISpecifyPropertyPages,
                      public IPerformanceMonitor
{
    friend class CProcessingTimer;

public:
    // Creates the plug-in object through the factory and keeps one reference to its
    // IPlugInProcessor, and one to its IPlugInParameters when it declares parameters.
    // *phr: S_OK, E_OUTOFMEMORY for a null factory or object (or no room for the
    // parameters' tables), or the failure of the processor query. The factory is
    // borrowed for the module's life.
    CPlugInFilter(IFilterFactory* pFactory, LPUNKNOWN pUnk, HRESULT* phr);
    // Runs after the wrapper's DirectShow base is gone; releases the processor.
    ~CPlugInFilter() override;

    // IPersist [any thread]: the factory's class identifier.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClsID) override;

    // CPersistStream hooks (PlugInFilterPersistence.cpp) [any thread, no lock]: the
    // plug-in's state block after the version header.
    int SizeMax() override;
    HRESULT WriteToStream(IStream* pStream) override;
    HRESULT ReadFromStream(IStream* pStream) override;

    // [application thread] g_FilterSetup, filled with this filter's class and name.
    virtual LPAMOVIESETUP_FILTER GetSetupData();
    // [application or flushing thread] The start and stop sequences (CPlugInTransform):
    // they take the filter-state lock, then the receive lock, and run PrepareStart and
    // StartProcessor, or StopProcessor and FinishStop.
    virtual HRESULT StartStreaming() = 0;
    virtual HRESULT StopStreaming() = 0;
    // [application thread, stopped] Audio, not temporally compressed, a format block of
    // 16 bytes or more with a nonzero nBlockAlign, then the plug-in's CheckInputFormat.
    // E_INVALIDARG for the first test that fails.
    virtual HRESULT CheckInputType(const CMediaType* pmt);
    // [application thread, stopped] After the base SetMediaType succeeded: tells the
    // plug-in an input format, records nBlockAlign and nSamplesPerSec, and has the graph
    // reconnect the input pin when an output type differs from the input's.
    virtual HRESULT OnSetMediaType(PIN_DIRECTION dir, const CMediaType* pmt);
    // [streaming thread, receive lock held] Delivers RenderTail's buffers until it
    // answers zero or a buffer request or delivery fails, then the end of stream
    // (always). A count below 0 or beyond the buffer's frames fails the call (E_FAIL,
    // reported with EC_ERRORABORT) and that buffer is not delivered. Returns the
    // failure, else the last delivery's result (S_OK if none).
    virtual HRESULT DeliverTail(CBaseOutputPin* pOutput);

    // ISpecifyPropertyPages [any thread]: the plug-in's pages; CLSID_DspParameterPage
    // alone when a processor with parameters names none.
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) override;

    // IPerformanceMonitor (PlugInFilterLoadMeter.cpp) [any thread, no lock].
    BOOL STDMETHODCALLTYPE Enable(BOOL bEnable) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    float STDMETHODCALLTYPE GetLoad() override;

protected:
    // Called once by the wrapper's constructor, before any other call reaches this class:
    // the wrapper's transform base and its filter-state and receive locks. The base owns
    // this object, so the three live exactly as long as it does.
    void AttachTransform(CTransformFilter* pTransform, CCritSec* pFilterLock,
                         CCritSec* pReceiveLock);

    // [both locks held] The wrapper's own step before StartProcessing, and after
    // StopProcessing whatever it answered. Default: nothing.
    virtual void PrepareStart() {}
    virtual void FinishStop() {}

    // The wrapper's NonDelegatingQueryInterface: this class's three interfaces (and
    // IMediaParamInfo and IMediaParams for a processor with parameters), then the
    // DirectShow base's, then whatever the plug-in object answers (its pointer, with its
    // own identity and reference count).
    HRESULT RouteInterface(REFIID riid, void** ppv);

    // Start after the wrapper's preparation, caller holding both locks: masks every
    // floating-point exception on this thread, starts the parameters' stream position
    // at frame 0, calls StartProcessing and reports a zero answer (E_FAIL) with
    // EC_ERRORABORT.
    HRESULT StartProcessor();
    // StopProcessing, caller holding both locks: S_OK or E_FAIL. The wrapper runs its
    // clean-up, then ReportFailure.
    HRESULT StopProcessor();
    // EC_ERRORABORT with hr when hr is a failure; returns hr.
    HRESULT ReportFailure(HRESULT hr);
    // The factory's class identifier, GUID_NULL for a null factory: what the wrapper
    // hands its DirectShow base while CPlugInFilter's construction may have failed.
    static REFCLSID ClassOf(IFilterFactory* pFactory);

    // The wrappers' IPin-side overrides, one shape for all.
    // [flushing thread, filter-state lock held by the input pin, no new Receive starts]
    // Passes the flush downstream first, which releases a Receive blocked in its
    // delivery, then stops the processor through StopStreaming, whose receive lock waits
    // for that Receive to finish. The processor is stopped whatever downstream answered;
    // the first failure of the two steps is reported with EC_ERRORABORT and returned,
    // else downstream's answer. Every parameter envelope is flushed (a seek).
    HRESULT FlushDownstreamAndStop();
    // [flushing thread, filter-state lock held, the input pin still flushing] Both
    // locks: StartStreaming, then the base EndFlush downstream; a failure is reported
    // with EC_ERRORABORT. The input pin clears its flushing flag only afterwards, so no
    // processing call overlaps the restart.
    HRESULT RestartAndEndFlush();
    // [streaming thread, receive lock held] DeliverTail onto the wrapper's output pin
    // under the receive lock; the base EndOfStream is not called.
    HRESULT EndStreamWithTail();

    // [application thread, stopped] The only writer of m_nBlockAlign; keeps
    // m_nBlockShift in step with it.
    void SetBlockAlign(LONG nBlockAlign);
    // [streaming thread] cbData / m_nBlockAlign, truncated toward zero as the signed
    // 32-bit division is: a shift for a power-of-two alignment and a length of zero or
    // more, else the division itself.
    LONG FramesIn(LONG cbData) const
    {
        if (cbData >= 0 && m_nBlockShift >= 0) return cbData >> m_nBlockShift;
        return cbData / m_nBlockAlign;
    }

    IFilterFactory* m_pFactory;      // borrowed; lives as long as the module
    IPlugInProcessor* m_pProcessor;  // one counted reference, or null
    LONG m_nBlockAlign;              // bytes per frame of the last type set; 1 before any;
                                     // written only through SetBlockAlign
    LONG m_nBlockShift;              // log2 of m_nBlockAlign when a power of two, else -1
    LONG m_nSamplesPerSec;           // rate of the last type set; 0 before any
    BOOL m_bMonitorEnabled;          // load meter switch
    LONGLONG m_llFrequency;          // performance-counter ticks per second
    LONGLONG m_llTicks;              // ticks spent in timed processing calls
    LONGLONG m_llFrames;             // frames handed to timed processing calls
    CMediaParams m_MediaParams;      // the processor's parameters, when it declares any

private:
    CTransformFilter* m_pTransform;  // the wrapper's base (AttachTransform); owns this
    CCritSec* m_pFilterLock;         // its filter-state lock
    CCritSec* m_pReceiveLock;        // its receive lock
};
