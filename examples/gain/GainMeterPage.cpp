// The gain example's meter page: its window class, the polling timer and the drawing.
#include "GainMeterPage.h"

#include <cmath>
#include <cstdio>
#include <cwchar>

// The linker's symbol for this module's own base address, its module handle.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace
{
const wchar_t kWindowClass[] = L"DShowProxyExampleGainMeter";
const UINT_PTR kTimerId = 1;
// Nominally 20 polls a second; each one also repaints the meter.
const UINT kPollMilliseconds = 50;
// Left end of the bar and of its scale; the right end is 0 dBFS.
const double kFloorDb = -60.0;
const float kHoldFall = 0.85f;  // the held peak falls by this factor per poll

HINSTANCE ModuleInstance()
{
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

// The meter's window class, registered on first use and unregistered when the DLL
// unloads: the system keeps a DLL's classes after it is gone, with their window
// procedures pointing into the old image.
class CMeterWindowClass
{
public:
    // A copy would hold the same atom and unregister the class a second time.
    CMeterWindowClass(const CMeterWindowClass&) = delete;
    CMeterWindowClass& operator=(const CMeterWindowClass&) = delete;
    CMeterWindowClass() = default;
    ~CMeterWindowClass()
    {
        // Nothing to undo if no page was ever shown or registration failed.
        if (m_atom != 0)
        {
            UnregisterClassW(kWindowClass, ModuleInstance());
        }
    }
    bool Register(WNDPROC pfnWindowProc)
    {
        // Later calls reuse the first registration, including the window procedure given then.
        if (m_atom == 0)
        {
            WNDCLASSW wc = {};
            wc.style = CS_HREDRAW | CS_VREDRAW;
            wc.lpfnWndProc = pfnWindowProc;
            wc.hInstance = ModuleInstance();
            wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
            // Windows expects a system colour index plus one when it stands in for a brush handle.
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            wc.lpszClassName = kWindowClass;
            m_atom = RegisterClassW(&wc);
            // A class left by an earlier load of this DLL names the old image's
            // procedure: replace it.
            if (m_atom == 0 && UnregisterClassW(kWindowClass, ModuleInstance()))
            {
                m_atom = RegisterClassW(&wc);
            }
        }
        return m_atom != 0;
    }

private:
    ATOM m_atom = 0;
};
CMeterWindowClass g_meterWindowClass;

// 0 (the floor or silence) to 1 (full scale) along the meter.
double MeterFraction(float fPeak)
{
    // The negated test catches NaN as well as zero and negative values, none of which has a usable
    // logarithm.
    if (!(fPeak > 0.0f))
    {
        return 0.0;
    }
    // Worked example: a peak of 0.5 is about -6 dB, and (-6 + 60) / 60 gives 0.9 of the bar; 0.001
    // is -60 dB and gives 0. Peaks above 1.0 are clamped to the full bar.
    double dDb = 20.0 * std::log10(static_cast<double>(fPeak));
    double dFraction = (dDb - kFloorDb) / -kFloorDb;
    return dFraction < 0.0 ? 0.0 : (dFraction > 1.0 ? 1.0 : dFraction);
}
}  // namespace

CGainMeterPage::~CGainMeterPage()
{
    ReleaseObject();
}

BOOL STDMETHODCALLTYPE CGainMeterPage::SetObject(IUnknown* pObject)
{
    // The meter interface is required. It is fetched before the old object is let go, so a refused
    // object leaves the page attached to its current one.
    IGainMeter* pMeter = nullptr;
    if (pObject == nullptr ||
        FAILED(pObject->QueryInterface(IID_IGainMeter, reinterpret_cast<void**>(&pMeter))))
    {
        return FALSE;
    }
    ReleaseObject();
    m_pMeter = pMeter;
    // The gain interface is optional: without it the page still works and Paint leaves out the
    // gain setting.
    if (FAILED(pObject->QueryInterface(IID_IGainControl, reinterpret_cast<void**>(&m_pGain))))
    {
        m_pGain = nullptr;
    }
    return TRUE;
}

// Gives back the references SetObject took. The pointers are nulled, so a repeated call, such as
// the destructor's after an explicit release, does nothing.
BOOL STDMETHODCALLTYPE CGainMeterPage::ReleaseObject()
{
    if (m_pMeter != nullptr)
    {
        m_pMeter->Release();
        m_pMeter = nullptr;
    }
    if (m_pGain != nullptr)
    {
        m_pGain->Release();
        m_pGain = nullptr;
    }
    return TRUE;
}

BOOL STDMETHODCALLTYPE CGainMeterPage::OnObjectSet()
{
    // The held peak belonged to the previous object; without this it would fade out on the new
    // object's meter.
    m_fShownPeak = 0.0f;
    return TRUE;
}

HWND STDMETHODCALLTYPE CGainMeterPage::CreatePageWindow(HWND hwndParent)
{
    if (!g_meterWindowClass.Register(WindowProc))
    {
        return nullptr;
    }
    // The page pointer passed as the last argument reaches WindowProc in WM_NCCREATE. The window
    // is created without WS_VISIBLE, so it stays hidden until it is shown.
    m_hwnd = CreateWindowExW(0, kWindowClass, L"", WS_CHILD, 0, 0, kWidth, kHeight, hwndParent,
                             nullptr, ModuleInstance(), this);
    if (m_hwnd != nullptr)
    {
        // With no timer callback given, the ticks arrive as WM_TIMER in WindowProc.
        SetTimer(m_hwnd, kTimerId, kPollMilliseconds, nullptr);
    }
    return m_hwnd;
}

BOOL STDMETHODCALLTYPE CGainMeterPage::DestroyPageWindow()
{
    if (m_hwnd == nullptr)
    {
        return FALSE;
    }
    // The member is cleared first because DestroyWindow sends its messages before it returns; a
    // second call then finds no window and answers FALSE.
    HWND hwnd = m_hwnd;
    m_hwnd = nullptr;
    return DestroyWindow(hwnd);
}

LRESULT CALLBACK CGainMeterPage::WindowProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Ties the window to its page. Messages can arrive before this one, and then the pointer read
    // below is still null, hence the checks in the cases. WM_NCCREATE goes on to DefWindowProcW,
    // whose result lets creation continue.
    if (uMsg == WM_NCCREATE)
    {
        const CREATESTRUCTW* pCreate = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pCreate->lpCreateParams));
    }
    CGainMeterPage* pPage =
        reinterpret_cast<CGainMeterPage*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (uMsg)
    {
        case WM_TIMER:
            if (pPage != nullptr && wParam == kTimerId)
            {
                // Polling belongs to the timer and not to painting: TakePeakLevel starts a new
                // measurement on each call, so an extra repaint would otherwise swallow part of
                // the level.
                pPage->Poll();
                // No background erase is requested, since Paint fills the whole area itself;
                // erasing first would flicker.
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        case WM_PAINT:
        {
            PAINTSTRUCT ps;
            // Called even without a page, because BeginPaint validates the update region;
            // otherwise Windows would keep sending WM_PAINT.
            HDC hdc = BeginPaint(hwnd, &ps);
            if (pPage != nullptr)
            {
                pPage->Paint(hdc);
            }
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_DESTROY:
            KillTimer(hwnd, kTimerId);
            return 0;
        case WM_NCDESTROY:
            // Last message of the window: dropping the pointer cuts its link to the page object.
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd, uMsg, wParam, lParam);
}

void CGainMeterPage::Poll()
{
    float fPeak = 0.0f;
    // A missing or failing meter counts as silence, so the bar falls instead of freezing.
    if (m_pMeter == nullptr || FAILED(m_pMeter->TakePeakLevel(&fPeak)))
    {
        fPeak = 0.0f;
    }
    // A louder peak shows at once, while a quieter one lets the bar sink by a factor of 0.85,
    // about 1.4 dB per poll, or roughly 28 dB a second.
    float fHeld = m_fShownPeak * kHoldFall;
    m_fShownPeak = fPeak > fHeld ? fPeak : fHeld;
}

void CGainMeterPage::Paint(HDC hdc) const
{
    RECT rcClient = {0, 0, kWidth, kHeight};
    FillRect(hdc, &rcClient, GetSysColorBrush(COLOR_BTNFACE));
    // The original font is kept so that it can be selected back before the device context is
    // returned. The stock font and the system colour brush are not ours to delete.
    HGDIOBJ hOldFont = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));

    RECT rcTitle = {12, 8, kWidth - 12, 26};
    DrawTextW(hdc, L"Output peak level", -1, &rcTitle, DT_LEFT | DT_SINGLELINE | DT_VCENTER);

    // The bar: a sunken frame, filled green below -12 dBFS, amber to -3, red above.
    RECT rcBar = {12, 30, kWidth - 12, 58};
    DrawEdge(hdc, &rcBar, EDGE_SUNKEN, BF_RECT);
    // Two pixels on each side leave the sunken edge visible around the fill.
    RECT rcInside = {rcBar.left + 2, rcBar.top + 2, rcBar.right - 2, rcBar.bottom - 2};
    FillRect(hdc, &rcInside, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const int cxInside = rcInside.right - rcInside.left;
    // Adding 0.5 rounds to the nearest pixel.
    const int cxFill = static_cast<int>(MeterFraction(m_fShownPeak) * cxInside + 0.5);
    const struct
    {
        double m_dFromDb;
        COLORREF m_color;
    } kZones[] = {
        {kFloorDb, RGB(40, 200, 60)}, {-12.0, RGB(230, 180, 30)}, {-3.0, RGB(220, 50, 40)}};
    // Zone limits use the same dB mapping as the fill: -12 dB lies at 0.8 of the width and -3 dB
    // at 0.95. If the inside were 200 pixels wide, a -6 dB peak would fill 180: green to 160,
    // amber from 160 to 180, no red.
    for (int z = 0; z < 3; ++z)
    {
        // The last zone has no successor and ends at 0 dB, the right edge.
        double dTo = z + 1 < 3 ? kZones[z + 1].m_dFromDb : 0.0;
        int xFrom = rcInside.left +
                    static_cast<int>((kZones[z].m_dFromDb - kFloorDb) / -kFloorDb * cxInside);
        int xTo = rcInside.left + static_cast<int>((dTo - kFloorDb) / -kFloorDb * cxInside);
        int xEnd = rcInside.left + cxFill;
        // Zones run from left to right, so once the fill ends before one, the later ones are empty
        // too. Silence stops at the first.
        if (xEnd <= xFrom)
        {
            break;
        }
        RECT rcZone = {xFrom, rcInside.top, xEnd < xTo ? xEnd : xTo, rcInside.bottom};
        HBRUSH hBrush = CreateSolidBrush(kZones[z].m_color);
        FillRect(hdc, &rcZone, hBrush);
        // A brush is created per zone on every repaint; keeping them would use up GDI handles
        // within a short time.
        DeleteObject(hBrush);
    }

    // The scale under the bar, every 10 dB.
    for (int nDb = static_cast<int>(kFloorDb); nDb <= 0; nDb += 10)
    {
        // Same mapping as the zones, so the -30 tick sits at half the width. The label box reaches
        // 20 pixels to either side to centre the text on it.
        int x = rcInside.left + static_cast<int>((nDb - kFloorDb) / -kFloorDb * cxInside);
        wchar_t szTick[8];
        std::swprintf(szTick, 8, L"%d", nDb);
        RECT rcTick = {x - 20, rcBar.bottom + 2, x + 20, rcBar.bottom + 18};
        DrawTextW(hdc, szTick, -1, &rcTick, DT_CENTER | DT_SINGLELINE | DT_TOP);
    }

    wchar_t szLine[96];
    // The text uses the unclamped peak, so levels above full scale show as positive dBFS although
    // the bar stops at its end.
    if (m_fShownPeak > 0.0f)
    {
        std::swprintf(szLine, 96, L"Peak %.1f dBFS",
                      20.0 * std::log10(static_cast<double>(m_fShownPeak)));
    }
    else
    {
        std::swprintf(szLine, 96, L"Peak: silence");
    }
    double dGainDb = 0.0;
    // Read afresh on each repaint, so a gain changed elsewhere shows up with the next poll.
    if (m_pGain != nullptr && SUCCEEDED(m_pGain->GetGainDb(&dGainDb)))
    {
        wchar_t szGain[48];
        std::swprintf(szGain, 48, L"     Gain setting %+.1f dB", dGainDb);
        // The peak text is short, about 15 characters even for the largest finite float, so it and
        // the gain part of at most 47 fit in the 96 of szLine.
        std::wcscat(szLine, szGain);
    }
    RECT rcLine = {12, kHeight - 26, kWidth - 12, kHeight - 8};
    DrawTextW(hdc, szLine, -1, &rcLine, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    SelectObject(hdc, hOldFont);
}
