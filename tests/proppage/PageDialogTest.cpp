// The template dialog's procedure against page objects that use the dialog as their own:
// answers passed through or left unhandled.
#include "PropPageFixture.h"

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
