// CParameterPage: the rows of controls, their values, and the changes they apply.
#include "ParameterPage.h"

#include <commctrl.h>

#include <cmath>
#include <cwchar>

namespace
{
// Shows an object's parameters as a child window with one row of controls per parameter, and
// writes the user's changes back. SetObject comes first: it takes the parameter interfaces and
// caches each row's description, which CreatePageWindow turns into controls. A user action reaches
// WindowProc, which works out the row from the control id; ControlChanged then converts the
// control's state to a value and sets it, and ShowValue reads the value back into the control.
// SliderValue and SliderPos are inverse mappings between trackbar positions and values, so a
// change to one needs the matching change in the other.
const wchar_t kWindowClass[] = L"DspParameterPage";
const int kMargin = 8;
const int kRowHeight = 28;
const int kLabelWidth = 110;
const int kControlWidth = 200;
const int kValueWidth = 90;
// 8 + 110 + 200 + 90 + 16 = 424 pixels. The value text starts 4 pixels after its control, at 322,
// and ends at 412, inside the right margin.
const int kWidth = kMargin + kLabelWidth + kControlWidth + kValueWidth + 2 * kMargin;

// Finds the module by an address inside it, so code built into a DLL gets the DLL's handle and not
// the host executable's. The reference count is left unchanged, so the handle must not be freed.
HINSTANCE OwnModule()
{
    HMODULE hModule = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&kWindowClass), &hModule);
    return hModule;
}

// The page window class, registered once per module and process.
bool RegisterPageClass(WNDPROC pfnProc)
{
    static ATOM s_atom = 0;
    if (s_atom) return true;
    // Loads the trackbar class; without it the sliders in CreateRow could not be created.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = pfnProc;
    wc.hInstance = OwnModule();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kWindowClass;
    s_atom = RegisterClassW(&wc);
    // A class already registered under this name counts as success. The 1 is only a nonzero
    // marker: windows are created by class name, never by this atom. After any other failure
    // s_atom stays 0 and the next call tries again.
    if (!s_atom && GetLastError() == ERROR_CLASS_ALREADY_EXISTS) s_atom = 1;
    return s_atom != 0;
}
}  // namespace

// The reference count starts at 0, so the creator must take a reference before anything calls
// Release.
CParameterPage::CParameterPage()
    : m_cRef(0),
      m_pParams(nullptr),
      m_pInfo(nullptr),
      m_cRows(0),
      m_Info(),
      m_abLogarithmic(),
      m_hwnd(nullptr)
{
}

CParameterPage::~CParameterPage()
{
    // The window goes first, while the object its messages would reach is still whole.
    DestroyPageWindow();
    ReleaseInterfaces();
}

HRESULT STDMETHODCALLTYPE CParameterPage::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPlugInPage || riid == IID_IPlugInPageWindow)
    {
        *ppv = static_cast<IPlugInPageWindow*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CParameterPage::AddRef()
{
    return static_cast<ULONG>(++m_cRef);
}

ULONG STDMETHODCALLTYPE CParameterPage::Release()
{
    // The count is kept in a local because the member no longer exists after delete.
    const LONG cRef = --m_cRef;
    if (cRef == 0) delete this;
    return static_cast<ULONG>(cRef);
}

// Copes with either pointer being null, so SetObject can use it to undo a half-finished attach.
// Zeroing the row count makes the loops over rows do nothing until another object is set.
void CParameterPage::ReleaseInterfaces()
{
    if (m_pParams) m_pParams->Release();
    if (m_pInfo) m_pInfo->Release();
    m_pParams = nullptr;
    m_pInfo = nullptr;
    m_cRows = 0;
}

// Drops the previous object first, so a null or unsuitable pObject leaves the page with no object
// and returns FALSE. Both media parameter interfaces are required; IPlugInParameters is optional
// and only decides which sliders are logarithmic.
BOOL STDMETHODCALLTYPE CParameterPage::SetObject(IUnknown* pObject)
{
    ReleaseInterfaces();
    if (!pObject) return FALSE;
    if (FAILED(pObject->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&m_pParams))) ||
        FAILED(pObject->QueryInterface(IID_IMediaParamInfo, reinterpret_cast<void**>(&m_pInfo))))
    {
        ReleaseInterfaces();
        return FALSE;
    }
    DWORD cParams = 0;
    m_pInfo->GetParamCount(&cParams);
    // Parameters beyond kMaxRows get no row, which keeps every index within the per-row arrays.
    m_cRows = cParams < static_cast<DWORD>(kMaxRows) ? cParams : kMaxRows;
    // The logarithmic flag is the declaration's own: asked of the plug-in's interface,
    // which the filter passes on.
    IPlugInParameters* pParameters = nullptr;
    if (FAILED(
            pObject->QueryInterface(IID_IPlugInParameters, reinterpret_cast<void**>(&pParameters))))
        pParameters = nullptr;
    for (DWORD i = 0; i < m_cRows; ++i)
    {
        m_Info[i] = MP_PARAMINFO();
        m_pInfo->GetParamInfo(i, &m_Info[i]);
        PlugInParameterInfo declared = {};
        // A logarithmic scale needs a minimum above zero, since SliderValue and SliderPos divide
        // by it and take a logarithm of the ratio. Otherwise the row falls back to a linear scale.
        m_abLogarithmic[i] = pParameters &&
                             pParameters->GetParameterInfo(static_cast<LONG>(i), &declared) &&
                             (declared.lFlags & PPF_LOGARITHMIC) && m_Info[i].mpdMinValue > 0.0f;
    }
    if (pParameters) pParameters->Release();
    return TRUE;
}

BOOL STDMETHODCALLTYPE CParameterPage::ReleaseObject()
{
    ReleaseInterfaces();
    return TRUE;
}

BOOL STDMETHODCALLTYPE CParameterPage::OnShow(UINT nCmdShow)
{
    // Values can change while the page is hidden, so they are read again each time it is shown.
    if (nCmdShow != SW_HIDE && m_hwnd)
        for (DWORD i = 0; i < m_cRows; ++i) ShowValue(static_cast<int>(i));
    return TRUE;
}

// Needs a successful SetObject first and returns null without one. An existing window is replaced.
// The height follows the rows: three give 2 * 8 + 3 * 28 = 100 pixels. The window is created
// without WS_VISIBLE, so the caller has to show it.
HWND STDMETHODCALLTYPE CParameterPage::CreatePageWindow(HWND hwndParent)
{
    if (!m_pParams || !RegisterPageClass(WindowProc)) return nullptr;
    if (m_hwnd) DestroyPageWindow();
    const int nHeight = 2 * kMargin + static_cast<int>(m_cRows) * kRowHeight;
    m_hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, L"", WS_CHILD | WS_CLIPCHILDREN, 0,
                             0, kWidth, nHeight, hwndParent, nullptr, OwnModule(), this);
    if (!m_hwnd) return nullptr;
    for (DWORD i = 0; i < m_cRows; ++i)
    {
        CreateRow(static_cast<int>(i));
        ShowValue(static_cast<int>(i));
    }
    return m_hwnd;
}

BOOL STDMETHODCALLTYPE CParameterPage::DestroyPageWindow()
{
    if (!m_hwnd) return TRUE;
    const HWND hwnd = m_hwnd;
    // Both links between page and window are cut before DestroyWindow, so messages sent during
    // destruction find no page and get default handling.
    m_hwnd = nullptr;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
    return TRUE;
}

void CParameterPage::CreateRow(int nRow)
{
    const MP_PARAMINFO& info = m_Info[nRow];
    const HINSTANCE hInstance = OwnModule();
    const int y = kMargin + nRow * kRowHeight;
    const int x = kMargin + kLabelWidth;
    // Each row owns a block of kIdsPerRow ids, which lets WindowProc recover the row by integer
    // division.
    auto id = [](int n) { return reinterpret_cast<HMENU>(static_cast<INT_PTR>(n)); };
    CreateWindowExW(0, L"STATIC", info.szLabel, WS_CHILD | WS_VISIBLE | SS_LEFT, kMargin, y + 4,
                    kLabelWidth - 4, 18, m_hwnd, id(kFirstControlId + nRow * kIdsPerRow), hInstance,
                    nullptr);
    HWND hwndControl = nullptr;
    switch (info.mpType)
    {
        case MPT_BOOL:
            hwndControl = CreateWindowExW(
                0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, x, y + 2,
                kControlWidth, 20, m_hwnd, id(ControlId(nRow)), hInstance, nullptr);
            break;
        case MPT_ENUM:
        {
            // For a drop-down list the height of 200 includes the opened list, not just the closed
            // box.
            hwndControl = CreateWindowExW(
                0, L"COMBOBOX", L"",
                WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, x, y,
                kControlWidth, 200, m_hwnd, id(ControlId(nRow)), hInstance, nullptr);
            WCHAR* pText = nullptr;
            if (hwndControl && SUCCEEDED(m_pInfo->GetParamText(nRow, &pText)) && pText)
            {
                // Name, unit, then one label per value from the minimum.
                const WCHAR* pAt = pText;
                // The text is a run of null-terminated strings closed by an empty one. Stepping
                // over the terminator as well passes an empty unit correctly.
                for (int nSkip = 0; nSkip < 2; ++nSkip) pAt += wcslen(pAt) + 1;
                const int cValues = static_cast<int>(info.mpdMaxValue - info.mpdMinValue) + 1;
                for (int v = 0; v < cValues; ++v)
                {
                    WCHAR number[16];
                    const WCHAR* pLabel = pAt;
                    // Once the labels run out, pAt stays on the closing null and the remaining
                    // values show as numbers. With a range of 0 to 2 and the labels "Low" and
                    // "High", the third entry reads "2". Every value thus gets an entry, and list
                    // index plus minimum stays equal to the value.
                    if (!*pAt)
                    {
                        swprintf(number, 16, L"%d", static_cast<int>(info.mpdMinValue) + v);
                        pLabel = number;
                    }
                    else
                        pAt += wcslen(pAt) + 1;
                    SendMessageW(hwndControl, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pLabel));
                }
                CoTaskMemFree(pText);
            }
            break;
        }
        default:
            hwndControl =
                CreateWindowExW(0, TRACKBAR_CLASSW, L"",
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_HORZ | TBS_NOTICKS, x, y,
                                kControlWidth, 24, m_hwnd, id(ControlId(nRow)), hInstance, nullptr);
            if (hwndControl)
            {
                // A stepped row has one position per integer: a range of -5 to 5 gives positions 0
                // to 10.
                const LPARAM nMax = IsStepped(nRow)
                                        ? static_cast<LPARAM>(info.mpdMaxValue - info.mpdMinValue)
                                        : kSliderSteps;
                SendMessageW(hwndControl, TBM_SETRANGEMIN, FALSE, 0);
                SendMessageW(hwndControl, TBM_SETRANGEMAX, FALSE, nMax);
            }
            CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT,
                            x + kControlWidth + 4, y + 4, kValueWidth, 18, m_hwnd,
                            id(ValueTextId(nRow)), hInstance, nullptr);
            break;
    }
}

// True for integer ranges narrow enough for each value to have its own trackbar position. Wider
// ones are spread over kSliderSteps like fractional values.
bool CParameterPage::IsStepped(int nRow) const
{
    const MP_PARAMINFO& info = m_Info[nRow];
    return info.mpType == MPT_INT && info.mpdMaxValue - info.mpdMinValue <= kSliderSteps;
}

// Stepped rows add the position to the minimum, so position 3 in -5 to 5 is -2. Otherwise the
// position becomes a fraction of the range. Halfway through 20 to 20000 is 20 * 1000^0.5, about
// 632, on a logarithmic scale, and 10010 on a linear one.
float CParameterPage::SliderValue(int nRow, int nPos) const
{
    const MP_PARAMINFO& info = m_Info[nRow];
    if (IsStepped(nRow)) return info.mpdMinValue + static_cast<float>(nPos);
    const double dFraction = static_cast<double>(nPos) / kSliderSteps;
    double dValue =
        m_abLogarithmic[nRow]
            ? info.mpdMinValue * std::pow(info.mpdMaxValue / info.mpdMinValue, dFraction)
            : info.mpdMinValue + (info.mpdMaxValue - info.mpdMinValue) * dFraction;
    // The ends are the range's own, whatever the rounding on the way.
    if (nPos <= 0) dValue = info.mpdMinValue;
    if (nPos >= kSliderSteps) dValue = info.mpdMaxValue;
    float fValue = static_cast<float>(dValue);
    // Rounding in the power or the narrowing to float must not push the value outside the declared
    // range.
    if (fValue < info.mpdMinValue) fValue = info.mpdMinValue;
    if (fValue > info.mpdMaxValue) fValue = info.mpdMaxValue;
    // A wide integer range is spread over the trackbar's steps; the value stays whole.
    if (info.mpType == MPT_INT) fValue = std::floor(fValue + 0.5f);
    return fValue;
}

// Rounds to the nearest position. On a logarithmic row from 20 to 20000, the value 200 gives log
// 10 / log 1000, a third of kSliderSteps.
int CParameterPage::SliderPos(int nRow, float fValue) const
{
    const MP_PARAMINFO& info = m_Info[nRow];
    if (IsStepped(nRow)) return static_cast<int>(std::floor(fValue - info.mpdMinValue + 0.5f));
    // An empty range would otherwise divide by zero below.
    if (info.mpdMaxValue <= info.mpdMinValue) return 0;
    const double dFraction =
        m_abLogarithmic[nRow]
            ? std::log(fValue / info.mpdMinValue) / std::log(info.mpdMaxValue / info.mpdMinValue)
            : (fValue - info.mpdMinValue) / (info.mpdMaxValue - info.mpdMinValue);
    return static_cast<int>(std::floor(dFraction * kSliderSteps + 0.5));
}

void CParameterPage::ShowValue(int nRow)
{
    MP_DATA value = 0;
    // If the value can't be read, the control keeps what it shows.
    if (!m_pParams || FAILED(m_pParams->GetParam(nRow, &value))) return;
    const MP_PARAMINFO& info = m_Info[nRow];
    const HWND hwndControl = GetDlgItem(m_hwnd, ControlId(nRow));
    switch (info.mpType)
    {
        case MPT_BOOL:
            SendMessageW(hwndControl, BM_SETCHECK, value != 0.0f ? BST_CHECKED : BST_UNCHECKED, 0);
            return;
        case MPT_ENUM:
            // The list index counts from the minimum: with a minimum of 1, the value 3 selects
            // index 2.
            SendMessageW(hwndControl, CB_SETCURSEL,
                         static_cast<WPARAM>(std::floor(value - info.mpdMinValue + 0.5f)), 0);
            return;
        default:
        {
            SendMessageW(hwndControl, TBM_SETPOS, TRUE, SliderPos(nRow, value));
            WCHAR text[64];
            if (info.mpType == MPT_INT)
                swprintf(text, 64, L"%d %ls", static_cast<int>(value), info.szUnitText);
            else
                swprintf(text, 64, L"%.2f %ls", static_cast<double>(value), info.szUnitText);
            SetWindowTextW(GetDlgItem(m_hwnd, ValueTextId(nRow)), text);
            return;
        }
    }
}

void CParameterPage::ControlChanged(int nRow)
{
    if (!m_pParams || nRow < 0 || static_cast<DWORD>(nRow) >= m_cRows) return;
    const MP_PARAMINFO& info = m_Info[nRow];
    const HWND hwndControl = GetDlgItem(m_hwnd, ControlId(nRow));
    float fValue;
    switch (info.mpType)
    {
        case MPT_BOOL:
            fValue = SendMessageW(hwndControl, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1.0f : 0.0f;
            break;
        case MPT_ENUM:
        {
            const LRESULT nSel = SendMessageW(hwndControl, CB_GETCURSEL, 0, 0);
            // Nothing is selected, so there is no value to apply.
            if (nSel == CB_ERR) return;
            fValue = info.mpdMinValue + static_cast<float>(nSel);
            break;
        }
        default:
            // The position is asked of the trackbar because WM_HSCROLL carries it only for thumb
            // movements, not for keys or clicks on the channel.
            fValue =
                SliderValue(nRow, static_cast<int>(SendMessageW(hwndControl, TBM_GETPOS, 0, 0)));
            break;
    }
    m_pParams->SetParam(static_cast<DWORD>(nRow), fValue);
    // Shows what the object now holds, which may differ from what was sent. Setting a control's
    // state by message raises no click, selection or scroll notification, so this does not lead
    // back here.
    ShowValue(nRow);
}

LRESULT CALLBACK CParameterPage::WindowProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_NCCREATE)
    {
        const CREATESTRUCTW* pCreate = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // The page pointer passed to CreateWindowExW is stored here. Messages that arrive earlier
        // find null and go to DefWindowProcW.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pCreate->lpCreateParams));
    }
    CParameterPage* pPage =
        reinterpret_cast<CParameterPage*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (pPage)
    {
        if (uMsg == WM_HSCROLL && lParam)
        {
            const int nId = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
            pPage->ControlChanged((nId - kFirstControlId) / kIdsPerRow);
            return 0;
        }
        // A nonzero lParam means the message comes from a control, not from a menu or accelerator.
        if (uMsg == WM_COMMAND && lParam &&
            (HIWORD(wParam) == BN_CLICKED || HIWORD(wParam) == CBN_SELCHANGE))
        {
            pPage->ControlChanged((LOWORD(wParam) - kFirstControlId) / kIdsPerRow);
            return 0;
        }
    }
    return DefWindowProcW(hwnd, uMsg, wParam, lParam);
}
