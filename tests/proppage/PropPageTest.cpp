// The page's state machine and failure table against the page-object double: dirty
// state, activation, showing, objects, the site, Apply, and the last release.
#include "PropPageFixture.h"

#include <vector>

namespace
{
// {6B1D3F70-2C4E-4A8B-9D05-7E6F8A9B0C1D}, answered by nobody.
const IID IID_INobody = {
    0x6B1D3F70, 0x2C4E, 0x4A8B, {0x9D, 0x05, 0x7E, 0x6F, 0x8A, 0x9B, 0x0C, 0x1D}};

// The window's own visibility (its parent, the fixture's window, stays hidden).
bool IsVisible(HWND hwnd)
{
    // Reads the style bit because IsWindowVisible also requires visible ancestors and would give
    // false under the hidden parent.
    return (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

bool HasExStyle(HWND hwnd, LONG_PTR lStyle)
{
    // True only if the window has all the bits of lStyle, not just one of them.
    return (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & lStyle) == lStyle;
}
}  // namespace

TEST_F(PropPageTest, ANewPageIsDirtyApplyCleansItAndNotifyDirtyTellsTheSite)
{
    MakePage();
    // S_OK means dirty and S_FALSE clean, so testing this result with SUCCEEDED would not tell
    // them apart.
    EXPECT_EQ(S_OK, m_pPage->IsPageDirty());
    // Apply needs both a site and a window, hence this step and the activation before it.
    ASSERT_EQ(S_OK, m_pPage->SetPageSite(&m_site));
    ASSERT_EQ(S_OK, Activate());
    // An ASSERT, because the test calls through this pointer further down.
    ASSERT_NE(nullptr, m_object.m_pAdvise);

    EXPECT_EQ(S_OK, m_pPage->Apply());
    EXPECT_EQ(1, m_object.CountOf(PageApply));
    EXPECT_EQ(S_FALSE, m_pPage->IsPageDirty());

    EXPECT_EQ(S_OK, m_object.m_pAdvise->NotifyDirty());
    EXPECT_EQ(S_OK, m_pPage->IsPageDirty());
    EXPECT_EQ(std::vector<DWORD>{PROPPAGESTATUS_DIRTY}, m_site.m_statusChanges);

    // The site's answer is the callback's answer.
    m_site.m_hrStatusChange = E_ACCESSDENIED;
    EXPECT_EQ(E_ACCESSDENIED, m_object.m_pAdvise->NotifyDirty());
    EXPECT_EQ(S_OK, m_pPage->Deactivate());
    EXPECT_EQ(S_OK, m_pPage->SetPageSite(nullptr));
}

TEST_F(PropPageTest, NotifyDirtyWithoutASiteMarksThePageDirty)
{
    MakePage();
    ASSERT_EQ(S_OK, m_pPage->SetPageSite(&m_site));
    ASSERT_EQ(S_OK, Activate());
    // A new page is already dirty, so it has to be cleaned first or the last check would prove
    // nothing. Cleaning needs a site, which is why one is set and then removed.
    ASSERT_EQ(S_OK, m_pPage->Apply());
    ASSERT_EQ(S_OK, m_pPage->SetPageSite(nullptr));
    EXPECT_EQ(S_OK, m_object.m_pAdvise->NotifyDirty());
    EXPECT_EQ(S_OK, m_pPage->IsPageDirty());
    EXPECT_TRUE(m_site.m_statusChanges.empty());
}

TEST_F(PropPageTest, ActivateMakesTheDialogHandsOverTheCallbackAndShowsIt)
{
    MakePage();
    ASSERT_EQ(S_OK, Activate());
    // A dialog page has no CreatePageWindow call: the wrapper makes the dialog itself from the
    // factory's template.
    const std::vector<int> calls = {PageSetStatusAdvise, PageOnActivate, PageOnShow};
    EXPECT_EQ(calls, m_object.Calls());
    // The callback is the wrapper object itself, seen through its other interface; the cast makes
    // both sides the same pointer type.
    EXPECT_EQ(static_cast<IPropPageStatusAdvise*>(m_pWrapper), m_object.m_pAdvise);
    EXPECT_EQ(std::vector<UINT>{SW_SHOWNORMAL}, m_object.m_showCommands);

    const HWND hwnd = PageWindow();
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(m_hwndParent, GetParent(hwnd));
    EXPECT_TRUE(HasExStyle(hwnd, WS_EX_CONTROLPARENT));
    EXPECT_NE(0, GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE);
    RECT rc = {};
    GetWindowRect(hwnd, &rc);
    // GetWindowRect gives screen coordinates, while Activate's rectangle is relative to the
    // parent. The 2 maps both corners of the RECT, so {10, 20, 330, 260} should come back: 320 x
    // 240, not the template's 300 x 200.
    MapWindowPoints(nullptr, m_hwndParent, reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_EQ(m_rect.left, rc.left);
    EXPECT_EQ(m_rect.top, rc.top);
    EXPECT_EQ(m_rect.right, rc.right);
    EXPECT_EQ(m_rect.bottom, rc.bottom);

    m_object.ClearCalls();
    EXPECT_EQ(S_OK, m_pPage->Deactivate());
    EXPECT_EQ((std::vector<int>{PageOnDeactivate, PageSetStatusAdvise}), m_object.Calls());
    EXPECT_EQ(nullptr, m_object.m_pAdvise);
    EXPECT_FALSE(IsWindow(hwnd));
    // The first call ended the activation, so a second one has no window to work on.
    EXPECT_EQ(E_UNEXPECTED, m_pPage->Deactivate());
}

TEST_F(PropPageTest, WmInitDialogCarriesTheWrapperAndLaterMessagesReachThePageObject)
{
    MakePage();
    ASSERT_EQ(S_OK, Activate());
    ASSERT_FALSE(m_object.m_messages.empty());
    const HWND hwnd = PageWindow();
    int cInit = 0;
    for (const SDialogMessage& m : m_object.m_messages)
    {
        EXPECT_EQ(hwnd, m.m_hwnd);
        if (m.m_uMsg != WM_INITDIALOG) continue;
        ++cInit;
        // The dialog is created with the wrapper as its parameter, which is how the static dialog
        // procedure can learn which page a window belongs to.
        EXPECT_EQ(reinterpret_cast<LPARAM>(m_pWrapper), m.m_lParam);
    }
    EXPECT_EQ(1, cInit);
    const size_t cBefore = m_object.m_messages.size();
    // Sent on the window's own thread, so the dialog procedure runs before this returns and
    // exactly one more message must be recorded.
    SendMessageW(hwnd, WM_APP + 7, 0, 0x1234);
    ASSERT_EQ(cBefore + 1, m_object.m_messages.size());
    EXPECT_EQ(static_cast<UINT>(WM_APP + 7), m_object.m_messages.back().m_uMsg);
    EXPECT_EQ(0x1234, m_object.m_messages.back().m_lParam);
    EXPECT_EQ(S_OK, m_pPage->Deactivate());
}

TEST_F(PropPageTest, ASecondActivateIsRefusedAndTheFirstWindowStays)
{
    MakePage();
    ASSERT_EQ(S_OK, Activate());
    const HWND hwnd = PageWindow();
    // Refused while a window exists. The counts below show that no second dialog was made and the
    // page object was not activated again.
    EXPECT_EQ(E_UNEXPECTED, Activate());
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(1, m_object.CountOf(PageOnActivate));
    int cInit = 0;
    for (const SDialogMessage& m : m_object.m_messages) cInit += m.m_uMsg == WM_INITDIALOG;
    EXPECT_EQ(1, cInit);
    EXPECT_EQ(S_OK, m_pPage->Deactivate());
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(PropPageTest, ARefusedDeactivateKeepsThePageActiveWithItsWindow)
{
    MakePage();
    ASSERT_EQ(S_OK, Activate());
    const HWND hwnd = PageWindow();
    m_object.m_bOnDeactivate = FALSE;
    // A refusal stops Deactivate before anything is undone: the window and the callback both stay.
    EXPECT_EQ(E_FAIL, m_pPage->Deactivate());
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_NE(nullptr, m_object.m_pAdvise);
    // Show fails on an inactive page, so its success proves the page still counts as active.
    EXPECT_EQ(S_OK, m_pPage->Show(SW_HIDE));
    m_object.m_bOnDeactivate = TRUE;
    EXPECT_EQ(S_OK, m_pPage->Deactivate());
    EXPECT_FALSE(IsWindow(hwnd));
}

// A page object that refuses to be shown at activation: Activate fails, and the page is
// as it was before it, on either road; the next Activate starts afresh.
TEST_F(PropPageTest, AnActivateWhoseShowIsRefusedFailsAndLeavesNoWindowAndNoCallback)
{
    struct SRoadCase
    {
        const char* m_pLabel;
        bool m_bPageWindow;
        std::vector<int> m_calls;
    };
    const SRoadCase kCases[] = {
        {"Dialog", false, {PageSetStatusAdvise, PageOnActivate, PageOnShow, PageSetStatusAdvise}},
        {"PageWindow",
         true,
         {PageCreatePageWindow, PageSetStatusAdvise, PageOnActivate, PageOnShow,
          PageSetStatusAdvise, PageDestroyPageWindow}},
    };
    for (const SRoadCase& c : kCases)
    {
        m_object.m_bOfferWindow = c.m_bPageWindow;
        m_object.m_bOnShow = FALSE;
        m_object.m_messages.clear();
        MakePage();
        ASSERT_EQ(S_OK, m_pPage->SetPageSite(&m_site)) << c.m_pLabel;
        m_object.ClearCalls();
        EXPECT_EQ(E_FAIL, Activate()) << c.m_pLabel;
        EXPECT_EQ(c.m_calls, m_object.Calls()) << c.m_pLabel;
        EXPECT_EQ(nullptr, m_object.m_pAdvise) << c.m_pLabel;
        EXPECT_FALSE(IsWindow(PageWindow())) << c.m_pLabel;
        if (c.m_bPageWindow)
        {
            EXPECT_EQ(nullptr, m_object.m_hwndLast) << c.m_pLabel;
        }
        EXPECT_EQ(E_UNEXPECTED, m_pPage->Show(SW_SHOW)) << c.m_pLabel;
        EXPECT_EQ(E_UNEXPECTED, m_pPage->Apply()) << c.m_pLabel;
        EXPECT_EQ(E_UNEXPECTED, m_pPage->Deactivate()) << c.m_pLabel;
        EXPECT_EQ(1, m_site.m_cRef) << c.m_pLabel;
        EXPECT_TRUE(m_site.m_statusChanges.empty()) << c.m_pLabel;
        EXPECT_EQ(S_OK, m_pPage->IsPageDirty()) << c.m_pLabel;

        m_object.m_bOnShow = TRUE;
        m_object.m_messages.clear();
        ASSERT_EQ(S_OK, Activate()) << c.m_pLabel;
        const HWND hwnd = PageWindow();
        EXPECT_TRUE(IsWindow(hwnd)) << c.m_pLabel;
        EXPECT_EQ(S_OK, m_pPage->Deactivate()) << c.m_pLabel;
        EXPECT_FALSE(IsWindow(hwnd)) << c.m_pLabel;
        EXPECT_EQ(0u, ReleasePage()) << c.m_pLabel;
    }
}

TEST_F(PropPageTest, ActivateWithoutATemplateFailsWithOutOfMemoryAndLeavesThePageInactive)
{
    m_factory.m_nDialogId = IDD_PAGE_MISSING;
    MakePage();
    EXPECT_EQ(E_OUTOFMEMORY, Activate());
    // Making the window comes first, so when that fails the page object has received neither the
    // callback nor OnActivate and there is nothing to undo.
    EXPECT_TRUE(m_object.Calls().empty());
    EXPECT_EQ(E_UNEXPECTED, m_pPage->Deactivate());
    EXPECT_EQ(E_UNEXPECTED, m_pPage->Show(SW_SHOW));
}

TEST_F(PropPageTest, OnlyTheLow16BitsOfTheDialogIdNameTheTemplate)
{
    // 0x7FFF0000 | 101 is 0x7FFF0065. Its low 16 bits, 0x0065, are 101 again, so the ordinary
    // template is found.
    m_factory.m_nDialogId = 0x7FFF0000 | IDD_PAGE_300X200;
    MakePage();
    EXPECT_EQ(S_OK, Activate());
    EXPECT_TRUE(IsWindow(PageWindow()));
    EXPECT_EQ(S_OK, m_pPage->Deactivate());
}

// One call on a page without a window and the result it must give. The call is a plain function
// pointer, so the lambdas in the table cannot capture anything; the page and the rectangle come in
// as arguments.
struct SWindowlessCase
{
    const char* m_pLabel;
    HRESULT (*m_pfnCall)(IPropertyPage* pPage, const RECT* pRect);
    HRESULT m_hrExpected;
};

// The rows run on one and the same page, so none of them may change its state. The two
// null-rectangle rows expect E_POINTER although the window or the parent is missing as well: the
// pointer is tested first.
const SWindowlessCase kWindowlessCases[] = {
    {"DeactivateNeedsTheWindow", [](IPropertyPage* p, const RECT*) { return p->Deactivate(); },
     E_UNEXPECTED},
    {"ShowNeedsTheWindow", [](IPropertyPage* p, const RECT*) { return p->Show(SW_SHOW); },
     E_UNEXPECTED},
    {"MoveNeedsTheWindow", [](IPropertyPage* p, const RECT* r) { return p->Move(r); },
     E_UNEXPECTED},
    {"MoveWithoutARectangleIsAPointerError",
     [](IPropertyPage* p, const RECT*) { return p->Move(nullptr); }, E_POINTER},
    {"ApplyNeedsTheWindow", [](IPropertyPage* p, const RECT*) { return p->Apply(); }, E_UNEXPECTED},
    {"ActivateWithoutARectangleIsAPointerError",
     [](IPropertyPage* p, const RECT*) { return p->Activate(nullptr, nullptr, FALSE); }, E_POINTER},
    {"HelpIsNotImplemented", [](IPropertyPage* p, const RECT*) { return p->Help(L"x"); },
     E_NOTIMPL},
    {"TranslateAcceleratorIsNotImplemented",
     [](IPropertyPage* p, const RECT*)
     {
         MSG msg = {};
         return p->TranslateAccelerator(&msg);
     },
     E_NOTIMPL},
};

TEST_F(PropPageTest, CallsOfAnInactivePageGiveTheirFailureAndReachNoPageObjectSlot)
{
    MakePage();
    // With a site present, Apply's failure in the table can come only from the missing window.
    ASSERT_EQ(S_OK, m_pPage->SetPageSite(&m_site));
    for (const SWindowlessCase& c : kWindowlessCases)
    {
        EXPECT_EQ(c.m_hrExpected, c.m_pfnCall(m_pPage, &m_rect)) << c.m_pLabel;
    }
    EXPECT_TRUE(m_object.Calls().empty());
    EXPECT_TRUE(m_object.m_messages.empty());
    EXPECT_EQ(S_OK, m_pPage->IsPageDirty());
    EXPECT_EQ(S_OK, m_pPage->SetPageSite(nullptr));
}

// m_bVisibleAfter is the visibility expected after the call, including for a refused command,
// which must leave the window as the row before left it.
struct SShowCase
{
    UINT m_nCmdShow;
    HRESULT m_hrExpected;
    bool m_bVisibleAfter;
};

TEST_F(PropPageTest, ShowAcceptsHideShowNormalAndShowOnlyAndOthersChangeNothing)
{
    // The order matters because each row starts from the state the previous one left.
    // SW_SHOWMINIMIZED follows a hide and must stay hidden; SW_MAXIMIZE follows SW_SHOW and must
    // stay visible.
    const SShowCase kCases[] = {
        {SW_HIDE, S_OK, false},
        {SW_SHOWMINIMIZED, E_INVALIDARG, false},
        {SW_SHOWNORMAL, S_OK, true},
        {SW_HIDE, S_OK, false},
        {SW_SHOW, S_OK, true},
        {SW_MAXIMIZE, E_INVALIDARG, true},
        {SW_SHOWNOACTIVATE, E_INVALIDARG, true},
        {SW_RESTORE, E_INVALIDARG, true},
        {0xFFFFu, E_INVALIDARG, true},
    };
    MakePage();
    ASSERT_EQ(S_OK, Activate());
    const HWND hwnd = PageWindow();
    for (const SShowCase& c : kCases)
    {
        // Drops the command recorded by Activate or by the row before, leaving this row's alone.
        m_object.m_showCommands.clear();
        EXPECT_EQ(c.m_hrExpected, m_pPage->Show(c.m_nCmdShow)) << c.m_nCmdShow;
        EXPECT_EQ(c.m_bVisibleAfter, IsVisible(hwnd)) << c.m_nCmdShow;
        // An accepted command reaches OnShow once and unchanged; a refused one does not reach it.
        const std::vector<UINT> expected =
            c.m_hrExpected == S_OK ? std::vector<UINT>{c.m_nCmdShow} : std::vector<UINT>{};
        EXPECT_EQ(expected, m_object.m_showCommands) << c.m_nCmdShow;
    }
    // When the page object refuses, Show reports E_FAIL but the window has been hidden all the
    // same, so a failed Show does not mean an unchanged window.
    m_object.m_bOnShow = FALSE;
    EXPECT_EQ(E_FAIL, m_pPage->Show(SW_HIDE));
    EXPECT_FALSE(IsVisible(hwnd));
    EXPECT_EQ(S_OK, m_pPage->Deactivate());
}

TEST_F(PropPageTest, MovePlacesTheWindowOnTheRectangle)
{
    MakePage();
    ASSERT_EQ(S_OK, Activate());
    // The right and bottom are edges, not sizes: this asks for a window of 200 x 150 at 3,4 in the
    // parent.
    const RECT rcTo = {3, 4, 203, 154};
    EXPECT_EQ(S_OK, m_pPage->Move(&rcTo));
    RECT rc = {};
    GetWindowRect(PageWindow(), &rc);
    MapWindowPoints(nullptr, m_hwndParent, reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_EQ(rcTo.left, rc.left);
    EXPECT_EQ(rcTo.top, rc.top);
    EXPECT_EQ(rcTo.right, rc.right);
    EXPECT_EQ(rcTo.bottom, rc.bottom);
    EXPECT_EQ(S_OK, m_pPage->Deactivate());
}

// One SetObjects call: its arguments, the answers the page object is set to give, and the result
// and slot calls expected. Empty m_calls means the arguments were refused before the page object
// was asked.
struct SObjectsCase
{
    const char* m_pLabel;
    ULONG m_cObjects;
    int m_nArray;  // 0: null array, 1: {null}, 2: {object}, 3: {object, object}
    BOOL m_bSetObject;
    BOOL m_bOnObjectSet;
    BOOL m_bReleaseObject;
    HRESULT m_hrExpected;
    std::vector<int> m_calls;
};

TEST_F(PropPageTest, SetObjectsPassesOneObjectOrNoneAndTranslatesThePageObjectsAnswers)
{
    // With a count of 0 the array is ignored and ReleaseObject is called. With 1, a null array or
    // null entry is E_POINTER, and OnObjectSet follows only if SetObject accepted. Two objects are
    // refused outright.
    const SObjectsCase kCases[] = {
        {"OneObject", 1, 2, TRUE, TRUE, TRUE, S_OK, {PageSetObject, PageOnObjectSet}},
        {"SetObjectRefuses", 1, 2, FALSE, TRUE, TRUE, E_FAIL, {PageSetObject}},
        {"OnObjectSetRefuses", 1, 2, TRUE, FALSE, TRUE, E_FAIL, {PageSetObject, PageOnObjectSet}},
        {"TwoObjects", 2, 3, TRUE, TRUE, TRUE, E_UNEXPECTED, {}},
        {"OneNullObject", 1, 1, TRUE, TRUE, TRUE, E_POINTER, {}},
        {"NullArray", 1, 0, TRUE, TRUE, TRUE, E_POINTER, {}},
        {"NoObjectWithoutAnArray", 0, 0, TRUE, TRUE, TRUE, S_OK, {PageReleaseObject}},
        {"NoObjectWithAnArray", 0, 3, TRUE, TRUE, TRUE, S_OK, {PageReleaseObject}},
        {"ReleaseObjectRefuses", 0, 0, TRUE, TRUE, FALSE, E_FAIL, {PageReleaseObject}},
    };
    CPageSiteDouble object;  // any counted object will do
    IUnknown* const pObject = &object;
    // Indexed by m_nArray. The first entry just fills the place of index 0, for which a null
    // pointer is passed instead.
    IUnknown* arrays[4][2] = {{}, {nullptr, nullptr}, {pObject, nullptr}, {pObject, pObject}};
    MakePage();
    for (const SObjectsCase& c : kCases)
    {
        m_object.ClearCalls();
        m_object.m_bSetObject = c.m_bSetObject;
        m_object.m_bOnObjectSet = c.m_bOnObjectSet;
        m_object.m_bReleaseObject = c.m_bReleaseObject;
        IUnknown** ppArray = c.m_nArray == 0 ? nullptr : arrays[c.m_nArray];
        EXPECT_EQ(c.m_hrExpected, m_pPage->SetObjects(c.m_cObjects, ppArray)) << c.m_pLabel;
        EXPECT_EQ(c.m_calls, m_object.Calls()) << c.m_pLabel;
        // Limits the check to rows where SetObject is reached; it records the pointer even when it
        // answers FALSE.
        if (c.m_cObjects == 1 && c.m_nArray == 2)
        {
            EXPECT_EQ(pObject, m_object.m_pObject) << c.m_pLabel;
        }
        // Checked after each row, so a reference left behind is reported under the row that caused
        // it.
        EXPECT_EQ(0, object.m_cRef) << c.m_pLabel << ": the wrapper keeps no reference";
    }
    // The last row left this FALSE; it is restored before TearDown releases the page, which can
    // call ReleaseObject again.
    m_object.m_bReleaseObject = TRUE;
}

TEST_F(PropPageTest, SetPageSiteTakesOneSiteAtATimeAndNullOnlyWhenOneIsHeld)
{
    CPageSiteDouble other;
    MakePage();
    // Giving null while no site is held is an error, not a harmless repeat.
    EXPECT_EQ(E_UNEXPECTED, m_pPage->SetPageSite(nullptr));
    EXPECT_EQ(S_OK, m_pPage->SetPageSite(&m_site));
    EXPECT_EQ(1, m_site.m_cRef);
    // A second site is refused, not swapped in: it gains no reference and the first keeps its own.
    // The frame has to pass null before it gives another.
    EXPECT_EQ(E_UNEXPECTED, m_pPage->SetPageSite(&other));
    EXPECT_EQ(0, other.m_cRef);
    EXPECT_EQ(1, m_site.m_cRef);
    EXPECT_EQ(S_OK, m_pPage->SetPageSite(nullptr));
    EXPECT_EQ(0, m_site.m_cRef);
    EXPECT_EQ(E_UNEXPECTED, m_pPage->SetPageSite(nullptr));
    EXPECT_EQ(S_OK, m_pPage->SetPageSite(&other));
    EXPECT_EQ(1, other.m_cRef);
    // The local site is gone before TearDown releases the page, so the page must drop its
    // reference here.
    EXPECT_EQ(S_OK, m_pPage->SetPageSite(nullptr));
    EXPECT_EQ(0, other.m_cRef);
}

TEST_F(PropPageTest, ApplyWithoutASiteIsRefusedBeforeThePageObject)
{
    MakePage();
    ASSERT_EQ(S_OK, Activate());
    // The page is active, so the missing site is the sole cause of this refusal. It comes before
    // the page object's Apply, and the page stays dirty.
    EXPECT_EQ(E_UNEXPECTED, m_pPage->Apply());
    EXPECT_EQ(0, m_object.CountOf(PageApply));
    EXPECT_EQ(S_OK, m_pPage->IsPageDirty());
    EXPECT_EQ(S_OK, m_pPage->Deactivate());
}

TEST_F(PropPageTest, ARefusedApplyFailsAndLeavesThePageDirty)
{
    MakePage();
    ASSERT_EQ(S_OK, m_pPage->SetPageSite(&m_site));
    ASSERT_EQ(S_OK, Activate());
    m_object.m_bApply = FALSE;
    EXPECT_EQ(E_FAIL, m_pPage->Apply());
    EXPECT_EQ(1, m_object.CountOf(PageApply));
    // The dirty state is cleared only after the page object accepts, so the user's changes can be
    // applied again later.
    EXPECT_EQ(S_OK, m_pPage->IsPageDirty());
    EXPECT_EQ(S_OK, m_pPage->Deactivate());
    EXPECT_EQ(S_OK, m_pPage->SetPageSite(nullptr));
}

TEST_F(PropPageTest, TheLastReleaseCallsReleaseObjectWhenNoObjectWasSetAndDropsTheSite)
{
    MakePage();
    ASSERT_EQ(S_OK, m_pPage->SetPageSite(&m_site));
    EXPECT_EQ(1, m_site.m_cRef);
    EXPECT_EQ(1, m_object.m_cRef);  // IPlugInPage only: the double offers no window
    EXPECT_EQ(0u, ReleasePage());
    // The page was never activated, so no callback has to be taken back and ReleaseObject is the
    // single call. It is made although SetObjects was not used.
    EXPECT_EQ(std::vector<int>{PageReleaseObject}, m_object.Calls());
    EXPECT_EQ(0, m_site.m_cRef);
    EXPECT_EQ(0, m_object.m_cRef);
}

TEST_F(PropPageTest, ReferenceCountsArePlainAndTheInterfacesShareThem)
{
    MakePage();
    // MakePage leaves one reference, so this gives 2. The query below makes it 3 and AddRef 4; the
    // three releases then count back down to 1 through both interfaces.
    EXPECT_EQ(2u, m_pPage->AddRef());
    IUnknown* pUnk = nullptr;
    ASSERT_EQ(S_OK, m_pPage->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnk)));
    EXPECT_EQ(4u, pUnk->AddRef());
    EXPECT_EQ(3u, pUnk->Release());
    EXPECT_EQ(2u, pUnk->Release());
    EXPECT_EQ(1u, m_pPage->Release());

    // A non-null marker, so that the null found after the failed query must have been written by
    // QueryInterface.
    void* pOut = reinterpret_cast<void*>(static_cast<uintptr_t>(0xdeadbeef));
    EXPECT_EQ(E_NOINTERFACE, m_pPage->QueryInterface(IID_INobody, &pOut));
    EXPECT_EQ(nullptr, pOut);
    EXPECT_EQ(E_POINTER, m_pPage->QueryInterface(IID_IPropertyPage, nullptr));
    // The page was built without an outer object, so the non-delegating methods work on the same
    // count: 1 to 2 and back, leaving the last reference for TearDown.
    EXPECT_EQ(2u, m_pWrapper->NonDelegatingAddRef());
    EXPECT_EQ(1u, m_pWrapper->NonDelegatingRelease());
}
