// Live-object count, the non-delegating IUnknown and the class-factory template.
#include "combase.h"

volatile LONG CBaseObject::m_cObjects = 0;

CBaseObject::CBaseObject(const WCHAR* pName) : m_pName(pName)
{
    InterlockedIncrement(&m_cObjects);
}

CBaseObject::~CBaseObject()
{
    InterlockedDecrement(&m_cObjects);
}

LONG CBaseObject::ObjectsActive()
{
    return InterlockedCompareExchange(&m_cObjects, 0, 0);
}

// The non-delegating unknown seen through IUnknown: INonDelegatingUnknown has IUnknown's
// method order, so calls through this pointer reach the NonDelegating methods.
static LPUNKNOWN NonDelegating(INonDelegatingUnknown* pUnk)
{
    return reinterpret_cast<LPUNKNOWN>(pUnk);
}

CUnknown::CUnknown(const WCHAR* pName, LPUNKNOWN pUnk)
    : CBaseObject(pName),
      m_cRef(0),
      m_pUnknown(pUnk ? pUnk : NonDelegating(static_cast<INonDelegatingUnknown*>(this)))
{
}

CUnknown::CUnknown(const WCHAR* pName, LPUNKNOWN pUnk, HRESULT* /*phr*/) : CUnknown(pName, pUnk) {}

HRESULT STDMETHODCALLTYPE CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown))
        return GetInterface(NonDelegating(static_cast<INonDelegatingUnknown*>(this)), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingAddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingRelease()
{
    const LONG cRef = InterlockedDecrement(&m_cRef);
    if (cRef != 0) return static_cast<ULONG>(cRef);
    // A destructor that hands out and drops a reference must not delete us twice.
    m_cRef = 1;
    delete this;
    return 0;
}

HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (!pUnk)
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = pUnk;
    pUnk->AddRef();
    return S_OK;
}

BOOL CFactoryTemplate::IsClassID(REFCLSID rclsid) const
{
    return m_ClsID && memcmp(m_ClsID, &rclsid, sizeof(CLSID)) == 0;
}

CUnknown* CFactoryTemplate::CreateInstance(LPUNKNOWN pUnkOuter, HRESULT* phr) const
{
    if (!m_lpfnNew)
    {
        if (phr) *phr = E_UNEXPECTED;
        return nullptr;
    }
    return m_lpfnNew(pUnkOuter, phr);
}
