// IPin and IQualityControl with the connection protocol shared by input and output pins.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "combase.h"
#include "critsec.h"
#include "mediatype.h"

class CBaseFilter;

// A pin lives inside its filter: AddRef and Release go to the filter, so the filter
// must outlive every pointer handed out to its pins. m_pLock is the filter lock.
//
// Connection hooks, in the order Connect and ReceiveConnection use them:
//   CheckConnect(pin)     peer checks before any type is tried; default checks direction
//   CheckMediaType(mt)    pure: S_OK accepts a type
//   SetMediaType(mt)      stores the type in m_mt
//   CompleteConnect(pin)  after the peer agreed; a failure undoes the connection
//   BreakConnect()        releases whatever CheckConnect/CompleteConnect acquired
class CBasePin : public CUnknown, public IPin, public IQualityControl
{
public:
    CBasePin(const WCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
             LPCWSTR pName, PIN_DIRECTION dir);
    ~CBasePin() override;

    DECLARE_IUNKNOWN

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;

    // IPin [application thread, filter lock taken inside]. pmt may be null or partial:
    // GUID_NULL fields are wildcards.
    HRESULT STDMETHODCALLTYPE Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* pConnector,
                                                const AM_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    // These two take no lock that Stop holds, so a peer may call them while streaming.
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pPin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* pInfo) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* pPinDir) override;
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* Id) override;
    // Exactly S_OK or S_FALSE.
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override = 0;
    HRESULT STDMETHODCALLTYPE EndFlush() override = 0;
    // Records the segment in m_tStart, m_tStop and m_dRate.
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                         double dRate) override;

    // IQualityControl
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* pSender, Quality q) override;
    HRESULT STDMETHODCALLTYPE SetSink(IQualityControl* piqc) override;

    BOOL IsConnected() const { return m_Connected != nullptr; }
    IPin* GetConnected() const { return m_Connected; }  // borrowed
    BOOL IsStopped();
    const WCHAR* Name() const { return m_pName; }
    REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
    REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
    double CurrentRate() const { return m_dRate; }

    // Hooks, see above. GetMediaType(i) enumerates the pin's own preferred types:
    // S_OK with the type, VFW_S_NO_MORE_ITEMS past the end; the default has none.
    virtual HRESULT CheckConnect(IPin* pPin);
    virtual HRESULT BreakConnect();
    virtual HRESULT CompleteConnect(IPin* pReceivePin);
    virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
    virtual HRESULT SetMediaType(const CMediaType* pmt);
    virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType);
    virtual LONG GetMediaTypeVersion();
    void IncrementTypeVersion();

    // [application thread, filter lock held] Called by the filter's state changes for
    // connected pins: Active on leaving Stopped, Inactive on entering it, Run on Run.
    virtual HRESULT Active();
    virtual HRESULT Inactive();
    virtual HRESULT Run(REFERENCE_TIME tStart);

    // Disconnect without the state check; the caller holds the filter lock.
    HRESULT DisconnectInternal();

protected:
    HRESULT AttemptConnection(IPin* pReceivePin, const CMediaType* pmt);
    HRESULT TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum);
    HRESULT AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt);

    WCHAR* m_pName;     // owned copy
    IPin* m_Connected;  // counted reference to the peer, or null
    PIN_DIRECTION m_dir;
    CCritSec* m_pLock;  // the filter lock
    bool m_bRunTimeError;
    bool m_bCanReconnectWhenActive;
    bool m_bTryMyTypesFirst;    // try GetMediaType's types before the peer's
    CBaseFilter* m_pFilter;     // owner; not counted
    IQualityControl* m_pQSink;  // not counted
    LONG m_TypeVersion;
    CMediaType m_mt;  // the connection type
    REFERENCE_TIME m_tStart;
    REFERENCE_TIME m_tStop;
    double m_dRate;
};
