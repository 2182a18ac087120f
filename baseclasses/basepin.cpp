// CBasePin: the connection protocol shared by input and output pins.
#include "basepin.h"

#include <new>
#include <string.h>
#include <vfwmsgs.h>

#include "basefilter.h"
#include "enummediatypes.h"

CBasePin::CBasePin(const WCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                   LPCWSTR pName, PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr),
      m_pName(nullptr),
      m_Connected(nullptr),
      m_dir(dir),
      m_pLock(pLock),
      m_bRunTimeError(false),
      m_bCanReconnectWhenActive(false),
      m_bTryMyTypesFirst(false),
      m_pFilter(pFilter),
      m_pQSink(nullptr),
      m_TypeVersion(1),
      m_tStart(0),
      m_tStop(MAXLONGLONG),
      m_dRate(1.0)
{
    if (pName)
    {
        const size_t cch = wcslen(pName) + 1;
        m_pName = new (std::nothrow) WCHAR[cch];
        if (m_pName)
            memcpy(m_pName, pName, cch * sizeof(WCHAR));
        else if (phr)
            *phr = E_OUTOFMEMORY;
    }
}

// A pin is normally disconnected by the graph before its filter goes; a peer still
// held here is released so that it does not leak.
CBasePin::~CBasePin()
{
    if (m_Connected) m_Connected->Release();
    delete[] m_pName;
}

HRESULT STDMETHODCALLTYPE CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IPin)) return GetInterface(static_cast<IPin*>(this), ppv);
    if (IsEqualIID(riid, IID_IQualityControl))
        return GetInterface(static_cast<IQualityControl*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// The pin's lifetime is its filter's: references are counted on the filter's owner.
ULONG STDMETHODCALLTYPE CBasePin::NonDelegatingAddRef()
{
    if (!m_pFilter) return CUnknown::NonDelegatingAddRef();
    return m_pFilter->AddRef();
}

ULONG STDMETHODCALLTYPE CBasePin::NonDelegatingRelease()
{
    if (!m_pFilter) return CUnknown::NonDelegatingRelease();
    return m_pFilter->Release();
}

// CheckConnect runs once, before any type is tried; when the whole attempt fails,
// BreakConnect releases what it (and any failed CompleteConnect) acquired.
HRESULT STDMETHODCALLTYPE CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt)
{
    if (!pReceivePin) return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected) return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;

    CMediaType mt;
    if (pmt)
    {
        const HRESULT hrCopy = mt.Set(*pmt);
        if (FAILED(hrCopy)) return hrCopy;
    }

    HRESULT hr = CheckConnect(pReceivePin);
    if (SUCCEEDED(hr)) hr = AgreeMediaType(pReceivePin, pmt ? &mt : nullptr);
    if (FAILED(hr))
    {
        BreakConnect();
        return hr;
    }
    return S_OK;
}

// One type, already judged acceptable to the caller's wildcard: our check; then the
// receiving pin is recorded as the peer, our SetMediaType runs (so a filter setting the
// type sees this pin connected, as it must to reconnect its other pin), the peer's
// ReceiveConnection, our CompleteConnect. A failure leaves no connection; the peer is
// disconnected again if CompleteConnect refused.
HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt)
{
    HRESULT hr = CheckMediaType(pmt);
    if (hr != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;

    pReceivePin->AddRef();
    m_Connected = pReceivePin;
    hr = SetMediaType(pmt);
    if (SUCCEEDED(hr))
    {
        hr = pReceivePin->ReceiveConnection(this, pmt);
        if (SUCCEEDED(hr))
        {
            hr = CompleteConnect(pReceivePin);
            if (SUCCEEDED(hr)) return S_OK;
            pReceivePin->Disconnect();
        }
    }
    m_Connected->Release();
    m_Connected = nullptr;
    m_mt.InitMediaType();
    return hr;
}

// Errors that only say "not this type"; anything else is worth reporting to the caller.
static bool IsTypeRefusal(HRESULT hr)
{
    return hr == E_FAIL || hr == E_INVALIDARG || hr == S_FALSE || hr == VFW_E_TYPE_NOT_ACCEPTED ||
           hr == VFW_E_NO_ACCEPTABLE_TYPES || hr == VFW_E_INVALIDMEDIATYPE;
}

HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum)
{
    HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (;;)
    {
        AM_MEDIA_TYPE* pCandidate = nullptr;
        ULONG cFetched = 0;
        if (pEnum->Next(1, &pCandidate, &cFetched) != S_OK || cFetched != 1 || !pCandidate) break;
        HRESULT hrCopy = S_OK;
        CMediaType candidate(*pCandidate, &hrCopy);
        DeleteMediaType(pCandidate);
        if (FAILED(hrCopy)) return hrCopy;
        if (pmt && !candidate.MatchesPartial(pmt)) continue;
        const HRESULT hr = AttemptConnection(pReceivePin, &candidate);
        if (SUCCEEDED(hr)) return S_OK;
        if (!IsTypeRefusal(hr)) hrFailure = hr;
    }
    return hrFailure;
}

// A fully specified type is tried alone. Otherwise the peer's types come first, then
// ours (the other way round with m_bTryMyTypesFirst), each filtered by the wildcard.
HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt)
{
    if (pmt && !pmt->IsPartiallySpecified()) return AttemptConnection(pReceivePin, pmt);

    HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int i = 0; i < 2; i++)
    {
        const bool bMine = (i == 0) == m_bTryMyTypesFirst;
        IEnumMediaTypes* pEnum = nullptr;
        HRESULT hr = bMine ? EnumMediaTypes(&pEnum) : pReceivePin->EnumMediaTypes(&pEnum);
        if (FAILED(hr) || !pEnum) continue;
        hr = TryMediaTypes(pReceivePin, pmt, pEnum);
        pEnum->Release();
        if (SUCCEEDED(hr)) return S_OK;
        if (hr != VFW_E_NO_ACCEPTABLE_TYPES) hrFailure = hr;
    }
    return hrFailure;
}

HRESULT STDMETHODCALLTYPE CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt)
{
    if (!pConnector || !pmt) return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected) return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;

    HRESULT hr = CheckConnect(pConnector);
    if (FAILED(hr))
    {
        BreakConnect();
        return hr;
    }
    CMediaType mt;
    hr = mt.Set(*pmt);
    if (SUCCEEDED(hr) && CheckMediaType(&mt) != S_OK) hr = VFW_E_TYPE_NOT_ACCEPTED;
    if (SUCCEEDED(hr)) hr = SetMediaType(&mt);
    if (FAILED(hr))
    {
        BreakConnect();
        return hr;
    }

    pConnector->AddRef();
    m_Connected = pConnector;
    hr = CompleteConnect(pConnector);
    if (FAILED(hr))
    {
        m_Connected->Release();
        m_Connected = nullptr;
        m_mt.InitMediaType();
        BreakConnect();
        return hr;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::Disconnect()
{
    CAutoLock lock(m_pLock);
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    return DisconnectInternal();
}

HRESULT CBasePin::DisconnectInternal()
{
    if (!m_Connected) return S_FALSE;
    const HRESULT hr = BreakConnect();
    if (FAILED(hr)) return hr;
    m_Connected->Release();
    m_Connected = nullptr;
    m_mt.InitMediaType();
    return S_OK;
}

// No lock: connections change only while the filter is stopped, and a downstream pin
// may call these from inside Receive while Stop holds the filter lock.
HRESULT STDMETHODCALLTYPE CBasePin::ConnectedTo(IPin** pPin)
{
    if (!pPin) return E_POINTER;
    IPin* pConnected = m_Connected;
    if (!pConnected)
    {
        *pPin = nullptr;
        return VFW_E_NOT_CONNECTED;
    }
    pConnected->AddRef();
    *pPin = pConnected;
    return S_OK;
}

// The caller's structure is overwritten, not freed; unconnected, it is zeroed.
HRESULT STDMETHODCALLTYPE CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt)
{
    if (!pmt) return E_POINTER;
    if (!m_Connected)
    {
        memset(pmt, 0, sizeof(*pmt));
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(pmt, &m_mt);
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryPinInfo(PIN_INFO* pInfo)
{
    if (!pInfo) return E_POINTER;
    pInfo->pFilter = m_pFilter;
    if (m_pFilter) m_pFilter->AddRef();
    size_t i = 0;
    const size_t cchMax = sizeof(pInfo->achName) / sizeof(pInfo->achName[0]);
    if (m_pName)
    {
        for (; i + 1 < cchMax && m_pName[i]; i++) pInfo->achName[i] = m_pName[i];
    }
    pInfo->achName[i] = L'\0';
    pInfo->dir = m_dir;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryDirection(PIN_DIRECTION* pPinDir)
{
    if (!pPinDir) return E_POINTER;
    *pPinDir = m_dir;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryId(LPWSTR* Id)
{
    if (!Id) return E_POINTER;
    const WCHAR* pName = m_pName ? m_pName : L"";
    const size_t cb = (wcslen(pName) + 1) * sizeof(WCHAR);
    WCHAR* pCopy = static_cast<WCHAR*>(CoTaskMemAlloc(cb));
    if (!pCopy)
    {
        *Id = nullptr;
        return E_OUTOFMEMORY;
    }
    memcpy(pCopy, pName, cb);
    *Id = pCopy;
    return S_OK;
}

// No lock, for the same reason as ConnectionMediaType; CheckMediaType is pure.
HRESULT STDMETHODCALLTYPE CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt)
{
    if (!pmt) return E_POINTER;
    HRESULT hr = S_OK;
    CMediaType mt(*pmt, &hr);
    if (FAILED(hr)) return S_FALSE;
    return CheckMediaType(&mt) == S_OK ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    if (!ppEnum) return E_POINTER;
    CEnumMediaTypes* pEnum = new (std::nothrow) CEnumMediaTypes(this, nullptr);
    if (!pEnum)
    {
        *ppEnum = nullptr;
        return E_OUTOFMEMORY;
    }
    *ppEnum = pEnum;
    return S_OK;
}

// Every input feeds every output.
HRESULT STDMETHODCALLTYPE CBasePin::QueryInternalConnections(IPin** /*apPin*/, ULONG* /*nPin*/)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CBasePin::EndOfStream()
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                               double dRate)
{
    m_tStart = tStart;
    m_tStop = tStop;
    m_dRate = dRate;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::Notify(IBaseFilter* /*pSender*/, Quality /*q*/)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CBasePin::SetSink(IQualityControl* piqc)
{
    CAutoLock lock(m_pLock);
    m_pQSink = piqc;
    return S_OK;
}

BOOL CBasePin::IsStopped()
{
    return !m_pFilter || m_pFilter->m_State == State_Stopped;
}

HRESULT CBasePin::CheckConnect(IPin* pPin)
{
    if (!pPin) return E_POINTER;
    PIN_DIRECTION dir = PINDIR_INPUT;
    const HRESULT hr = pPin->QueryDirection(&dir);
    if (FAILED(hr)) return hr;
    if (dir == m_dir) return VFW_E_INVALID_DIRECTION;
    return S_OK;
}

HRESULT CBasePin::BreakConnect()
{
    return S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin* /*pReceivePin*/)
{
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* pmt)
{
    if (!pmt) return E_POINTER;
    return m_mt.Set(*pmt);
}

HRESULT CBasePin::GetMediaType(int /*iPosition*/, CMediaType* /*pMediaType*/)
{
    return VFW_S_NO_MORE_ITEMS;
}

LONG CBasePin::GetMediaTypeVersion()
{
    return m_TypeVersion;
}

void CBasePin::IncrementTypeVersion()
{
    InterlockedIncrement(&m_TypeVersion);
}

HRESULT CBasePin::Active()
{
    return S_OK;
}

HRESULT CBasePin::Inactive()
{
    m_bRunTimeError = false;
    return S_OK;
}

HRESULT CBasePin::Run(REFERENCE_TIME /*tStart*/)
{
    return S_OK;
}
