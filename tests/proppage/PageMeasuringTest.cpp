// Template dialogs over many cycles: the dialog made to measure a page, and the one made
// to show it, give their font and their memory back when they go, as a plain dialog of
// the same template does.
#include "PropPageFixture.h"

#include <functional>
#include <vector>

namespace
{
const int kCycles = 200;

// The font of every dialog that answers WM_INITDIALOG on this thread while a
// CDialogFontRecorder lives (one at a time), as its first control got it from the dialog
// manager: a dialog whose procedure answers WM_GETFONT itself shows none of its own.
class CDialogFontRecorder
{
public:
    explicit CDialogFontRecorder(size_t cReserve)
    {
        m_fonts.reserve(cReserve);
        s_pFonts = &m_fonts;
        m_hHook = SetWindowsHookExW(WH_CALLWNDPROCRET, Record, nullptr, GetCurrentThreadId());
    }
    ~CDialogFontRecorder()
    {
        if (m_hHook) UnhookWindowsHookEx(m_hHook);
        s_pFonts = nullptr;
    }
    CDialogFontRecorder(const CDialogFontRecorder&) = delete;
    CDialogFontRecorder& operator=(const CDialogFontRecorder&) = delete;

    bool Hooked() const { return m_hHook != nullptr; }
    const std::vector<HFONT>& Fonts() const { return m_fonts; }

private:
    static LRESULT CALLBACK Record(int nCode, WPARAM wParam, LPARAM lParam)
    {
        const CWPRETSTRUCT* pMsg = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (nCode == HC_ACTION && pMsg->message == WM_INITDIALOG && s_pFonts)
            s_pFonts->push_back(reinterpret_cast<HFONT>(
                SendMessageW(GetWindow(pMsg->hwnd, GW_CHILD), WM_GETFONT, 0, 0)));
        return CallNextHookEx(nullptr, nCode, wParam, lParam);
    }

    static std::vector<HFONT>* s_pFonts;
    HHOOK m_hHook = nullptr;
    std::vector<HFONT> m_fonts;
};

std::vector<HFONT>* CDialogFontRecorder::s_pFonts = nullptr;

// Bytes in use in every heap of the process.
SIZE_T BusyHeapBytes()
{
    HANDLE heaps[256];
    const DWORD cHeaps = GetProcessHeaps(256, heaps);
    SIZE_T cbBusy = 0;
    for (DWORD i = 0; i < cHeaps && i < 256; ++i)
    {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) cbBusy += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return cbBusy;
}

INT_PTR CALLBACK PlainDialogProc(HWND, UINT uMsg, WPARAM, LPARAM)
{
    return uMsg == WM_INITDIALOG ? TRUE : FALSE;
}

// One cycle of a plain dialog of the same template, with a title as GetPageInfo allocates
// one: the control the page's cycles are held to.
void PlainDialogCycle()
{
    const HWND hwnd =
        CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PAGE_300X200),
                           GetDesktopWindow(), PlainDialogProc, 0);
    RECT rc = {};
    GetClientRect(hwnd, &rc);
    DestroyWindow(hwnd);
    CoTaskMemFree(CoTaskMemAlloc(20));
}

// What kCycles cycles leave behind: the fonts that outlived their cycle's dialog, and the
// heap bytes still in use.
struct SCycleCost
{
    int m_cFonts = 0;
    int m_cFontsAlive = 0;
    LONGLONG m_cbHeapGrowth = 0;
};

SCycleCost RunCycles(const std::function<void()>& cycle)
{
    SCycleCost cost;
    // Warm-up: what the first dialogs of a kind keep for good, and the capacity the
    // doubles' records reach in one cycle, are no leak.
    for (int i = 0; i < 10; ++i) cycle();
    CDialogFontRecorder recorder(kCycles);
    EXPECT_TRUE(recorder.Hooked());
    const SIZE_T cbBefore = BusyHeapBytes();
    for (int i = 0; i < kCycles; ++i)
    {
        const size_t cFonts = recorder.Fonts().size();
        cycle();
        for (size_t j = cFonts; j < recorder.Fonts().size(); ++j)
        {
            const HFONT hFont = recorder.Fonts()[j];
            cost.m_cFonts += hFont != nullptr;
            cost.m_cFontsAlive += hFont && GetObjectType(hFont) != 0;
        }
    }
    cost.m_cbHeapGrowth = static_cast<LONGLONG>(BusyHeapBytes()) - static_cast<LONGLONG>(cbBefore);
    return cost;
}
}  // namespace

TEST_F(PropPageTest, TemplateDialogsMadeAndDestroyedManyTimesLeaveNoFontAndNoMemoryBehind)
{
    MakePage();
    // Each cycle starts with the doubles' records emptied: their capacity stays.
    const auto clearRecords = [&]
    {
        m_object.ClearCalls();
        m_object.m_messages.clear();
        m_object.m_advises.clear();
        m_object.m_showCommands.clear();
        m_factory.m_calls.clear();
    };
    struct SCycleCase
    {
        const char* m_pLabel;
        std::function<void()> m_cycle;
    };
    const SCycleCase kCases[] = {
        {"Measuring",
         [&]
         {
             clearRecords();
             PROPPAGEINFO info = {};
             EXPECT_EQ(S_OK, m_pPage->GetPageInfo(&info));
             CoTaskMemFree(info.pszTitle);
         }},
        {"ActivatingAndDeactivating",
         [&]
         {
             clearRecords();
             EXPECT_EQ(S_OK, Activate());
             EXPECT_EQ(S_OK, m_pPage->Deactivate());
         }},
    };
    const SCycleCost control = RunCycles(PlainDialogCycle);
    ASSERT_EQ(kCycles, control.m_cFonts) << "every plain dialog shows its font";
    ASSERT_EQ(0, control.m_cFontsAlive);
    for (const SCycleCase& c : kCases)
    {
        const SCycleCost cost = RunCycles(c.m_cycle);
        EXPECT_EQ(kCycles, cost.m_cFonts) << c.m_pLabel;
        EXPECT_EQ(0, cost.m_cFontsAlive) << c.m_pLabel << ": fonts outlived their dialogs";
        // A dialog's own memory, lost once per cycle, is tens of bytes: less than one byte a
        // cycle more than the plain dialogs' growth is none.
        EXPECT_LT(cost.m_cbHeapGrowth, control.m_cbHeapGrowth + kCycles)
            << c.m_pLabel << " (the plain dialogs' growth: " << control.m_cbHeapGrowth << ")";
    }
}
