// The layer between CPlugInFilter and a DirectShow transform base that every wrapper
// shares: COM identity and routing, the setup data and input check, the media-type
// hook, start and stop under both locks, flushes and the end of stream.
#pragma once

#include <utility>

#include "PlugInFilter.h"
#include "transformoutputpin.h"

// TTransform is CTransInPlaceFilter or CTransformFilter; it owns the object, and its
// CUnknown is the wrapper's identity. Each function below fills the CPlugInFilter slot
// and the TTransform slot of the same name.
//
// Locks are TTransform's: StartStreaming and StopStreaming take the filter-state lock,
// then the receive lock; EndOfStream takes only the receive lock (the input pin holds
// it already); the flush calls run with the filter-state lock held by the input pin.
template <class TTransform>
class CPlugInTransform : public CPlugInFilter, public TTransform
{
public:
    // The CPlugInFilter base first (it makes the processor), then TTransform, named
    // "Plug-In Filter", with the factory's class identifier and any further arguments of
    // its constructor. *phr carries the first failure; the creator then deletes the object.
    template <class... TMoreArgs>
    CPlugInTransform(IFilterFactory* pFactory, LPUNKNOWN pUnkOuter, HRESULT* phr,
                     TMoreArgs&&... moreArgs)
        : CPlugInFilter(pFactory, pUnkOuter, phr),
          TTransform(L"Plug-In Filter", pUnkOuter, ClassOf(pFactory),
                     std::forward<TMoreArgs>(moreArgs)...)
    {
        AttachTransform(this, &this->m_csFilter, &this->m_csReceive);
    }

    // The CUnknown that the class object hands out.
    static CUnknown* Identity(CPlugInTransform* pWrapper)
    {
        return static_cast<TTransform*>(pWrapper);
    }

    // IUnknown of CPlugInFilter's interfaces: the owning unknown's.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return this->GetOwner()->QueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return this->GetOwner()->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return this->GetOwner()->Release(); }
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        return RouteInterface(riid, ppv);
    }

    LPAMOVIESETUP_FILTER GetSetupData() override { return CPlugInFilter::GetSetupData(); }
    HRESULT CheckInputType(const CMediaType* pmt) override
    {
        return CPlugInFilter::CheckInputType(pmt);
    }
    // The base's SetMediaType, then OnSetMediaType; the first failure is returned.
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override
    {
        const HRESULT hr = TTransform::SetMediaType(direction, pmt);
        if (FAILED(hr)) return hr;
        return OnSetMediaType(direction, pmt);
    }

    // [application or flushing thread] PrepareStart, then StartProcessor.
    HRESULT StartStreaming() override
    {
        CAutoLock lockFilter(&this->m_csFilter);
        CAutoLock lockReceive(&this->m_csReceive);
        PrepareStart();
        return StartProcessor();
    }
    // [application or flushing thread] StopProcessor, then FinishStop whatever it
    // answered; a failure is reported with EC_ERRORABORT.
    HRESULT StopStreaming() override
    {
        CAutoLock lockFilter(&this->m_csFilter);
        CAutoLock lockReceive(&this->m_csReceive);
        const HRESULT hr = StopProcessor();
        FinishStop();
        return ReportFailure(hr);
    }

    // [streaming thread, receive lock held] The tail drain, then the end of stream.
    HRESULT EndOfStream() override { return EndStreamWithTail(); }
    HRESULT BeginFlush() override { return FlushDownstreamAndStop(); }
    HRESULT EndFlush() override { return RestartAndEndFlush(); }
};
