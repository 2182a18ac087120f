// CPropPage's window: activation, showing, moving, measuring, and the dialog procedure
// of template pages.
#include "PropPage.h"

#include "PlugInCall.h"

#include <cstring>
#include <cwchar>

namespace
{
// A template dialog names its wrapper in a window property of its own. DWLP_USER is the
// page object's: it gets the wrapper there at WM_INITDIALOG, as the creation parameter,
// and may keep anything of its own there afterwards.
const WCHAR kWrapperProperty[] = L"DShowProxy.CPropPage";

void ChangeExStyle(HWND hwnd, LONG_PTR lAdd, LONG_PTR lRemove)
{
    const LONG_PTR lStyle = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, (lStyle | lAdd) & ~lRemove);
}

void AttachWrapper(HWND hwnd, LPARAM lWrapper)
{
    SetPropW(hwnd, kWrapperProperty, reinterpret_cast<HANDLE>(lWrapper));
    SetWindowLongPtrW(hwnd, DWLP_USER, lWrapper);
}

// The wrapper of a dialog, or null for the measuring dialog, a window that is gone, and
// messages before WM_INITDIALOG or after WM_NCDESTROY.
void* WrapperOf(HWND hwnd)
{
    return GetPropW(hwnd, kWrapperProperty);
}

void DetachWrapper(HWND hwnd)
{
    RemovePropW(hwnd, kWrapperProperty);
}

// Clears DWLP_USER while it still holds the wrapper at pWrapper (compared, never read: it
// may be gone), and leaves a value of the page object's own.
void ClearWrapperUserData(HWND hwnd, const void* pWrapper)
{
    if (GetWindowLongPtrW(hwnd, DWLP_USER) == reinterpret_cast<LONG_PTR>(pWrapper))
        SetWindowLongPtrW(hwnd, DWLP_USER, 0);
}
}  // namespace

HWND CPropPage::CreateWindowUnder(HWND hwndParent, CPropPage* pWrapper)
{
    if (m_pPageWindow)
        return PlugInResult(HWND(nullptr),
                            [&] { return m_pPageWindow->CreatePageWindow(hwndParent); });
    const int nDialogId = m_pPageFactory->GetDialogID();
    const HINSTANCE hInstance = m_pPageFactory->GetResourceInstance();
    return CreateDialogParamW(hInstance, MAKEINTRESOURCEW(nDialogId & 0xFFFF), hwndParent,
                              PageDialogProc, reinterpret_cast<LPARAM>(pWrapper));
}

void CPropPage::DestroyWindowMade(HWND hwnd)
{
    if (m_pPageWindow)
        PlugInResult(FALSE, [&] { return m_pPageWindow->DestroyPageWindow(); });
    else
        DestroyWindow(hwnd);
}

void CPropPage::EndActiveWindow()
{
    const HWND hwnd = m_hwndPage;
    PlugInResult(FALSE, [&] { return m_pPage->SetStatusAdvise(nullptr); });
    // A dialog its frame destroyed already lost its wrapper at WM_NCDESTROY, and the old
    // handle may name another window by now: only a dialog still ours is destroyed.
    if (m_pPageWindow || WrapperOf(hwnd) == this)
    {
        ChangeExStyle(hwnd, 0, WS_EX_CONTROLPARENT);
        DestroyWindowMade(hwnd);
    }
    // A dialog that could not be destroyed (another thread's window) must not lead its
    // later messages to this wrapper.
    if (!m_pPageWindow && WrapperOf(hwnd) == this)
    {
        DetachWrapper(hwnd);
        ClearWrapperUserData(hwnd, this);
    }
    m_hwndPage = nullptr;
}

HRESULT STDMETHODCALLTYPE CPropPage::Activate(HWND hwndParent, LPCRECT pRect, BOOL /*bModal*/)
{
    if (!pRect) return E_POINTER;
    if (m_hwndPage) return E_UNEXPECTED;
    m_hwndPage = CreateWindowUnder(hwndParent, this);
    if (!m_hwndPage) return E_OUTOFMEMORY;
    ChangeExStyle(m_hwndPage, WS_EX_CONTROLPARENT, 0);
    PlugInResult(FALSE, [&] { return m_pPage->SetStatusAdvise(this); });
    PlugInResult(FALSE, [&] { return m_pPage->OnActivate(); });
    Move(pRect);
    const HRESULT hr = Show(SW_SHOWNORMAL);
    // A page object that refuses to be shown leaves no half-active page: its window and
    // the status callback go as at a release while active, and a later Activate starts
    // afresh.
    if (FAILED(hr)) EndActiveWindow();
    return hr;
}

HRESULT STDMETHODCALLTYPE CPropPage::Deactivate()
{
    if (!m_hwndPage) return E_UNEXPECTED;
    const HRESULT hr = PlugInAnswer(E_FAIL, [&] { return m_pPage->OnDeactivate(); });
    if (FAILED(hr)) return hr;
    EndActiveWindow();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPropPage::GetPageInfo(PROPPAGEINFO* pPageInfo)
{
    if (!pPageInfo) return E_POINTER;
    const HINSTANCE hInstance = m_pPageFactory->GetResourceInstance();
    const WCHAR* pName = m_pPageFactory->GetName();
    if (!pName) return E_UNEXPECTED;
    const size_t cbTitle = (std::wcslen(pName) + 1) * sizeof(WCHAR);
    LPOLESTR pTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(cbTitle));
    if (!pTitle) return E_OUTOFMEMORY;
    std::memcpy(pTitle, pName, cbTitle);

    pPageInfo->cb = sizeof(PROPPAGEINFO);
    pPageInfo->pszTitle = pTitle;
    pPageInfo->size.cx = 100;
    pPageInfo->size.cy = 100;
    pPageInfo->pszDocString = nullptr;
    pPageInfo->pszHelpFile = nullptr;
    pPageInfo->dwHelpContext = 0;

    RECT rcClient = {};
    if (m_hwndPage && m_pPageWindow)
    {
        // The page object keeps one window: a second CreatePageWindow would orphan the
        // active one. Its size is the page's size now.
        GetClientRect(m_hwndPage, &rcClient);
    }
    else
    {
        HWND hwndMeasure = nullptr;
        if (m_pPageWindow)
            hwndMeasure = PlugInResult(
                HWND(nullptr), [&] { return m_pPageWindow->CreatePageWindow(GetDesktopWindow()); });
        else
            hwndMeasure = CreateDialogParamW(
                hInstance, MAKEINTRESOURCEW(m_pPageFactory->GetDialogID() & 0xFFFF),
                GetDesktopWindow(), PageDialogProc, 0);
        if (!hwndMeasure) return S_OK;
        GetClientRect(hwndMeasure, &rcClient);
        DestroyWindowMade(hwndMeasure);
    }
    pPageInfo->size.cx = rcClient.right - rcClient.left;
    pPageInfo->size.cy = rcClient.bottom - rcClient.top;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPropPage::Show(UINT nCmdShow)
{
    if (!m_hwndPage) return E_UNEXPECTED;
    if (nCmdShow != SW_HIDE && nCmdShow != SW_SHOWNORMAL && nCmdShow != SW_SHOW)
        return E_INVALIDARG;
    ShowWindow(m_hwndPage, static_cast<int>(nCmdShow));
    InvalidateRect(m_hwndPage, nullptr, TRUE);
    return PlugInAnswer(E_FAIL, [&] { return m_pPage->OnShow(nCmdShow); });
}

HRESULT STDMETHODCALLTYPE CPropPage::Move(LPCRECT pRect)
{
    if (!pRect) return E_POINTER;
    if (!m_hwndPage) return E_UNEXPECTED;
    MoveWindow(m_hwndPage, pRect->left, pRect->top, pRect->right - pRect->left,
               pRect->bottom - pRect->top, TRUE);
    return S_OK;
}

INT_PTR CALLBACK CPropPage::PageDialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG)
    {
        if (!lParam) return TRUE;
        AttachWrapper(hwnd, lParam);
    }
    CPropPage* pWrapper = static_cast<CPropPage*>(WrapperOf(hwnd));
    // Unhandled: the dialog manager's own handling runs, which at WM_NCDESTROY frees the
    // dialog's font and memory.
    if (!pWrapper) return FALSE;
    // The page object may drop the wrapper's last reference from inside its DialogProc
    // (the wrapper then goes before the call returns): it is held until the call is over,
    // and the wrapper is not touched after it.
    IPlugInPage* pPage = pWrapper->m_pPage;
    pPage->AddRef();
    // At WM_NCDESTROY the window is no longer the wrapper's when the page object hears of
    // it, so a release from inside that call does not destroy it once more.
    if (uMsg == WM_NCDESTROY) DetachWrapper(hwnd);
    // No exception may unwind through the system's message dispatch: a throw counts as a
    // message the page did not handle.
    const INT_PTR nResult =
        PlugInResult(INT_PTR(0), [&] { return pPage->DialogProc(hwnd, uMsg, wParam, lParam); });
    if (uMsg == WM_NCDESTROY) ClearWrapperUserData(hwnd, pWrapper);
    pPage->Release();
    return nResult;
}
