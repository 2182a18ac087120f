// A page object for the wrapper's tests: every slot's BOOL answer is configurable and
// every call is recorded; it offers IPlugInPageWindow only when asked to, and then makes
// a plain child window of a given client size.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "ActiveMovieManager.h"

enum EPageSlot
{
    PageSetObject = 3,
    PageReleaseObject = 4,
    PageDialogProc = 5,
    PageOnActivate = 6,
    PageOnDeactivate = 7,
    PageOnShow = 8,
    PageApply = 9,
    PageOnObjectSet = 10,
    PageSetStatusAdvise = 11,
    PageCreatePageWindow = 12,
    PageDestroyPageWindow = 13,
};

struct SDialogMessage
{
    HWND m_hwnd;
    UINT m_uMsg;
    LPARAM m_lParam;
};

class CPageObjectDouble final : public IPlugInPageWindow
{
public:
    explicit CPageObjectDouble(bool bOfferWindow = false);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--m_cRef); }

    BOOL STDMETHODCALLTYPE SetObject(IUnknown* pObject) override;
    BOOL STDMETHODCALLTYPE ReleaseObject() override;
    INT_PTR STDMETHODCALLTYPE DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam,
                                         LPARAM lParam) override;
    BOOL STDMETHODCALLTYPE OnActivate() override;
    BOOL STDMETHODCALLTYPE OnDeactivate() override;
    BOOL STDMETHODCALLTYPE OnShow(UINT nCmdShow) override;
    BOOL STDMETHODCALLTYPE Apply() override;
    BOOL STDMETHODCALLTYPE OnObjectSet() override;
    BOOL STDMETHODCALLTYPE SetStatusAdvise(IPropPageStatusAdvise* pAdvise) override;
    HWND STDMETHODCALLTYPE CreatePageWindow(HWND hwndParent) override;
    BOOL STDMETHODCALLTYPE DestroyPageWindow() override;

    // The slots called so far, in order (dialog messages excluded), and how often one was.
    const std::vector<int>& Calls() const { return m_calls; }
    int CountOf(int nSlot) const;
    void ClearCalls() { m_calls.clear(); }

    // Answers of the BOOL slots, TRUE unless set.
    BOOL m_bSetObject = TRUE;
    BOOL m_bReleaseObject = TRUE;
    BOOL m_bOnDeactivate = TRUE;
    BOOL m_bOnShow = TRUE;
    BOOL m_bApply = TRUE;
    BOOL m_bOnObjectSet = TRUE;
    // DialogProc's answer: TRUE for WM_INITDIALOG and FALSE for others, or what
    // m_onMessage makes of that answer when set (it runs inside the call).
    std::function<INT_PTR(HWND hwnd, UINT uMsg, INT_PTR nAnswer)> m_onMessage;
    // Written into the dialog's DWLP_USER at WM_INITDIALOG when m_bWriteUserData, as a
    // page that keeps its own pointer there does; m_lUserDataAtInit is what it held then.
    bool m_bWriteUserData = false;
    LONG_PTR m_lUserData = 0;
    LONG_PTR m_lUserDataAtInit = 0;
    // CreatePageWindow's window: this client size, or none when m_bFailWindow.
    int m_cxWindow = 240;
    int m_cyWindow = 120;
    bool m_bFailWindow = false;

    LONG m_cRef = 0;
    bool m_bOfferWindow;
    IUnknown* m_pObject = nullptr;                  // as SetObject last gave it
    IPropPageStatusAdvise* m_pAdvise = nullptr;     // as SetStatusAdvise last gave it
    std::vector<IPropPageStatusAdvise*> m_advises;  // every SetStatusAdvise argument
    std::vector<UINT> m_showCommands;               // every OnShow argument
    std::vector<HWND> m_parents;                    // every CreatePageWindow argument
    std::vector<SDialogMessage> m_messages;         // every DialogProc call
    HWND m_hwndLast = nullptr;                      // the window CreatePageWindow last made

private:
    std::vector<int> m_calls;
};

// A page factory over one object; a null object makes CreateInstance return null.
class CPageFactoryDouble final : public IPropPageFactory
{
public:
    CPageFactoryDouble(IUnknown* pObject, HINSTANCE hInstance, int nDialogId,
                       const WCHAR* pName = L"Test Page");

    const CLSID* STDMETHODCALLTYPE GetClsid() override;
    const WCHAR* STDMETHODCALLTYPE GetName() override;
    IUnknown* STDMETHODCALLTYPE CreateInstance() override;
    HINSTANCE STDMETHODCALLTYPE GetResourceInstance() override;
    int STDMETHODCALLTYPE GetDialogID() override;

    IUnknown* m_pObject;
    HINSTANCE m_hInstance;
    int m_nDialogId;
    const WCHAR* m_pName;
    CLSID m_clsid = {0x5A9E0C11, 0x7B2D, 0x4C3E, {0x9F, 0x10, 0x2A, 0x3B, 0x4C, 0x5D, 0x6E, 0x7F}};
    std::vector<int> m_calls;  // slot numbers, in order
};

// A frame's site: counts its references and records every OnStatusChange.
class CPageSiteDouble final : public IPropertyPageSite
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--m_cRef); }

    HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD dwFlags) override;
    HRESULT STDMETHODCALLTYPE GetLocaleID(LCID* pLocaleID) override;
    HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown** ppUnk) override;
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* pMsg) override;

    LONG m_cRef = 0;
    HRESULT m_hrStatusChange = S_OK;
    std::vector<DWORD> m_statusChanges;
};
