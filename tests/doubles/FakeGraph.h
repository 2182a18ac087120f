// A stand-in filter graph for unit tests: records the events filters send and the
// reconnections they ask for.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <control.h>

#include <vector>

// Lives on the test's stack; reference counting is tracked from 0 but never deletes.
// Offers IFilterGraph (Reconnect recorded, the rest E_NOTIMPL) and IMediaEventSink unless
// told not to. Events may arrive on any thread; the records are guarded.
class CFakeGraph : public IFilterGraph, public IMediaEventSink
{
public:
    struct Event
    {
        long m_lCode;
        LONG_PTR m_lParam1;
        LONG_PTR m_lParam2;
    };

    CFakeGraph();
    ~CFakeGraph();
    CFakeGraph(const CFakeGraph&) = delete;
    CFakeGraph& operator=(const CFakeGraph&) = delete;

    std::vector<Event> Events();
    std::vector<IPin*> Reconnects();  // identities only
    LONG RefCount() const { return m_cRef; }
    // A graph without an event sink: QueryInterface refuses IMediaEventSink.
    void SetOffersEventSink(bool bOffers) { m_bOffersEventSink = bOffers; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR, IBaseFilter**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Reconnect(IPin* ppin) override;
    HRESULT STDMETHODCALLTYPE Disconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE Notify(long EventCode, LONG_PTR EventParam1,
                                     LONG_PTR EventParam2) override;

private:
    volatile LONG m_cRef;
    bool m_bOffersEventSink = true;  // set by the test's thread before the graph is used
    CRITICAL_SECTION m_cs;
    std::vector<Event> m_Events;
    std::vector<IPin*> m_Reconnects;
};
