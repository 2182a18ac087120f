// The class object of one template entry: creation with aggregation and the server lock.
#include "classfactory.h"

#include <new>

// Wraps one template's creation function as a COM class object. CreateInstance calls that
// function, holds a temporary reference while it queries for the requested interface, then drops
// it. A new factory starts at count zero, so its creator must AddRef before handing it out.
// LockServer adjusts a static count shared by all factories, which IsLocked tests.
LONG CClassFactory::m_cLocked = 0;

CClassFactory::CClassFactory(const CFactoryTemplate* pTemplate)
    : CBaseObject(L"Class factory"), m_pTemplate(pTemplate), m_cRef(0)
{
}

HRESULT STDMETHODCALLTYPE CClassFactory::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory))
    {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CClassFactory::AddRef()
{
    return ++m_cRef;
}

ULONG STDMETHODCALLTYPE CClassFactory::Release()
{
    const ULONG cRef = --m_cRef;
    if (cRef == 0) delete this;
    return cRef;
}

// Output untouched on every failure except the final query's, which sets it itself.
HRESULT STDMETHODCALLTYPE CClassFactory::CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid,
                                                        void** ppv)
{
    if (!ppv) return E_POINTER;
    // An aggregating outer object must ask for IUnknown, because only that query yields the inner
    // object's non-delegating unknown.
    if (pUnkOuter && !IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
    if (!m_pTemplate) return E_UNEXPECTED;

    HRESULT hr = S_OK;
    CUnknown* pObj = m_pTemplate->CreateInstance(pUnkOuter, &hr);
    if (!pObj) return FAILED(hr) ? hr : E_OUTOFMEMORY;
    if (FAILED(hr))
    {
        // No reference has been taken yet, so the object is deleted directly.
        delete pObj;
        return hr;
    }

    // If the query fails, the matching release takes the count from 1 to 0 and deletes the object.
    pObj->NonDelegatingAddRef();
    hr = pObj->NonDelegatingQueryInterface(riid, ppv);
    pObj->NonDelegatingRelease();
    return hr;
}

HRESULT STDMETHODCALLTYPE CClassFactory::LockServer(BOOL fLock)
{
    if (fLock)
        ++m_cLocked;
    else
        --m_cLocked;
    return S_OK;
}

BOOL CClassFactory::IsLocked()
{
    return m_cLocked > 0;
}
