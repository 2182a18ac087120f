// The class object DllGetClassObject hands out for one template entry.
#pragma once

#include "combase.h"

// Counts as a live object while it lives. Its own reference count and the server lock
// count are plain integers, as COM serialises class-object use per apartment.
class CClassFactory : public IClassFactory, public CBaseObject
{
public:
    explicit CClassFactory(const CFactoryTemplate* pTemplate);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override;

    // TRUE while any LockServer(TRUE) is outstanding in this module.
    static BOOL IsLocked();

private:
    const CFactoryTemplate* const m_pTemplate;
    ULONG m_cRef;
    static LONG m_cLocked;
};
