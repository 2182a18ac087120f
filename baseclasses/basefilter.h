// IBaseFilter, IMediaFilter, IPersist and IAMovieSetup for a filter with a fixed set of pins.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "combase.h"
#include "critsec.h"
#include "setup.h"

class CBasePin;

// Locks: m_pLock is the filter lock, supplied by the derived class and shared with the
// pins. State changes and pin operations hold it; it is never held while delivering.
// Active/Inactive of the pins run under it, so pins must not call back into the graph.
class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup
{
    friend class CBasePin;

public:
    CBaseFilter(const WCHAR* pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid);
    CBaseFilter(const WCHAR* pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT* phr);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN

    // IBaseFilter, IMediaFilter, IPersist, IAMovieSetup and IUnknown.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPersist
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClsID) override;

    // IMediaFilter [application thread]. Pause from stopped activates every connected pin
    // and leaves the state unchanged if one fails; Run from stopped pauses first; Stop
    // deactivates every connected pin.
    HRESULT STDMETHODCALLTYPE GetState(DWORD dwMSecs, FILTER_STATE* State) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* pClock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** pClock) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) override;

    // Current stream time from the reference clock; VFW_E_NO_CLOCK without one.
    virtual HRESULT StreamTime(REFERENCE_TIME& rtStream);

    BOOL IsActive();
    BOOL IsStopped();

    // IBaseFilter
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** ppEnum) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR Id, IPin** ppPin) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* pInfo) override;
    // The graph is not AddRef'd (it owns the filter); the event sink is queried from it.
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* pVendorInfo) override;

    // Sends an event to the graph's IMediaEventSink; E_NOTIMPL outside a graph. The
    // filter itself is passed as the second parameter of EC_COMPLETE when it is 0.
    HRESULT NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);
    IFilterGraph* GetFilterGraph() { return m_pGraph; }
    // Asks the graph (IFilterGraph2::ReconnectEx, else IFilterGraph::Reconnect) to
    // reconnect the pin; the graph may reconnect synchronously inside the call.
    HRESULT ReconnectPin(IPin* pPin, const AM_MEDIA_TYPE* pmt);

    // Pin set version; bumped when pins come or go so that enumerators resynchronise.
    virtual LONG GetPinVersion();
    void IncrementPinVersion();

    // The pins, numbered 0 .. GetPinCount()-1. GetPin(n) returns a borrowed pointer.
    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;

    // IAMovieSetup: registers or unregisters the GetSetupData record with the filter
    // mapper (CLSID_FilterMapper2 first, then CLSID_FilterMapper). E_NOTIMPL without one.
    HRESULT STDMETHODCALLTYPE Register() override;
    HRESULT STDMETHODCALLTYPE Unregister() override;
    // [application thread] The record IAMovieSetup describes; null by default.
    virtual LPAMOVIESETUP_FILTER GetSetupData();

protected:
    FILTER_STATE m_State;
    IReferenceClock* m_pClock;  // counted reference, or null
    REFERENCE_TIME m_tStart;    // stream time offset given to Run
    CLSID m_clsid;
    CCritSec* m_pLock;         // the filter lock; owned by the derived class
    WCHAR* m_pName;            // name given by JoinFilterGraph, owned
    IFilterGraph* m_pGraph;    // not counted
    IMediaEventSink* m_pSink;  // not counted (it is the graph)
    LONG m_PinVersion;
};
