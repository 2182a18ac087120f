// The platform's property frame (OleCreatePropertyFrame) around a filter in a graph: it
// creates the pages by class identifier through COM; a timer on the frame's own thread
// plays the user and presses OK, and a watchdog ends a frame that never closes.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <olectl.h>
#include <prsht.h>
#include <dshow.h>
#include <medparam.h>

#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "ComScope.h"
#include "GainControl.h"
#include "GainPageIds.h"
#include "ParameterGain.h"
#include "ParameterPage.h"
#include "RecordingPage.h"
#include "RegisteredPlugIn.h"

namespace
{
// ShowFrame blocks inside OleCreatePropertyFrame, so all that the tests do to the open frame runs
// from FrameTimer, dispatched by the frame's own message loop on the same thread. g_pRun leads the
// timer to the current SFrameRun, which carries the action in and the observations out. One test
// shows a recording page and checks the order of its logged calls; the other moves the gain slider
// inside the frame and reads the filter's gain afterwards.
const UINT kTickMilliseconds = 100;
const int kTicksBeforeCancel = 50;
const DWORD kWatchdogMilliseconds = 60000;

// One showing of the frame: what the user does once it is up, and what was seen.
struct SFrameRun
{
    std::function<void(HWND hwndFrame)> m_act;
    HWND m_hwndFrame = nullptr;
    int m_nTicks = 0;
    bool m_bActed = false;
    bool m_bCancelled = false;
};
// A timer procedure has no parameter for user data, so the run travels through this pointer. It is
// set just for the length of ShowFrame, which therefore cannot be nested or run on two threads at
// once.
SFrameRun* g_pRun = nullptr;

// Takes the first visible standard dialog of the thread; FALSE ends the enumeration there. A class
// name longer than the buffer is cut to 15 characters and so cannot match by accident.
BOOL CALLBACK FindFrame(HWND hwnd, LPARAM lParam)
{
    wchar_t szClass[16] = L"";
    GetClassNameW(hwnd, szClass, 16);
    if (std::wcscmp(szClass, L"#32770") != 0 || !IsWindowVisible(hwnd)) return TRUE;
    *reinterpret_cast<HWND*>(lParam) = hwnd;
    return FALSE;
}

VOID CALLBACK FrameTimer(HWND, UINT, UINT_PTR, DWORD)
{
    SFrameRun& run = *g_pRun;
    ++run.m_nTicks;
    // Until the frame is visible the handle stays null and the search is repeated on the next
    // tick.
    if (!run.m_hwndFrame)
        EnumThreadWindows(GetCurrentThreadId(), FindFrame,
                          reinterpret_cast<LPARAM>(&run.m_hwndFrame));
    if (!run.m_hwndFrame) return;
    if (!run.m_bActed)
    {
        // Set before the action runs, because an action that dispatches messages could let another
        // tick in, which must not act again.
        run.m_bActed = true;
        if (run.m_act) run.m_act(run.m_hwndFrame);
        // Posted, not sent, so that this callback has returned before the sheet handles the button
        // and starts to close.
        PostMessageW(run.m_hwndFrame, PSM_PRESSBUTTON, PSBTN_OK, 0);
    }
    else if (run.m_nTicks > kTicksBeforeCancel && !run.m_bCancelled)
    {
        // If OK was refused, Cancel still ends the modal loop, and the flag tells the test that OK
        // did not do it.
        run.m_bCancelled = true;
        PostMessageW(run.m_hwndFrame, WM_COMMAND, IDCANCEL, 0);
    }
}

DWORD WINAPI Watchdog(void* pv)
{
    // A timeout and a failed wait both fall through to the termination below.
    if (WaitForSingleObject(static_cast<HANDLE>(pv), kWatchdogMilliseconds) == WAIT_OBJECT_0)
        return 0;
    std::fprintf(stderr, "the property frame did not close within %lu ms\n",
                 static_cast<unsigned long>(kWatchdogMilliseconds));
    // TerminateProcess does no C runtime cleanup, so text still buffered would be lost.
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return 0;
}

// Shows the frame for pObject with the pages and returns OleCreatePropertyFrame's answer.
HRESULT ShowFrame(IUnknown* pObject, const CAUUID& pages, SFrameRun* pRun)
{
    g_pRun = pRun;
    HANDLE hClosed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE hWatchdog = CreateThread(nullptr, 0, Watchdog, hClosed, 0, nullptr);
    // Without a window the system chooses the timer's identifier, and KillTimer needs that
    // returned value.
    const UINT_PTR nTimer = SetTimer(nullptr, 0, kTickMilliseconds, FrameTimer);
    HRESULT hr = OleCreatePropertyFrame(nullptr, 0, 0, L"Frame test", 1, &pObject, pages.cElems,
                                        pages.pElems, LOCALE_USER_DEFAULT, 0, nullptr);
    KillTimer(nullptr, nTimer);
    SetEvent(hClosed);
    // The watchdog waits on hClosed, so its thread must have ended before that handle is closed.
    WaitForSingleObject(hWatchdog, INFINITE);
    CloseHandle(hWatchdog);
    CloseHandle(hClosed);
    g_pRun = nullptr;
    return hr;
}

struct SFoundChild
{
    const wchar_t* m_pClass;
    int m_nId;
    HWND m_hwnd;
};

// EnumChildWindows visits nested children too, so a control on a page inside the frame is found
// from the frame's handle. Class and identifier must both match; the class is compared without
// case, as Windows treats class names.
BOOL CALLBACK FindChild(HWND hwnd, LPARAM lParam)
{
    SFoundChild& found = *reinterpret_cast<SFoundChild*>(lParam);
    wchar_t szClass[64] = L"";
    GetClassNameW(hwnd, szClass, 64);
    if (_wcsicmp(szClass, found.m_pClass) != 0 || GetDlgCtrlID(hwnd) != found.m_nId) return TRUE;
    found.m_hwnd = hwnd;
    return FALSE;
}

class PropertyFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(m_com.Result()));
        ASSERT_EQ(S_OK, m_gain.Result());
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, reinterpret_cast<void**>(&m_pGraph)));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_GainExample, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IBaseFilter, reinterpret_cast<void**>(&m_pFilter)));
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pFilter, L"Gain"));
    }
    // The graph lets go of the filter first, so the test's reference should be the last one. A
    // count other than 0 means that the frame, a page or the test kept a reference. This has to
    // happen here, before m_gain's destructor frees the DLL holding the filter's code.
    void TearDown() override
    {
        if (m_pGraph)
        {
            m_pGraph->RemoveFilter(m_pFilter);
            m_pGraph->Release();
        }
        if (m_pFilter)
        {
            EXPECT_EQ(0u, m_pFilter->Release());
        }
    }

    // Declared before m_gain and so destroyed after it.
    CComScope m_com{COINIT_APARTMENTTHREADED};
    CRegisteredPlugIn m_gain{L"ExampleGain.dll",
                             {CLSID_GainExample, CLSID_GainPage, CLSID_GainMeterPage}};
    IGraphBuilder* m_pGraph = nullptr;
    IBaseFilter* m_pFilter = nullptr;
};

// Positions of the lines in the log, -1 for a missing one.
int LineIndex(const std::vector<std::string>& lines, const std::string& line, int iFrom = 0)
{
    for (int i = iFrom; i < static_cast<int>(lines.size()); ++i)
        if (lines[i] == line) return i;
    return -1;
}
}  // namespace

TEST_F(PropertyFrameTest, TheFrameCreatesARegisteredPageThroughComAndDrivesItsWholeLife)
{
    CRegisteredPlugIn recording(L"proppage_recording_plugin.dll", {CLSID_RecordingPage});
    ASSERT_EQ(S_OK, recording.Result());
    auto pfnCalls = reinterpret_cast<PFNRecordedPageCalls>(
        reinterpret_cast<void*>(GetProcAddress(recording.Module(), "RecordedPageCalls")));
    auto pfnClear = reinterpret_cast<PFNClearRecordedPageCalls>(
        reinterpret_cast<void*>(GetProcAddress(recording.Module(), "ClearRecordedPageCalls")));
    ASSERT_NE(nullptr, pfnCalls);
    ASSERT_NE(nullptr, pfnClear);
    pfnClear();

    GUID page = CLSID_RecordingPage;
    const CAUUID pages = {1, &page};
    SFrameRun run;
    EXPECT_EQ(S_OK, ShowFrame(m_pFilter, pages, &run));
    EXPECT_NE(nullptr, run.m_hwndFrame);
    EXPECT_FALSE(run.m_bCancelled) << "OK did not close the frame";

    const std::string log = pfnCalls();
    std::printf("What the platform's frame did with the page:\n%s", log.c_str());
    RecordProperty("FrameCalls", log);
    std::vector<std::string> lines;
    // Relies on each entry ending in a newline: "A\nB\n" gives "A" and "B", with no empty entry at
    // the end.
    for (size_t i = 0, j; i < log.size(); i = j + 1)
    {
        j = log.find('\n', i);
        lines.push_back(log.substr(i, j - i));
    }
    // The life a page can rely on, in this order, whatever else the frame does between.
    const char* const kLife[] = {
        "factory CreateInstance",
        "SetObject",
        "OnObjectSet",
        "DialogProc WM_INITDIALOG",
        "SetStatusAdvise callback",
        "OnActivate",
        "OnDeactivate",
        "SetStatusAdvise null",
        "ReleaseObject",
        "page object destroyed",
    };
    int iLast = -1;
    for (const char* pStep : kLife)
    {
        // Each search begins after the last step found, so a repeated call cannot satisfy an
        // earlier position. A missing step leaves iLast alone, and the later steps are still
        // checked.
        const int i = LineIndex(lines, pStep, iLast + 1);
        EXPECT_GT(i, iLast) << pStep << " missing or out of order";
        if (i > iLast) iLast = i;
    }
    // The sum is -1 just when both lines are missing: -1 - 1 + 1. With one of them at index 6 it
    // is 6 - 1 + 1 = 6.
    EXPECT_NE(-1, LineIndex(lines, "OnShow 1") + LineIndex(lines, "OnShow 5") + 1)
        << "the page was never shown";
    EXPECT_EQ(lines.back(), "page object destroyed") << "a call came after the last release";
}

TEST_F(PropertyFrameTest, TheGainPagesOpenInTheFrameAndTheSliderThereChangesTheFilter)
{
    ISpecifyPropertyPages* pSpecify = nullptr;
    ASSERT_EQ(S_OK, m_pFilter->QueryInterface(IID_ISpecifyPropertyPages,
                                              reinterpret_cast<void**>(&pSpecify)));
    CAUUID pages = {};
    ASSERT_EQ(S_OK, pSpecify->GetPages(&pages));
    pSpecify->Release();
    ASSERT_EQ(2u, pages.cElems);

    bool bSliderFound = false;
    SFrameRun run;
    run.m_act = [&](HWND hwndFrame)
    {
        SFoundChild slider = {TRACKBAR_CLASSW, IDC_GAIN_SLIDER, nullptr};
        EnumChildWindows(hwndFrame, FindChild, reinterpret_cast<LPARAM>(&slider));
        bSliderFound = slider.m_hwnd != nullptr;
        if (!bSliderFound) return;
        SendMessageW(slider.m_hwnd, TBM_SETPOS, TRUE, -36);  // half-dB steps: -18 dB
        // A trackbar does not notify its parent of a position set by TBM_SETPOS, so the test sends
        // the message that the end of a user's drag would cause.
        SendMessageW(GetParent(slider.m_hwnd), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0),
                     reinterpret_cast<LPARAM>(slider.m_hwnd));
    };
    EXPECT_EQ(S_OK, ShowFrame(m_pFilter, pages, &run));
    // GetPages allocates the array for the caller to free, and the frame reads it until ShowFrame
    // returns.
    CoTaskMemFree(pages.pElems);
    EXPECT_TRUE(bSliderFound);
    EXPECT_FALSE(run.m_bCancelled);

    IGainControl* pGain = nullptr;
    ASSERT_EQ(S_OK, m_pFilter->QueryInterface(IID_IGainControl, reinterpret_cast<void**>(&pGain)));
    double dGainDb = 0.0;
    EXPECT_EQ(S_OK, pGain->GetGainDb(&dGainDb));
    EXPECT_EQ(-18.0, dGainDb);
    pGain->Release();
}

// A plug-in with parameters and no page: the filter names the library's page, the frame
// creates it through COM from the plug-in's registration, and the gain slider moved
// there changes the parameter the filter holds.
TEST_F(PropertyFrameTest, TheGenericPageInTheFrameDrivesAParameterAndTheFilterFollows)
{
    CRegisteredPlugIn plugIn(L"proppage_parameter_plugin.dll",
                             {kClsidParameterGain, CLSID_DspParameterPage});
    ASSERT_EQ(S_OK, plugIn.Result());
    IBaseFilter* pFilter = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(kClsidParameterGain, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)));
    ISpecifyPropertyPages* pSpecify = nullptr;
    ASSERT_EQ(S_OK, pFilter->QueryInterface(IID_ISpecifyPropertyPages,
                                            reinterpret_cast<void**>(&pSpecify)));
    CAUUID pages = {};
    ASSERT_EQ(S_OK, pSpecify->GetPages(&pages));
    pSpecify->Release();
    ASSERT_EQ(1u, pages.cElems);
    EXPECT_TRUE(pages.pElems[0] == CLSID_DspParameterPage);

    bool bSliderFound = false;
    SFrameRun run;
    run.m_act = [&](HWND hwndFrame)
    {
        SFoundChild slider = {TRACKBAR_CLASSW, CParameterPage::ControlId(ParamGain), nullptr};
        EnumChildWindows(hwndFrame, FindChild, reinterpret_cast<LPARAM>(&slider));
        bSliderFound = slider.m_hwnd != nullptr;
        if (!bSliderFound) return;
        SendMessageW(slider.m_hwnd, TBM_SETPOS, TRUE, 250);  // -60 + 72 * 0.25
        SendMessageW(GetParent(slider.m_hwnd), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0),
                     reinterpret_cast<LPARAM>(slider.m_hwnd));
    };
    EXPECT_EQ(S_OK, ShowFrame(pFilter, pages, &run));
    CoTaskMemFree(pages.pElems);
    EXPECT_TRUE(bSliderFound);
    EXPECT_FALSE(run.m_bCancelled);

    IMediaParams* pParams = nullptr;
    ASSERT_EQ(S_OK, pFilter->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&pParams)));
    MP_DATA value = 0;
    EXPECT_EQ(S_OK, pParams->GetParam(ParamGain, &value));
    EXPECT_EQ(-42.0f, value);
    pParams->Release();
    EXPECT_EQ(0u, pFilter->Release());
}
