// The COM property page around a plug-in's page object: a modeless dialog from the
// plug-in's template, or a window the page object makes, shown in the host's frame.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include "ActiveMovieManager.h"
#include "combase.h"

// Threads: every call (IPropertyPage, the page object's NotifyDirty, the page window's
// messages) is expected on the host's user-interface thread that runs the page's message
// loop. Nothing is locked and the reference count is plain arithmetic.
//
// Lifetime: the page holds one reference to the site while one is set, one to the page
// object (and one to its optional window interface), none to the objects the host shows
// the page for, and borrows the factory. The window lives from a successful Activate to
// Deactivate (an Activate that fails leaves none, nor the status callback with the page);
// a last Release that finds it still there takes the status callback back and destroys
// the window before the wrapper goes, so no message or callback reaches a deleted page.
class CPropPage : public IPropertyPage, public IPropPageStatusAdvise, public CUnknown
{
public:
    // Made by CreatePropPage with a factory of g_PropPageSlots; *phr reports failure
    // (E_OUTOFMEMORY for a null factory or object, or the query's failure when the
    // object is no IPlugInPage) and the creator then deletes the page.
    CPropPage(IPropPageFactory* pFactory, LPUNKNOWN pUnkOuter, HRESULT* phr);
    ~CPropPage() override;

    CPropPage(const CPropPage&) = delete;
    CPropPage& operator=(const CPropPage&) = delete;

    // The base a creator hands out as the new object's identity.
    static CUnknown* Identity(CPropPage* pPage) { return pPage; }

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    // The last release clears the site and the object (the page object's ReleaseObject
    // runs even when none was set), then deletes the page.
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // IPropertyPage
    HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* pPageSite) override;
    HRESULT STDMETHODCALLTYPE Activate(HWND hwndParent, LPCRECT pRect, BOOL bModal) override;
    HRESULT STDMETHODCALLTYPE Deactivate() override;
    HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* pPageInfo) override;
    HRESULT STDMETHODCALLTYPE SetObjects(ULONG cObjects, IUnknown** ppUnk) override;
    HRESULT STDMETHODCALLTYPE Show(UINT nCmdShow) override;
    HRESULT STDMETHODCALLTYPE Move(LPCRECT pRect) override;
    HRESULT STDMETHODCALLTYPE IsPageDirty() override;
    HRESULT STDMETHODCALLTYPE Apply() override;
    HRESULT STDMETHODCALLTYPE Help(LPCOLESTR pszHelpDir) override;
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* pMsg) override;

    // IPropPageStatusAdvise, for the page object while the page is active.
    HRESULT STDMETHODCALLTYPE NotifyDirty() override;

    // Dialog procedure of template pages. WM_INITDIALOG's LPARAM (the wrapper, or null
    // for the measuring dialog) is kept in a window property, and handed to the page
    // object in DWLP_USER too, which is the page object's to change; every message of a
    // window with a wrapper, from WM_INITDIALOG to WM_NCDESTROY, goes to its page
    // object's DialogProc (the page object held across the call), whose answer is
    // returned. Others are unhandled (FALSE), except the measuring dialog's WM_INITDIALOG
    // (TRUE).
    static INT_PTR CALLBACK PageDialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

private:
    // A new page window under hwndParent: the page object's own, or a dialog from the
    // factory's template with pWrapper as its creation parameter. Null on failure.
    HWND CreateWindowUnder(HWND hwndParent, CPropPage* pWrapper);
    // Destroys a window CreateWindowUnder made, the way it was made.
    void DestroyWindowMade(HWND hwnd);
    // The active window's end: status callback back, navigation style off, destroyed.
    void EndActiveWindow();

    IPropertyPageSite* m_pPageSite;    // counted while set
    HWND m_hwndPage;                   // from Activate to Deactivate
    BOOL m_bDirty;                     // TRUE when created and after NotifyDirty
    IPropPageFactory* m_pPageFactory;  // borrowed for the plug-in's life
    IPlugInPage* m_pPage;              // counted
    IPlugInPageWindow* m_pPageWindow;  // counted when the page object offers it
};
