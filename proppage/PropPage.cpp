// CPropPage: construction, reference counting, the site, the objects, dirty state and
// Apply. The window side lives in PropPageWindow.cpp.
#include "PropPage.h"

#include "PlugInCall.h"

// The constructor writes *phr only on failure. The page object is queried for both interfaces
// under a temporary reference, and m_pPage stays null on every failing path.
CPropPage::CPropPage(IPropPageFactory* pFactory, LPUNKNOWN pUnkOuter, HRESULT* phr)
    : CUnknown(L"Plug-In Properties", pUnkOuter),
      m_pPageSite(nullptr),
      m_hwndPage(nullptr),
      m_bDirty(TRUE),
      m_pPageFactory(pFactory),
      m_pPage(nullptr),
      m_pPageWindow(nullptr)
{
    IUnknown* pObject =
        pFactory ? PlugInResult<IUnknown*>(nullptr, [&] { return pFactory->CreateInstance(); })
                 : nullptr;
    if (!pObject)
    {
        *phr = E_OUTOFMEMORY;
        return;
    }
    // The object comes without a reference for us: hold it across the queries.
    pObject->AddRef();
    HRESULT hr = pObject->QueryInterface(IID_IPlugInPage, reinterpret_cast<void**>(&m_pPage));
    // A query that reports success without a pointer counts as a missing interface, because
    // SetObjects and Apply call through m_pPage untested.
    if (SUCCEEDED(hr) && !m_pPage) hr = E_NOINTERFACE;
    if (FAILED(hr))
    {
        m_pPage = nullptr;
        *phr = hr;
    }
    else if (FAILED(m_pPage->QueryInterface(IID_IPlugInPageWindow,
                                            reinterpret_cast<void**>(&m_pPageWindow))))
    {
        // The window interface is optional, so *phr keeps its value; the null pointer makes
        // CreateWindowUnder use the template dialog.
        m_pPageWindow = nullptr;
    }
    // After a failed query this may free the object; after a successful one m_pPage keeps it
    // alive.
    pObject->Release();
}

CPropPage::~CPropPage()
{
    if (m_pPage) m_pPage->Release();
    if (m_pPageWindow) m_pPageWindow->Release();
}

HRESULT STDMETHODCALLTYPE CPropPage::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IPropertyPage))
        return GetInterface(static_cast<IPropertyPage*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

ULONG STDMETHODCALLTYPE CPropPage::NonDelegatingAddRef()
{
    const LONG cRef = m_cRef + 1;
    m_cRef = cRef;
    return static_cast<ULONG>(cRef);
}

ULONG STDMETHODCALLTYPE CPropPage::NonDelegatingRelease()
{
    const LONG cRef = m_cRef - 1;
    m_cRef = cRef;
    if (cRef != 0) return static_cast<ULONG>(cRef);
    // A reference handed out and dropped during the teardown (by the site's or the page
    // object's release) must not start a second one.
    m_cRef = 1;
    // The window goes first, while m_pPage can still take the SetStatusAdvise(nullptr) call. With
    // the count at 1, a nested AddRef and Release goes to 2 and back to 1, never to 0.
    if (m_hwndPage) EndActiveWindow();
    SetPageSite(nullptr);
    SetObjects(0, nullptr);
    delete this;
    return 0;
}

HRESULT STDMETHODCALLTYPE CPropPage::SetPageSite(IPropertyPageSite* pPageSite)
{
    if (pPageSite)
    {
        // A site is not replaced in place: the host has to clear the old one with null first.
        if (m_pPageSite) return E_UNEXPECTED;
        m_pPageSite = pPageSite;
        m_pPageSite->AddRef();
        return S_OK;
    }
    if (!m_pPageSite) return E_UNEXPECTED;
    IPropertyPageSite* pOld = m_pPageSite;
    // Cleared before the Release, so a call that comes back into the page meanwhile finds no site.
    m_pPageSite = nullptr;
    pOld->Release();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPropPage::SetObjects(ULONG cObjects, IUnknown** ppUnk)
{
    // Handled before ppUnk is looked at, so the last release can pass null for it.
    if (cObjects == 0) return PlugInAnswer(E_FAIL, [&] { return m_pPage->ReleaseObject(); });
    if (cObjects != 1) return E_UNEXPECTED;
    if (!ppUnk || !ppUnk[0]) return E_POINTER;
    const HRESULT hr = PlugInAnswer(E_FAIL, [&] { return m_pPage->SetObject(ppUnk[0]); });
    if (FAILED(hr)) return hr;
    // Reached only once SetObject has accepted the object. FALSE from either call becomes E_FAIL,
    // a throw RPC_E_SERVERFAULT.
    return PlugInAnswer(E_FAIL, [&] { return m_pPage->OnObjectSet(); });
}

HRESULT STDMETHODCALLTYPE CPropPage::IsPageDirty()
{
    return m_bDirty ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CPropPage::Apply()
{
    if (!m_hwndPage || !m_pPageSite) return E_UNEXPECTED;
    const HRESULT hr = PlugInAnswer(E_FAIL, [&] { return m_pPage->Apply(); });
    if (FAILED(hr)) return hr;
    // A failed Apply returns above this line, so the page stays dirty and the host can try again.
    m_bDirty = FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPropPage::Help(LPCOLESTR /*pszHelpDir*/)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CPropPage::TranslateAccelerator(MSG* /*pMsg*/)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CPropPage::NotifyDirty()
{
    m_bDirty = TRUE;
    // The flag is set even without a site, so IsPageDirty still reports the change later.
    return m_pPageSite ? m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY) : S_OK;
}
