// COM frame of the base classes: the live-object count, non-delegating IUnknown with
// aggregation, and the class-factory template that DllGetClassObject walks.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <new>

#include "setup.h"

// Every object of the base classes counts itself here while it lives; DllCanUnloadNow
// reads the count. Interlocked, so any thread may create and destroy objects.
class CBaseObject
{
public:
    explicit CBaseObject(const WCHAR* pName);
    virtual ~CBaseObject();

    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    // Objects of the base classes alive in this module right now.
    static LONG ObjectsActive();

protected:
    const WCHAR* m_pName;  // debugging name; borrowed, never freed

private:
    static volatile LONG m_cObjects;
};

// The non-delegating IUnknown of an aggregatable object. Method order matches IUnknown.
struct INonDelegatingUnknown
{
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

// Reference-counted object that can be aggregated. It starts with no reference; the
// creator hands out the first one through NonDelegatingQueryInterface. The last
// NonDelegatingRelease deletes the object through the virtual destructor.
class CUnknown : public INonDelegatingUnknown, public CBaseObject
{
public:
    CUnknown(const WCHAR* pName, LPUNKNOWN pUnk);
    CUnknown(const WCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr);

    // The outer unknown when aggregated, otherwise this object's non-delegating unknown.
    LPUNKNOWN GetOwner() const { return m_pUnknown; }

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

protected:
    volatile LONG m_cRef;

private:
    const LPUNKNOWN m_pUnknown;
};

// Stores pUnk in *ppv with one reference added; the helper every QueryInterface uses.
HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv);

// IUnknown of an object's own interfaces: every call goes to the owning unknown.
#define DECLARE_IUNKNOWN                                                       \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override \
    {                                                                          \
        return GetOwner()->QueryInterface(riid, ppv);                          \
    }                                                                          \
    ULONG STDMETHODCALLTYPE AddRef() override                                  \
    {                                                                          \
        return GetOwner()->AddRef();                                           \
    }                                                                          \
    ULONG STDMETHODCALLTYPE Release() override                                 \
    {                                                                          \
        return GetOwner()->Release();                                          \
    }

// Creation function of a COM class: outer unknown and result in, new object (with no
// reference) out, or null with the failure in *phr.
typedef CUnknown*(CALLBACK* LPFNNewCOMObject)(LPUNKNOWN pUnkOuter, HRESULT* phr);
// Load and unload notification of a template: TRUE on process attach, FALSE on detach.
typedef void(CALLBACK* LPFNInitRoutine)(BOOL bLoading, const CLSID* rclsid);

// One entry of a module's class table. A plain aggregate, so that a zeroed static
// table is a valid empty table.
class CFactoryTemplate
{
public:
    const WCHAR* m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

    BOOL IsClassID(REFCLSID rclsid) const;
    CUnknown* CreateInstance(LPUNKNOWN pUnkOuter, HRESULT* phr) const;
};

// Makes a T, constructed as T(pUnkOuter, &hr), with one non-delegating reference for the
// caller: S_OK, E_POINTER for a null ppObject, E_OUTOFMEMORY, or the constructor's
// failure, after which the half-built object is destroyed. *ppObject is null unless S_OK.
template <class T>
HRESULT CreateCountedObject(LPUNKNOWN pUnkOuter, T** ppObject)
{
    if (!ppObject) return E_POINTER;
    *ppObject = nullptr;
    HRESULT hr = S_OK;
    T* pObject = new (std::nothrow) T(pUnkOuter, &hr);
    if (!pObject) return E_OUTOFMEMORY;
    if (FAILED(hr))
    {
        delete pObject;
        return hr;
    }
    pObject->NonDelegatingAddRef();
    *ppObject = pObject;
    return S_OK;
}
