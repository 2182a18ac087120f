// Showing a filter's pages in the platform's property frame: the DLL's page classes
// registered with COM for this process, and the timer that plays the user when asked.
#include "PageFrame.h"

#include <olectl.h>
#include <prsht.h>

#include <cwchar>
#include <vector>

#include "ComPtr.h"
#include "Console.h"
#include "WindowShot.h"

namespace
{
// Shows a modal property frame and, when options ask for it, works it from a thread timer.
// ShowPageFrame registers the page classes, points g_pDriver at a driver on its stack, starts the
// timer and blocks in OleCreatePropertyFrame. Meanwhile FrameTimer finds the frame's window,
// selects a page, takes the picture and presses OK. The outcome of the picture travels back in the
// driver and becomes the exit code after the frame has closed.
const UINT kTickMilliseconds = 100;
// The frame is captured this long after it first shows, once everything has painted.
const DWORD kSettleMilliseconds = 800;

typedef HRESULT(STDAPICALLTYPE* PFNDllGetClassObject)(REFCLSID, REFIID, void**);

// The page classes the DLL serves, registered with COM for this process (the frame
// creates pages through CoCreateInstance) and revoked on destruction.
class CPageClassRegistrations
{
public:
    CPageClassRegistrations() = default;
    CPageClassRegistrations(const CPageClassRegistrations&) = delete;
    CPageClassRegistrations& operator=(const CPageClassRegistrations&) = delete;
    ~CPageClassRegistrations()
    {
        for (DWORD dwCookie : m_cookies)
        {
            CoRevokeClassObject(dwCookie);
        }
    }

    // Classes the DLL does not serve are left to COM's registry.
    void Register(HMODULE hModule, const CAUUID& pages)
    {
        // Without this export the pointer is null and the loop below does not run.
        PFNDllGetClassObject pfnGetClassObject = reinterpret_cast<PFNDllGetClassObject>(
            reinterpret_cast<void*>(GetProcAddress(hModule, "DllGetClassObject")));
        for (ULONG i = 0; pfnGetClassObject != nullptr && i < pages.cElems; ++i)
        {
            TComPtr<IUnknown> pClassObject;
            if (FAILED(
                    pfnGetClassObject(pages.pElems[i], IID_IClassFactory, pClassObject.OutVoid())))
            {
                continue;
            }
            // COM takes its own reference to the class object, so the local one may go at the end
            // of each pass. Multiple use lets one registration serve repeated creations; only
            // successful cookies are kept for revoking.
            DWORD dwCookie = 0;
            if (SUCCEEDED(CoRegisterClassObject(pages.pElems[i], pClassObject.Get(),
                                                CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                                &dwCookie)))
            {
                m_cookies.push_back(dwCookie);
            }
        }
    }

private:
    std::vector<DWORD> m_cookies;
};

// What the timer does for one showing of the frame. The timer runs on the frame's own
// thread, inside the frame's message loop.
struct SFrameDriver
{
    const SFrameOptions* m_pOptions = nullptr;
    DWORD m_dwStart = 0;
    DWORD m_dwShownAt = 0;
    HWND m_hwndFrame = nullptr;
    bool m_bClosing = false;
    HRESULT m_hrShot = S_FALSE;  // S_FALSE: no picture taken
};
// A timer callback without a window has no parameter for user data, so the driver is reached
// through this pointer. It is set only during ShowPageFrame, which allows one frame at a time.
SFrameDriver* g_pDriver = nullptr;

// Accepts the first visible window of the standard dialog class, which property sheets use.
// Returning FALSE ends the enumeration; a hidden frame is left for a later tick.
BOOL CALLBACK FindFrame(HWND hwnd, LPARAM lParam)
{
    wchar_t szClass[16] = L"";
    GetClassNameW(hwnd, szClass, 16);
    if (std::wcscmp(szClass, L"#32770") != 0 || !IsWindowVisible(hwnd))
    {
        return TRUE;
    }
    *reinterpret_cast<HWND*>(lParam) = hwnd;
    return FALSE;
}

VOID CALLBACK FrameTimer(HWND, UINT, UINT_PTR, DWORD)
{
    SFrameDriver& driver = *g_pDriver;
    const DWORD dwNow = GetTickCount();
    if (driver.m_hwndFrame == nullptr)
    {
        EnumThreadWindows(GetCurrentThreadId(), FindFrame,
                          reinterpret_cast<LPARAM>(&driver.m_hwndFrame));
        // Rewritten on each tick until the window is found, so it ends as the time of the tick
        // that first saw the frame.
        driver.m_dwShownAt = dwNow;
        if (driver.m_hwndFrame != nullptr && driver.m_pOptions->m_nStartPage != 0)
        {
            SendMessageW(driver.m_hwndFrame, PSM_SETCURSEL, driver.m_pOptions->m_nStartPage, 0);
        }
    }
    if (driver.m_hwndFrame == nullptr || driver.m_bClosing)
    {
        return;
    }
    const SFrameOptions& options = *driver.m_pOptions;
    // Counted from before the frame was created, whereas the settling time counts from its first
    // sighting. Unsigned subtraction keeps both right when the tick count wraps. A limit of 500 ms
    // therefore closes the frame before the 800 ms a screenshot needs, and m_hrShot stays S_FALSE.
    bool bClose =
        options.m_dwCloseAfterMs != 0 && dwNow - driver.m_dwStart >= options.m_dwCloseAfterMs;
    if (!options.m_screenshotPath.empty() && dwNow - driver.m_dwShownAt >= kSettleMilliseconds)
    {
        driver.m_hrShot = SaveWindowPng(driver.m_hwndFrame, options.m_screenshotPath.c_str());
        bClose = true;
    }
    if (bClose)
    {
        // Later ticks then do nothing, so OK is pressed once. The message is posted so that this
        // callback returns before the sheet handles it.
        driver.m_bClosing = true;
        PostMessageW(driver.m_hwndFrame, PSM_PRESSBUTTON, PSBTN_OK, 0);
    }
}
}  // namespace

EExitCode ShowPageFrame(HMODULE hModule, IUnknown* pObject, const wchar_t* pCaption,
                        const CAUUID& pages, const SFrameOptions& options)
{
    // Lives until the function returns, so the classes stay registered while the frame creates and
    // uses its pages.
    CPageClassRegistrations registrations;
    registrations.Register(hModule, pages);

    SFrameDriver driver;
    driver.m_pOptions = &options;
    driver.m_dwStart = GetTickCount();
    const bool bTimed = !options.m_screenshotPath.empty() || options.m_dwCloseAfterMs != 0 ||
                        options.m_nStartPage != 0;
    g_pDriver = &driver;
    // With no window, SetTimer picks the identifier itself, and KillTimer needs that returned
    // value. The frame's message loop dispatches the ticks.
    const UINT_PTR nTimer = bTimed ? SetTimer(nullptr, 0, kTickMilliseconds, FrameTimer) : 0;
    if (bTimed && nTimer == 0)
    {
        g_pDriver = nullptr;
        return Fail(kExitFailure, L"the frame's timer cannot be set: %ls",
                    DescribeError(HRESULT_FROM_WIN32(GetLastError())));
    }
    IUnknown* pObjects[1] = {pObject};
    HRESULT hr = OleCreatePropertyFrame(nullptr, 0, 0, pCaption, 1, pObjects, pages.cElems,
                                        pages.pElems, GetUserDefaultLCID(), 0, nullptr);
    if (nTimer != 0)
    {
        KillTimer(nullptr, nTimer);
    }
    g_pDriver = nullptr;
    if (FAILED(hr))
    {
        return Fail(kExitFailure, L"the property frame cannot be shown: %ls", DescribeError(hr));
    }
    if (options.m_screenshotPath.empty())
    {
        return kExitOk;
    }
    // S_FALSE counts as success for FAILED, so it has to be tested separately: the user or the
    // time limit closed the frame first.
    if (driver.m_hrShot == S_FALSE)
    {
        return Fail(kExitOutputError, L"--screenshot: the frame closed before it was captured");
    }
    if (driver.m_hrShot == HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED))
    {
        return Fail(kExitOutputError,
                    L"--screenshot: the display gives no pixels (Wine's null graphics driver?); "
                    L"run on a real or virtual display, as scripts/screenshot.sh does");
    }
    if (FAILED(driver.m_hrShot))
    {
        return Fail(kExitOutputError, L"--screenshot: '%ls' cannot be written: %ls",
                    options.m_screenshotPath.c_str(), DescribeError(driver.m_hrShot));
    }
    return kExitOk;
}
