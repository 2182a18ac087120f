// CFakeGraph: recorded events and reconnections.
#include "FakeGraph.h"

// Keeps the events and reconnection requests it is sent in two lists, in order of arrival. Notify
// and Reconnect append and the two getters read, all under one critical section that lasts as long
// as the object. The getters return copies, so a test can walk a list while another thread still
// adds to it.
CFakeGraph::CFakeGraph() : m_cRef(0)
{
    InitializeCriticalSection(&m_cs);
}

CFakeGraph::~CFakeGraph()
{
    DeleteCriticalSection(&m_cs);
}

std::vector<CFakeGraph::Event> CFakeGraph::Events()
{
    EnterCriticalSection(&m_cs);
    std::vector<Event> events = m_Events;
    LeaveCriticalSection(&m_cs);
    return events;
}

std::vector<IPin*> CFakeGraph::Reconnects()
{
    EnterCriticalSection(&m_cs);
    std::vector<IPin*> pins = m_Reconnects;
    LeaveCriticalSection(&m_cs);
    return pins;
}

HRESULT STDMETHODCALLTYPE CFakeGraph::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    // Both bases derive from IUnknown, so that interface is answered through IFilterGraph alone:
    // COM identity needs the same pointer on each query.
    if (riid == IID_IUnknown || riid == IID_IFilterGraph)
        *ppv = static_cast<IFilterGraph*>(this);
    else if (m_bOffersEventSink && riid == IID_IMediaEventSink)
        *ppv = static_cast<IMediaEventSink*>(this);
    else
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE CFakeGraph::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

ULONG STDMETHODCALLTYPE CFakeGraph::Release()
{
    return static_cast<ULONG>(InterlockedDecrement(&m_cRef));
}

HRESULT STDMETHODCALLTYPE CFakeGraph::Reconnect(IPin* ppin)
{
    EnterCriticalSection(&m_cs);
    // Stored without AddRef, so the pin may be gone by the time a test compares the pointer.
    m_Reconnects.push_back(ppin);
    LeaveCriticalSection(&m_cs);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CFakeGraph::Notify(long EventCode, LONG_PTR EventParam1,
                                             LONG_PTR EventParam2)
{
    EnterCriticalSection(&m_cs);
    m_Events.push_back({EventCode, EventParam1, EventParam2});
    LeaveCriticalSection(&m_cs);
    return S_OK;
}
