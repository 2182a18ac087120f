// CBaseFilter: state changes over the pins, graph membership, events and IAMovieSetup.
#include "basefilter.h"

#include <new>
#include <string.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <evcode.h>

#include "basepin.h"
#include "enumpins.h"

// Moves a filter between stopped, paused and running by walking its pins, and keeps the clock,
// name, graph and event sink it is given. State changes hold m_pLock and skip pins that are not
// connected; Run from stopped goes through Pause, so a pin sees Active before Run. JoinFilterGraph
// stores the graph and sink pointers that QueryFilterInfo, NotifyEvent and ReconnectPin use later,
// so events and reconnects work only after joining. Register and Unregister hand the GetSetupData
// record to a filter mapper.
static void CopyName(WCHAR* pDest, size_t cchDest, const WCHAR* pSource)
{
    size_t i = 0;
    if (pSource)
    {
        for (; i + 1 < cchDest && pSource[i]; i++) pDest[i] = pSource[i];
    }
    pDest[i] = L'\0';
}

CBaseFilter::CBaseFilter(const WCHAR* pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid)
    : CUnknown(pName, pUnk),
      m_State(State_Stopped),
      m_pClock(nullptr),
      m_tStart(0),
      m_clsid(clsid),
      m_pLock(pLock),
      m_pName(nullptr),
      m_pGraph(nullptr),
      m_pSink(nullptr),
      m_PinVersion(1)
{
}

// phr is never written; construction here has no step that reports a failure.
CBaseFilter::CBaseFilter(const WCHAR* pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid,
                         HRESULT* /*phr*/)
    : CBaseFilter(pName, pUnk, pLock, clsid)
{
}

// The name and the clock are owned. m_pGraph and m_pSink are not counted, so releasing them here
// would drop references the filter does not hold.
CBaseFilter::~CBaseFilter()
{
    delete[] m_pName;
    if (m_pClock) m_pClock->Release();
}

HRESULT STDMETHODCALLTYPE CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    // IBaseFilter derives from IMediaFilter, which derives from IPersist, so one pointer answers
    // all three.
    if (IsEqualIID(riid, IID_IBaseFilter) || IsEqualIID(riid, IID_IMediaFilter) ||
        IsEqualIID(riid, IID_IPersist))
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    if (IsEqualIID(riid, IID_IAMovieSetup))
        return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT STDMETHODCALLTYPE CBaseFilter::GetClassID(CLSID* pClsID)
{
    if (!pClsID) return E_POINTER;
    *pClsID = m_clsid;
    return S_OK;
}

// State changes finish inside Stop, Pause and Run, so there is no pending transition to wait for
// and the timeout is ignored.
HRESULT STDMETHODCALLTYPE CBaseFilter::GetState(DWORD /*dwMSecs*/, FILTER_STATE* State)
{
    if (!State) return E_POINTER;
    *State = m_State;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::SetSyncSource(IReferenceClock* pClock)
{
    CAutoLock lock(m_pLock);
    // AddRef comes before Release because the same clock may be set again; releasing first could
    // destroy it if the filter held the last reference.
    if (pClock) pClock->AddRef();
    if (m_pClock) m_pClock->Release();
    m_pClock = pClock;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::GetSyncSource(IReferenceClock** pClock)
{
    if (!pClock) return E_POINTER;
    // The lock keeps SetSyncSource from releasing the clock between the copy and the AddRef below.
    // The caller must release what it gets, which may be null with S_OK.
    CAutoLock lock(m_pLock);
    *pClock = m_pClock;
    if (m_pClock) m_pClock->AddRef();
    return S_OK;
}

// Every connected pin is deactivated even when one fails; the first failure is returned
// and the filter is stopped regardless.
HRESULT STDMETHODCALLTYPE CBaseFilter::Stop()
{
    CAutoLock lock(m_pLock);
    HRESULT hrResult = S_OK;
    // A filter that is already stopped skips the pins, so Inactive is not repeated on them.
    if (m_State != State_Stopped)
    {
        const int cPins = GetPinCount();
        for (int i = 0; i < cPins; i++)
        {
            CBasePin* pPin = GetPin(i);
            if (!pPin || !pPin->IsConnected()) continue;
            const HRESULT hr = pPin->Inactive();
            if (FAILED(hr) && SUCCEEDED(hrResult)) hrResult = hr;
        }
    }
    // Set after the loop, so IsStopped still reports false while the pins run Inactive.
    m_State = State_Stopped;
    return hrResult;
}

// From stopped, a pin that fails Active fails the call: the pins activated before it
// are deactivated again and the filter stays stopped.
HRESULT STDMETHODCALLTYPE CBaseFilter::Pause()
{
    CAutoLock lock(m_pLock);
    // From running, the pins stay active and are not told; just the state changes.
    if (m_State == State_Stopped)
    {
        const int cPins = GetPinCount();
        for (int i = 0; i < cPins; i++)
        {
            CBasePin* pPin = GetPin(i);
            if (!pPin || !pPin->IsConnected()) continue;
            const HRESULT hr = pPin->Active();
            if (FAILED(hr))
            {
                // Pin i itself gets no Inactive, as its Active failed. If pin 2 fails, pins 0 and
                // 1 are rolled back, so a failing Active must clean up after itself.
                for (int j = 0; j < i; j++)
                {
                    CBasePin* pDone = GetPin(j);
                    if (pDone && pDone->IsConnected()) pDone->Inactive();
                }
                return hr;
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(m_pLock);
    // Stored before any pin runs, so a pin that asks for StreamTime inside its Run already gets
    // the new offset. It is also stored when the filter is running already, although the pins then
    // get no second Run.
    m_tStart = tStart;
    if (m_State == State_Stopped)
    {
        // Pause takes m_pLock again on the same thread, so the lock has to be re-entrant. The call
        // is virtual, so a derived Pause runs here too.
        const HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    if (m_State != State_Running)
    {
        const int cPins = GetPinCount();
        for (int i = 0; i < cPins; i++)
        {
            CBasePin* pPin = GetPin(i);
            if (!pPin || !pPin->IsConnected()) continue;
            const HRESULT hr = pPin->Run(tStart);
            // The state is not set to running, and pins before i have already had their Run. The
            // filter is still not stopped, so a later Stop deactivates them all.
            if (FAILED(hr)) return hr;
        }
    }
    m_State = State_Running;
    return S_OK;
}

// Stream time is the clock's time less the start given to Run: a clock at 1,500,000 with m_tStart
// 1,000,000 gives 500,000, which is 50 ms in units of 100 ns. rtStream is left untouched on
// failure.
HRESULT CBaseFilter::StreamTime(REFERENCE_TIME& rtStream)
{
    IReferenceClock* pClock = m_pClock;
    if (!pClock) return VFW_E_NO_CLOCK;
    REFERENCE_TIME rtNow = 0;
    const HRESULT hr = pClock->GetTime(&rtNow);
    if (FAILED(hr)) return hr;
    rtStream = rtNow - m_tStart;
    return S_OK;
}

// Lock-free reads, so that streaming code may ask while a state change holds the lock.
BOOL CBaseFilter::IsActive()
{
    return m_State != State_Stopped;
}

BOOL CBaseFilter::IsStopped()
{
    return m_State == State_Stopped;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::EnumPins(IEnumPins** ppEnum)
{
    if (!ppEnum) return E_POINTER;
    CEnumPins* pEnum = new (std::nothrow) CEnumPins(this, nullptr);
    if (!pEnum)
    {
        *ppEnum = nullptr;
        return E_OUTOFMEMORY;
    }
    *ppEnum = pEnum;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin)
{
    if (!ppPin) return E_POINTER;
    *ppPin = nullptr;
    if (!Id) return E_POINTER;
    CAutoLock lock(m_pLock);
    const int cPins = GetPinCount();
    for (int i = 0; i < cPins; i++)
    {
        CBasePin* pPin = GetPin(i);
        // An Id is the pin's name, the same string CBasePin::QueryId returns. The match is exact,
        // case included; pins without a name are skipped and the first match wins.
        if (pPin && pPin->Name() && wcscmp(pPin->Name(), Id) == 0)
        {
            pPin->AddRef();
            *ppPin = pPin;
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo)
{
    if (!pInfo) return E_POINTER;
    CAutoLock lock(m_pLock);
    // The size is in characters, not bytes. CopyName truncates to one less than that, then
    // terminates; a null m_pName gives an empty string.
    CopyName(pInfo->achName, sizeof(pInfo->achName) / sizeof(pInfo->achName[0]), m_pName);
    pInfo->pGraph = m_pGraph;
    // The filter's own graph pointer is uncounted, but the one handed out is counted and the
    // caller releases it.
    if (m_pGraph) m_pGraph->AddRef();
    return S_OK;
}

// The graph owns the filter, so neither the graph nor its event sink is counted: the
// sink reference that QueryInterface adds is dropped at once.
HRESULT STDMETHODCALLTYPE CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName)
{
    CAutoLock lock(m_pLock);
    // The name is copied before any member changes, so running out of memory leaves the old name,
    // graph and sink in place.
    WCHAR* pNewName = nullptr;
    if (pName)
    {
        const size_t cch = wcslen(pName) + 1;
        pNewName = new (std::nothrow) WCHAR[cch];
        if (!pNewName) return E_OUTOFMEMORY;
        memcpy(pNewName, pName, cch * sizeof(WCHAR));
    }

    IMediaEventSink* pSink = nullptr;
    // A null pGraph, as passed when the filter leaves its graph, ends up in the else branch and
    // clears the sink along with the graph.
    if (pGraph &&
        SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&pSink))) &&
        pSink)
        pSink->Release();
    else
        pSink = nullptr;

    delete[] m_pName;
    m_pName = pNewName;
    m_pGraph = pGraph;
    m_pSink = pSink;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::QueryVendorInfo(LPWSTR* /*pVendorInfo*/)
{
    return E_NOTIMPL;
}

HRESULT CBaseFilter::NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2)
{
    IMediaEventSink* pSink = m_pSink;
    if (!pSink) return E_NOTIMPL;
    if (EventCode == EC_COMPLETE && EventParam2 == 0)
        EventParam2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return pSink->Notify(EventCode, EventParam1, EventParam2);
}

HRESULT CBaseFilter::ReconnectPin(IPin* pPin, const AM_MEDIA_TYPE* pmt)
{
    if (!pPin) return E_POINTER;
    IFilterGraph* pGraph = m_pGraph;
    if (!pGraph) return E_NOINTERFACE;
    IFilterGraph2* pGraph2 = nullptr;
    if (SUCCEEDED(pGraph->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&pGraph2))) &&
        pGraph2)
    {
        const HRESULT hr = pGraph2->ReconnectEx(pPin, pmt);
        pGraph2->Release();
        return hr;
    }
    // IFilterGraph::Reconnect takes no media type, so pmt is dropped on this path.
    return pGraph->Reconnect(pPin);
}

LONG CBaseFilter::GetPinVersion()
{
    return m_PinVersion;
}

void CBaseFilter::IncrementPinVersion()
{
    // Interlocked, so that two threads changing pins at once do not lose an increment.
    InterlockedIncrement(&m_PinVersion);
}

// Falls back to the older mapper only when the newer one cannot be created; a registration that
// fails through IFilterMapper2 is returned and not retried. The calling thread must have
// initialised COM, or both creations fail.
static HRESULT SetupWithMapper(const AMOVIESETUP_FILTER* pSetup, BOOL bRegister)
{
    IFilterMapper2* pMapper2 = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFilterMapper2, reinterpret_cast<void**>(&pMapper2));
    if (SUCCEEDED(hr) && pMapper2)
    {
        hr = AMovieSetupRegisterFilter2(pSetup, pMapper2, bRegister);
        pMapper2->Release();
        return hr;
    }
    IFilterMapper* pMapper = nullptr;
    hr = CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                          reinterpret_cast<void**>(&pMapper));
    // A creation that reports success but yields no pointer becomes E_NOINTERFACE, so the caller
    // does not take it for success.
    if (FAILED(hr) || !pMapper) return FAILED(hr) ? hr : E_NOINTERFACE;
    hr = AMovieSetupRegisterFilter(pSetup, pMapper, bRegister);
    pMapper->Release();
    return hr;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Register()
{
    const AMOVIESETUP_FILTER* pSetup = GetSetupData();
    if (!pSetup) return E_NOTIMPL;
    return SetupWithMapper(pSetup, TRUE);
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Unregister()
{
    const AMOVIESETUP_FILTER* pSetup = GetSetupData();
    if (!pSetup) return E_NOTIMPL;
    return SetupWithMapper(pSetup, FALSE);
}

LPAMOVIESETUP_FILTER CBaseFilter::GetSetupData()
{
    return nullptr;
}
