// The page object, factory and site doubles of the wrapper's tests.
#include "PageObjectDouble.h"

#include <algorithm>

namespace
{
// Implements the doubles that the tests build a page around. The page object's slots, DialogProc
// aside, and the factory's slots append their number to m_calls and answer from public members, so
// a test sets the answers, drives the page and compares the lists. The reference counts are plain
// counters that delete nothing; the test owns the objects and reads the counts to find leaks.
// CreatePageWindow and DestroyPageWindow share m_hwndLast, the one window handle the page object
// keeps.
const WCHAR kWindowClass[] = L"DspPageDoubleWindow";

ATOM RegisterDoubleClass()
{
    // A static local registers the class once per process. Registering the same name again would
    // fail and give 0, and later tests could then make no window.
    static const ATOM atom = []
    {
        WNDCLASSW wc = {};
        // Messages of this window go to the default procedure, so they do not appear in
        // m_messages.
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kWindowClass;
        return RegisterClassW(&wc);
    }();
    return atom;
}
}  // namespace

CPageObjectDouble::CPageObjectDouble(bool bOfferWindow) : m_bOfferWindow(bOfferWindow) {}

HRESULT STDMETHODCALLTYPE CPageObjectDouble::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    // The window interface depends on m_bOfferWindow at the moment of the query, so changing the
    // flag later does not affect a page that has already asked. One pointer serves the three ids
    // because the interfaces extend one another.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPlugInPage) ||
        (m_bOfferWindow && IsEqualIID(riid, IID_IPlugInPageWindow)))
    {
        *ppv = static_cast<IPlugInPageWindow*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// DialogProc records into m_messages instead, so asking for PageDialogProc here gives 0.
int CPageObjectDouble::CountOf(int nSlot) const
{
    return static_cast<int>(std::count(m_calls.begin(), m_calls.end(), nSlot));
}

BOOL STDMETHODCALLTYPE CPageObjectDouble::SetObject(IUnknown* pObject)
{
    m_calls.push_back(PageSetObject);
    // Kept without a reference and even when the answer is FALSE, so a reference counted on the
    // object must come from the wrapper.
    m_pObject = pObject;
    return m_bSetObject;
}

BOOL STDMETHODCALLTYPE CPageObjectDouble::ReleaseObject()
{
    m_calls.push_back(PageReleaseObject);
    m_pObject = nullptr;
    return m_bReleaseObject;
}

INT_PTR STDMETHODCALLTYPE CPageObjectDouble::DialogProc(HWND hwnd, UINT uMsg, WPARAM /*wParam*/,
                                                        LPARAM lParam)
{
    m_messages.push_back({hwnd, uMsg, lParam});
    if (uMsg == WM_INITDIALOG)
    {
        m_lUserDataAtInit = GetWindowLongPtrW(hwnd, DWLP_USER);
        if (m_bWriteUserData) SetWindowLongPtrW(hwnd, DWLP_USER, m_lUserData);
    }
    const INT_PTR nAnswer = uMsg == WM_INITDIALOG ? TRUE : FALSE;
    return m_onMessage ? m_onMessage(hwnd, uMsg, nAnswer) : nAnswer;
}

BOOL STDMETHODCALLTYPE CPageObjectDouble::OnActivate()
{
    m_calls.push_back(PageOnActivate);
    return TRUE;
}

BOOL STDMETHODCALLTYPE CPageObjectDouble::OnDeactivate()
{
    m_calls.push_back(PageOnDeactivate);
    return m_bOnDeactivate;
}

BOOL STDMETHODCALLTYPE CPageObjectDouble::OnShow(UINT nCmdShow)
{
    m_calls.push_back(PageOnShow);
    m_showCommands.push_back(nCmdShow);
    return m_bOnShow;
}

BOOL STDMETHODCALLTYPE CPageObjectDouble::Apply()
{
    m_calls.push_back(PageApply);
    return m_bApply;
}

BOOL STDMETHODCALLTYPE CPageObjectDouble::OnObjectSet()
{
    m_calls.push_back(PageOnObjectSet);
    return m_bOnObjectSet;
}

BOOL STDMETHODCALLTYPE CPageObjectDouble::SetStatusAdvise(IPropPageStatusAdvise* pAdvise)
{
    m_calls.push_back(PageSetStatusAdvise);
    // A null argument is the callback being taken back; m_advises keeps the whole sequence, and
    // ClearCalls does not empty it.
    m_pAdvise = pAdvise;
    m_advises.push_back(pAdvise);
    return TRUE;
}

HWND STDMETHODCALLTYPE CPageObjectDouble::CreatePageWindow(HWND hwndParent)
{
    m_calls.push_back(PageCreatePageWindow);
    // Recorded before the failure test, so a refused attempt still shows in both lists.
    m_parents.push_back(hwndParent);
    if (m_bFailWindow) return nullptr;
    RECT rc = {0, 0, m_cxWindow, m_cyWindow};
    const DWORD dwStyle = WS_CHILD | WS_BORDER;
    // Grows the client rectangle by the border. With a one-pixel border, 240 x 120 becomes {-1,
    // -1, 241, 121}, a window of 242 x 122 whose client area is the size asked for.
    AdjustWindowRectEx(&rc, dwStyle, FALSE, 0);
    // The style lacks WS_VISIBLE, so the window stays hidden until the wrapper shows it.
    m_hwndLast = CreateWindowExW(0, MAKEINTATOM(RegisterDoubleClass()), L"", dwStyle, 0, 0,
                                 rc.right - rc.left, rc.bottom - rc.top, hwndParent, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    return m_hwndLast;
}

BOOL STDMETHODCALLTYPE CPageObjectDouble::DestroyPageWindow()
{
    m_calls.push_back(PageDestroyPageWindow);
    if (m_hwndLast) DestroyWindow(m_hwndLast);
    // Cleared so that a second call is recorded but does not destroy the same handle twice.
    m_hwndLast = nullptr;
    return TRUE;
}

CPageFactoryDouble::CPageFactoryDouble(IUnknown* pObject, HINSTANCE hInstance, int nDialogId,
                                       const WCHAR* pName)
    : m_pObject(pObject), m_hInstance(hInstance), m_nDialogId(nDialogId), m_pName(pName)
{
}

const CLSID* STDMETHODCALLTYPE CPageFactoryDouble::GetClsid()
{
    // The factory's numbers start at 0, while the page object's start at 3, after the three
    // IUnknown methods.
    m_calls.push_back(0);
    return &m_clsid;
}

const WCHAR* STDMETHODCALLTYPE CPageFactoryDouble::GetName()
{
    m_calls.push_back(1);
    return m_pName;
}

IUnknown* STDMETHODCALLTYPE CPageFactoryDouble::CreateInstance()
{
    m_calls.push_back(2);
    // Handed out without AddRef, so the references counted on the object are those taken through
    // its QueryInterface.
    return m_pObject;
}

HINSTANCE STDMETHODCALLTYPE CPageFactoryDouble::GetResourceInstance()
{
    m_calls.push_back(3);
    return m_hInstance;
}

int STDMETHODCALLTYPE CPageFactoryDouble::GetDialogID()
{
    m_calls.push_back(4);
    return m_nDialogId;
}

HRESULT STDMETHODCALLTYPE CPageSiteDouble::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyPageSite))
    {
        *ppv = static_cast<IPropertyPageSite*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE CPageSiteDouble::OnStatusChange(DWORD dwFlags)
{
    m_statusChanges.push_back(dwFlags);
    // A test sets this to a failure to see whether the wrapper passes the site's answer on to the
    // page object.
    return m_hrStatusChange;
}

HRESULT STDMETHODCALLTYPE CPageSiteDouble::GetLocaleID(LCID* pLocaleID)
{
    if (!pLocaleID) return E_POINTER;
    *pLocaleID = LOCALE_USER_DEFAULT;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPageSiteDouble::GetPageContainer(IUnknown** ppUnk)
{
    if (ppUnk) *ppUnk = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CPageSiteDouble::TranslateAccelerator(MSG* /*pMsg*/)
{
    return E_NOTIMPL;
}
