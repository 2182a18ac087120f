// GetPageInfo from real dialog templates and from a page window, the page-window road of
// activation, and a last release while the page is still active.
#include "PropPageFixture.h"

#include <cstring>
#include <cwchar>
#include <vector>

namespace
{
// Checks what GetPageInfo writes for a dialog template and for a page window, then how a page's
// window ends. Each test builds a page around the fixture's doubles, calls it through
// IPropertyPage, and compares the returned values with the slot calls and dialog messages the page
// object recorded. A successful GetPageInfo hands its title to the caller, who frees it with
// CoTaskMemFree. The final test runs Activate on a second thread, so that the last release meets a
// window its own thread cannot destroy.
const LONG kPoisonSize = 0x5EED;

// Fills the structure with 0xCD so that a field GetPageInfo leaves alone cannot pass for null or
// zero. The width gets its own marker, 0x5EED (24301), which the failing case looks for
// afterwards. The title pointer is garbage too, so it may be freed only after a successful call.
PROPPAGEINFO PoisonedInfo()
{
    PROPPAGEINFO info;
    std::memset(&info, 0xCD, sizeof(info));
    info.size.cx = kPoisonSize;
    return info;
}

// Whether COM's task allocator handed out p.
bool FromTaskAllocator(void* p)
{
    IMalloc* pMalloc = nullptr;
    if (FAILED(CoGetMalloc(1, &pMalloc))) return false;
    // DidAlloc answers 1 for its own block, 0 for a foreign one and -1 when it cannot tell; only 1
    // counts as proof.
    const bool bOurs = pMalloc->DidAlloc(p) == 1;
    pMalloc->Release();
    return bOurs;
}

INT_PTR CALLBACK PlainDialogProc(HWND, UINT uMsg, WPARAM, LPARAM)
{
    return uMsg == WM_INITDIALOG ? TRUE : FALSE;
}

// A dialog of the template, made directly, for the client size the test relies on.
SIZE ClientSizeOfTemplate(int nDialogId)
{
    const HWND hwnd = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(nDialogId),
                                         GetDesktopWindow(), PlainDialogProc, 0);
    // Starts empty so that a dialog that could not be made yields 0 x 0, which the caller's size
    // assertion then rejects.
    RECT rc = {};
    GetClientRect(hwnd, &rc);
    DestroyWindow(hwnd);
    return {rc.right - rc.left, rc.bottom - rc.top};
}
}  // namespace

TEST_F(PropPageTest, GetPageInfoMeasuresTheTemplateAndReturnsAFreshTaskAllocatedTitle)
{
    // The 300 x 200 expected below depends on how the dialog font turns dialog units into pixels,
    // so this premise is tested first, without the wrapper.
    const SIZE template300x200 = ClientSizeOfTemplate(IDD_PAGE_300X200);
    ASSERT_EQ(300, template300x200.cx) << "the template's dialog units no longer give 300 pixels";
    ASSERT_EQ(200, template300x200.cy);
    MakePage();
    // Building the page also uses the factory; clearing here leaves just the questions GetPageInfo
    // asks.
    m_factory.m_calls.clear();
    PROPPAGEINFO info = PoisonedInfo();
    ASSERT_EQ(S_OK, m_pPage->GetPageInfo(&info));
    // With 8-byte pointers the structure takes 48 bytes: cb and padding 8, title 8, size 8, two
    // more strings 16, help context and padding 8.
    EXPECT_EQ(48u, info.cb);
    EXPECT_EQ(300, info.size.cx);
    EXPECT_EQ(200, info.size.cy);
    EXPECT_EQ(nullptr, info.pszDocString);
    EXPECT_EQ(nullptr, info.pszHelpFile);
    EXPECT_EQ(0u, info.dwHelpContext);
    ASSERT_NE(nullptr, info.pszTitle);
    EXPECT_STREQ(L"Test Page", info.pszTitle);
    // The title has to be a copy, because the caller frees it and the factory's own string must
    // survive that.
    EXPECT_NE(static_cast<const void*>(m_factory.m_pName), static_cast<void*>(info.pszTitle));
    EXPECT_TRUE(FromTaskAllocator(info.pszTitle));
    CoTaskMemFree(info.pszTitle);
    // The factory's slot numbers: resource instance (3), name (1), dialog id (4).
    EXPECT_EQ((std::vector<int>{3, 1, 4}), m_factory.m_calls);

    // The measuring dialog has no wrapper: none of its messages reach the page object.
    EXPECT_TRUE(m_object.m_messages.empty());
    EXPECT_TRUE(m_object.Calls().empty());
}

// A template that cannot be loaded is no error here: the size falls back to 100 x 100 and the
// title is still returned. Activate, by contrast, fails for the same id.
TEST_F(PropPageTest, GetPageInfoReportsTheDefaultSizeWhenTheTemplateCannotBeLoaded)
{
    m_factory.m_nDialogId = IDD_PAGE_MISSING;
    MakePage();
    PROPPAGEINFO info = PoisonedInfo();
    ASSERT_EQ(S_OK, m_pPage->GetPageInfo(&info));
    EXPECT_EQ(100, info.size.cx);
    EXPECT_EQ(100, info.size.cy);
    EXPECT_STREQ(L"Test Page", info.pszTitle);
    CoTaskMemFree(info.pszTitle);
}

TEST_F(PropPageTest, GetPageInfoWithoutATitleFailsAndWritesNothing)
{
    m_factory.m_pName = nullptr;
    MakePage();
    PROPPAGEINFO info = PoisonedInfo();
    EXPECT_EQ(E_UNEXPECTED, m_pPage->GetPageInfo(&info));
    // The marker width is still there, so the failure comes before the size is written. The title
    // is not freed, since it still holds the poison pattern.
    EXPECT_EQ(kPoisonSize, info.size.cx);
    // The factory still has no name, so E_POINTER also shows that the null argument is tested
    // before the title.
    EXPECT_EQ(E_POINTER, m_pPage->GetPageInfo(nullptr));
}

TEST_F(PropPageTest, GetPageInfoMeasuresAPageWindowMadeOnTheDesktopAndDestroysIt)
{
    // Has to be set before MakePage: the wrapper asks for IPlugInPageWindow while it is being
    // built, and the double refuses it unless this flag is on.
    m_object.m_bOfferWindow = true;
    m_object.m_cxWindow = 240;
    m_object.m_cyWindow = 130;
    MakePage();
    EXPECT_EQ(2, m_object.m_cRef);  // IPlugInPage and IPlugInPageWindow
    PROPPAGEINFO info = PoisonedInfo();
    ASSERT_EQ(S_OK, m_pPage->GetPageInfo(&info));
    // This is the client size. The double's window has a border, so measuring the whole window
    // would give more than 240 x 130.
    EXPECT_EQ(240, info.size.cx);
    EXPECT_EQ(130, info.size.cy);
    CoTaskMemFree(info.pszTitle);
    EXPECT_EQ((std::vector<int>{PageCreatePageWindow, PageDestroyPageWindow}), m_object.Calls());
    // No frame window is involved in GetPageInfo, so the desktop serves as parent for the
    // temporary window.
    EXPECT_EQ(std::vector<HWND>{GetDesktopWindow()}, m_object.m_parents);
    EXPECT_EQ(nullptr, m_object.m_hwndLast);

    // Second round: the page object makes no window. The default size is reported, and
    // DestroyPageWindow is not called because there is nothing to destroy.
    m_object.ClearCalls();
    m_object.m_bFailWindow = true;
    info = PoisonedInfo();
    ASSERT_EQ(S_OK, m_pPage->GetPageInfo(&info));
    EXPECT_EQ(100, info.size.cx);
    EXPECT_EQ(100, info.size.cy);
    CoTaskMemFree(info.pszTitle);
    EXPECT_EQ(std::vector<int>{PageCreatePageWindow}, m_object.Calls());
}

TEST_F(PropPageTest, GetPageInfoOfAnActivePageWindowMeasuresTheActiveWindowAndKeepsIt)
{
    m_object.m_bOfferWindow = true;
    MakePage();
    ASSERT_EQ(S_OK, Activate());
    // Kept in a local because DestroyPageWindow sets the double's m_hwndLast to null, and the
    // handle is still needed after Deactivate.
    const HWND hwnd = m_object.m_hwndLast;
    m_object.ClearCalls();
    PROPPAGEINFO info = PoisonedInfo();
    ASSERT_EQ(S_OK, m_pPage->GetPageInfo(&info));
    CoTaskMemFree(info.pszTitle);
    RECT rc = {};
    GetClientRect(hwnd, &rc);
    // A client rectangle starts at 0,0, so right and bottom are its width and height. They are
    // read from the live window rather than from the double's configured size.
    EXPECT_EQ(rc.right, info.size.cx);
    EXPECT_EQ(rc.bottom, info.size.cy);
    EXPECT_TRUE(m_object.Calls().empty());
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(S_OK, m_pPage->Deactivate());
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(PropPageTest, APageWindowIsMadeAndDestroyedByThePageObject)
{
    m_object.m_bOfferWindow = true;
    MakePage();
    ASSERT_EQ(S_OK, Activate());
    // The window exists before the callback is handed over, and the page object hears of its
    // activation before it is shown.
    EXPECT_EQ(
        (std::vector<int>{PageCreatePageWindow, PageSetStatusAdvise, PageOnActivate, PageOnShow}),
        m_object.Calls());
    EXPECT_EQ(std::vector<HWND>{m_hwndParent}, m_object.m_parents);
    const HWND hwnd = m_object.m_hwndLast;
    ASSERT_TRUE(IsWindow(hwnd));
    // The double creates its window with no extended style, so this bit was added during
    // activation. It lets Tab navigation enter the page's child controls.
    EXPECT_NE(0, GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    EXPECT_TRUE(m_object.m_messages.empty());

    m_object.ClearCalls();
    EXPECT_EQ(S_OK, m_pPage->Deactivate());
    // OnDeactivate comes first because the page object may refuse. The callback is then taken back
    // with a null SetStatusAdvise, and the window goes last.
    EXPECT_EQ((std::vector<int>{PageOnDeactivate, PageSetStatusAdvise, PageDestroyPageWindow}),
              m_object.Calls());
    EXPECT_FALSE(IsWindow(hwnd));

    m_object.ClearCalls();
    m_object.m_bFailWindow = true;
    EXPECT_EQ(E_OUTOFMEMORY, Activate());
    EXPECT_EQ(std::vector<int>{PageCreatePageWindow}, m_object.Calls());
}

// Release while active: the last release takes the callback back and destroys the
// window before the wrapper goes; messages sent to the old window afterwards reach
// nothing.
TEST_F(PropPageTest, TheLastReleaseOfAnActiveDialogPageDestroysItsWindow)
{
    MakePage();
    ASSERT_EQ(S_OK, m_pPage->SetPageSite(&m_site));
    ASSERT_EQ(S_OK, Activate());
    const HWND hwnd = PageWindow();
    ASSERT_TRUE(IsWindow(hwnd));
    m_object.ClearCalls();
    EXPECT_EQ(0u, ReleasePage());
    EXPECT_EQ((std::vector<int>{PageSetStatusAdvise, PageReleaseObject}), m_object.Calls());
    EXPECT_EQ(nullptr, m_object.m_pAdvise);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(0, m_site.m_cRef);

    const size_t cMessages = m_object.m_messages.size();
    SendMessageW(hwnd, WM_APP + 1, 0, 0);
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDC_PAGE_LABEL, BN_CLICKED), 0);
    EXPECT_EQ(FALSE, CPropPage::PageDialogProc(hwnd, WM_APP + 2, 0, 0));
    EXPECT_EQ(cMessages, m_object.m_messages.size());
}

TEST_F(PropPageTest, TheLastReleaseOfAnActivePageWindowHasThePageObjectDestroyIt)
{
    m_object.m_bOfferWindow = true;
    MakePage();
    ASSERT_EQ(S_OK, Activate());
    const HWND hwnd = m_object.m_hwndLast;
    m_object.ClearCalls();
    EXPECT_EQ(0u, ReleasePage());
    EXPECT_EQ((std::vector<int>{PageSetStatusAdvise, PageDestroyPageWindow, PageReleaseObject}),
              m_object.Calls());
    EXPECT_EQ(nullptr, m_object.m_pAdvise);
    EXPECT_FALSE(IsWindow(hwnd));
}

// The frame destroyed its windows first: Deactivate still ends the page's activation, and
// the old handle is not destroyed a second time.
TEST_F(PropPageTest, DeactivateAfterTheFrameDestroyedTheDialogEndsTheActivationAlone)
{
    MakePage();
    ASSERT_EQ(S_OK, Activate());
    const HWND hwnd = PageWindow();
    // Destroying the parent destroys its child dialog within this call, so the dialog's final
    // messages have been recorded by the next line.
    DestroyWindow(m_hwndParent);
    ASSERT_FALSE(IsWindow(hwnd));
    ASSERT_FALSE(m_object.m_messages.empty());
    // WM_NCDESTROY is the last message a window receives, so the page object stayed connected
    // until the very end.
    EXPECT_EQ(static_cast<UINT>(WM_NCDESTROY), m_object.m_messages.back().m_uMsg);
    EXPECT_EQ(0, GetWindowLongPtrW(hwnd, DWLP_USER));
    m_object.ClearCalls();
    const size_t cMessages = m_object.m_messages.size();
    EXPECT_EQ(S_OK, m_pPage->Deactivate());
    EXPECT_EQ((std::vector<int>{PageOnDeactivate, PageSetStatusAdvise}), m_object.Calls());
    EXPECT_EQ(nullptr, m_object.m_pAdvise);
    EXPECT_EQ(cMessages, m_object.m_messages.size());
    EXPECT_EQ(E_UNEXPECTED, m_pPage->Deactivate());
}

namespace
{
// Runs a page's Activate on a thread of its own, which keeps the window and pumps its
// messages until told to stop: the window outlives a release on the test's thread.
struct SForeignActivation
{
    // This and m_rect must stay the first two members: the test fills them by position when it
    // brace-initializes the structure.
    IPropertyPage* m_pPage;
    RECT m_rect;
    HWND m_hwnd = nullptr;
    // The thread writes this before it sets m_hActivated, and the test reads it after waiting on
    // that event, which orders the two accesses.
    HRESULT m_hr = E_FAIL;
    HANDLE m_hActivated = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD m_dwThread = 0;

    static DWORD WINAPI Run(void* pv)
    {
        SForeignActivation* p = static_cast<SForeignActivation*>(pv);
        // The parent is made on this thread, and so is the dialog Activate creates. Windows lets
        // only the owning thread destroy a window, which is what the test needs.
        const HWND hwndParent =
            CreateWindowExW(0, L"STATIC", L"foreign parent", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        p->m_hr = p->m_pPage->Activate(hwndParent, &p->m_rect, FALSE);
        SetEvent(p->m_hActivated);
        MSG msg;
        // Ends on WM_QUIT (0) and on an error (-1). While it waits, GetMessageW also runs messages
        // sent from the test's thread.
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        DestroyWindow(hwndParent);
        return 0;
    }
};
}  // namespace

// A window the last release cannot destroy (it belongs to another thread) has its
// wrapper slot cleared: its later messages reach nobody.
TEST_F(PropPageTest, AnActiveDialogTheLastReleaseCannotDestroyIsCutFromTheWrapper)
{
    MakePage();
    SForeignActivation activation{m_pPage, m_rect};
    HANDLE hThread =
        CreateThread(nullptr, 0, SForeignActivation::Run, &activation, 0, &activation.m_dwThread);
    ASSERT_NE(nullptr, hThread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(activation.m_hActivated, 10000));
    ASSERT_EQ(S_OK, activation.m_hr);
    activation.m_hwnd = PageWindow();
    ASSERT_TRUE(IsWindow(activation.m_hwnd));

    // This release runs on the test's thread, where DestroyWindow fails for the other thread's
    // dialog; the next line finds the window still alive.
    EXPECT_EQ(0u, ReleasePage());
    EXPECT_TRUE(IsWindow(activation.m_hwnd));
    EXPECT_EQ(0, GetWindowLongPtrW(activation.m_hwnd, DWLP_USER));
    const size_t cMessages = m_object.m_messages.size();
    DWORD_PTR dwResult = 0;
    // A nonzero result means the dialog's thread did process the message, so the unchanged count
    // below is no mere delivery failure. The timeout keeps a stuck thread from hanging the test.
    EXPECT_NE(
        0, SendMessageTimeoutW(activation.m_hwnd, WM_APP + 3, 0, 0, SMTO_BLOCK, 5000, &dwResult));
    EXPECT_NE(0, SendMessageTimeoutW(activation.m_hwnd, WM_COMMAND, IDOK, 0, SMTO_BLOCK, 5000,
                                     &dwResult));
    EXPECT_EQ(cMessages, m_object.m_messages.size());

    // Ends the thread's loop; the thread then destroys its parent window and the dialog with it.
    // Waiting for it lets that finish while activation still exists.
    PostThreadMessageW(activation.m_dwThread, WM_QUIT, 0, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hThread, 10000));
    EXPECT_EQ(cMessages, m_object.m_messages.size()) << "its destruction reached nobody either";
    CloseHandle(hThread);
    CloseHandle(activation.m_hActivated);
}
