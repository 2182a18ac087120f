// The template dialog's procedure against page objects that use the dialog as their own:
// DWLP_USER written by the page, answers passed through or left unhandled, and the last
// release of the page from inside the page object's DialogProc.
#include "PropPageFixture.h"

#include <vector>

namespace
{
const UINT kReleaseMessage = WM_APP + 9;

struct SUserDataCase
{
    const char* m_pLabel;
    bool m_bOwnPointer;  // the page object's own address, else the value below
    LONG_PTR m_lValue;
};

int CountOf(const std::vector<SDialogMessage>& messages, UINT uMsg)
{
    int c = 0;
    for (const SDialogMessage& m : messages) c += m.m_uMsg == uMsg;
    return c;
}
}  // namespace

TEST_F(PropPageTest, APageObjectThatWritesDwlpUserStillGetsEveryMessageAndItsWindowStillGoes)
{
    const SUserDataCase kCases[] = {
        {"ItsOwnPointer", true, 0},
        {"Zero", false, 0},
        {"ANumber", false, 0x5EED},
    };
    for (const SUserDataCase& c : kCases)
    {
        m_object.m_bWriteUserData = true;
        m_object.m_lUserData = c.m_bOwnPointer ? reinterpret_cast<LONG_PTR>(&m_object) : c.m_lValue;
        m_object.m_messages.clear();
        MakePage();
        ASSERT_EQ(S_OK, m_pPage->SetPageSite(&m_site)) << c.m_pLabel;
        ASSERT_EQ(S_OK, Activate()) << c.m_pLabel;
        const HWND hwnd = PageWindow();
        EXPECT_EQ(reinterpret_cast<LONG_PTR>(m_pWrapper), m_object.m_lUserDataAtInit)
            << c.m_pLabel << ": a page object finds the wrapper there at WM_INITDIALOG";
        EXPECT_EQ(m_object.m_lUserData, GetWindowLongPtrW(hwnd, DWLP_USER))
            << c.m_pLabel << ": the page object's value stays";

        const size_t cBefore = m_object.m_messages.size();
        SendMessageW(hwnd, WM_APP + 7, 0, 0x77);
        ASSERT_EQ(cBefore + 1, m_object.m_messages.size()) << c.m_pLabel;
        EXPECT_EQ(hwnd, m_object.m_messages.back().m_hwnd) << c.m_pLabel;
        EXPECT_EQ(0x77, m_object.m_messages.back().m_lParam) << c.m_pLabel;

        EXPECT_EQ(S_OK, m_pPage->Deactivate()) << c.m_pLabel;
        EXPECT_FALSE(IsWindow(hwnd)) << c.m_pLabel;
        EXPECT_EQ(1, CountOf(m_object.m_messages, WM_NCDESTROY)) << c.m_pLabel;

        // A last release while active destroys the window it finds the page object's value in.
        m_object.m_messages.clear();
        ASSERT_EQ(S_OK, Activate()) << c.m_pLabel;
        const HWND hwndAgain = PageWindow();
        EXPECT_EQ(0u, ReleasePage()) << c.m_pLabel;
        EXPECT_FALSE(IsWindow(hwndAgain)) << c.m_pLabel;
        EXPECT_EQ(1, CountOf(m_object.m_messages, WM_NCDESTROY)) << c.m_pLabel;
        EXPECT_EQ(0, m_site.m_cRef) << c.m_pLabel;
        EXPECT_EQ(0, m_object.m_cRef) << c.m_pLabel;
    }
}

// What the dialog manager gets back: the page object's own answer while a wrapper is
// there, and "not handled" for a window without one, so that its default handling (at
// WM_NCDESTROY, freeing the dialog's font and memory) runs.
TEST_F(PropPageTest, ThePageDialogAnswersWhatThePageObjectAnswersAndLeavesOtherWindowsUnhandled)
{
    m_object.m_onMessage = [](HWND, UINT uMsg, INT_PTR nAnswer) -> INT_PTR
    { return uMsg == WM_APP + 5 ? 0x77 : nAnswer; };
    MakePage();
    ASSERT_EQ(S_OK, Activate());
    const HWND hwnd = PageWindow();
    const HWND hwndPlain =
        CreateWindowExW(0, L"STATIC", L"plain", WS_CHILD, 0, 0, 10, 10, m_hwndParent, nullptr,
                        GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, hwndPlain);
    struct SAnswerCase
    {
        const char* m_pLabel;
        HWND m_hwnd;
        UINT m_uMsg;
        INT_PTR m_nExpected;
        int m_cReachingThePage;
    };
    const SAnswerCase kCases[] = {
        {"HandledByThePage", hwnd, WM_APP + 5, 0x77, 1},
        {"NotHandledByThePage", hwnd, WM_APP + 6, FALSE, 1},
        {"ACommandThePageLeaves", hwnd, WM_COMMAND, FALSE, 1},
        {"AWindowWithoutAWrapper", hwndPlain, WM_APP + 5, FALSE, 0},
        {"FontOfAWindowWithoutAWrapper", hwndPlain, WM_SETFONT, FALSE, 0},
        {"DestructionOfAWindowWithoutAWrapper", hwndPlain, WM_NCDESTROY, FALSE, 0},
    };
    for (const SAnswerCase& c : kCases)
    {
        const size_t cBefore = m_object.m_messages.size();
        EXPECT_EQ(c.m_nExpected, CPropPage::PageDialogProc(c.m_hwnd, c.m_uMsg, 0, 0)) << c.m_pLabel;
        EXPECT_EQ(cBefore + c.m_cReachingThePage, m_object.m_messages.size()) << c.m_pLabel;
    }
    // The measuring dialog's WM_INITDIALOG has no wrapper and lets the system set the focus.
    EXPECT_EQ(TRUE, CPropPage::PageDialogProc(hwndPlain, WM_INITDIALOG, 0, 0));
    EXPECT_EQ(S_OK, m_pPage->Deactivate());
    DestroyWindow(hwndPlain);
}

// The host's last reference dropped by the page object while it handles a message: a
// command of its own, or the destruction of its dialog by the frame.
TEST_F(PropPageTest, TheLastReleaseFromInsideTheDialogProcKeepsThePageObjectUntilTheCallReturns)
{
    struct SReleaseCase
    {
        const char* m_pLabel;
        UINT m_uReleaseOn;
    };
    const SReleaseCase kCases[] = {
        {"OnACommandOfItsOwn", kReleaseMessage},
        {"OnItsDialogsDestruction", WM_NCDESTROY},
    };
    for (const SReleaseCase& c : kCases)
    {
        m_object.m_messages.clear();
        MakePage();
        ASSERT_EQ(S_OK, m_pPage->SetPageSite(&m_site)) << c.m_pLabel;
        ASSERT_EQ(S_OK, Activate()) << c.m_pLabel;
        const HWND hwnd = PageWindow();
        ULONG cReleased = 99;
        LONG cRefInCall = -1;
        std::vector<int> callsInCall;
        m_object.m_onMessage = [&](HWND, UINT uMsg, INT_PTR nAnswer) -> INT_PTR
        {
            if (uMsg != c.m_uReleaseOn || !m_pPage) return nAnswer;
            m_object.ClearCalls();
            cReleased = ReleasePage();
            cRefInCall = m_object.m_cRef;
            callsInCall = m_object.Calls();
            return FALSE;
        };
        if (c.m_uReleaseOn == WM_NCDESTROY)
            DestroyWindow(hwnd);
        else
            SendMessageW(hwnd, c.m_uReleaseOn, 0, 0);
        m_object.m_onMessage = nullptr;
        EXPECT_EQ(0u, cReleased) << c.m_pLabel;
        EXPECT_GE(cRefInCall, 1) << c.m_pLabel
                                 << ": the page object was released while its DialogProc ran";
        EXPECT_EQ((std::vector<int>{PageSetStatusAdvise, PageReleaseObject}), callsInCall)
            << c.m_pLabel;
        EXPECT_EQ(0, m_object.m_cRef) << c.m_pLabel;
        EXPECT_FALSE(IsWindow(hwnd)) << c.m_pLabel;
        EXPECT_EQ(1, CountOf(m_object.m_messages, WM_DESTROY)) << c.m_pLabel;
        EXPECT_EQ(1, CountOf(m_object.m_messages, WM_NCDESTROY)) << c.m_pLabel;
        EXPECT_EQ(0, m_site.m_cRef) << c.m_pLabel;
    }
}
