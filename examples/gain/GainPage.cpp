// The gain example's editor page: the dialog's controls, the filter's IGainControl, and
// the dirty state reported to the library.
#include "GainPage.h"

#include <commctrl.h>

#include <cmath>
#include <cstdio>
#include <cwchar>

#include "GainPageIds.h"

namespace
{
// Slider positions are half-decibel steps.
const int kStepsPerDb = 2;

// Rounds to the nearest half-decibel step, with ties away from zero: -6.3 dB gives -12.6 and so
// position -13, which stands for -6.5 dB. Only the thumb is rounded; the gain itself keeps its
// value.
int SliderPosition(double dGainDb)
{
    return static_cast<int>(std::lround(dGainDb * kStepsPerDb));
}
}  // namespace

IUnknown* CGainPage::Create()
{
    // A dialog that contains a control of an unregistered window class fails to create, so this
    // has to run before the page's dialog is made.
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    return CPageBase::Create();
}

CGainPage::~CGainPage()
{
    if (m_pGain != nullptr)
    {
        m_pGain->Release();
    }
}

BOOL STDMETHODCALLTYPE CGainPage::SetObject(IUnknown* pObject)
{
    IGainControl* pGain = nullptr;
    if (pObject == nullptr ||
        FAILED(pObject->QueryInterface(IID_IGainControl, reinterpret_cast<void**>(&pGain))))
    {
        return FALSE;
    }
    // The old reference is dropped only after the new object has answered, so a refused object
    // leaves the page working with the previous one. The reference QueryInterface returned passes
    // to m_pGain.
    ReleaseObject();
    m_pGain = pGain;
    return TRUE;
}

BOOL STDMETHODCALLTYPE CGainPage::ReleaseObject()
{
    if (m_pGain != nullptr)
    {
        m_pGain->Release();
        // The null keeps a second call or the destructor from releasing again, and it is what
        // OnUserChange and Apply test.
        m_pGain = nullptr;
    }
    return TRUE;
}

// Needs a successful SetObject first, because m_pGain is used without a test.
BOOL STDMETHODCALLTYPE CGainPage::OnObjectSet()
{
    double dGainDb = 0.0;
    if (FAILED(m_pGain->GetGainDb(&dGainDb)))
    {
        return FALSE;
    }
    m_dGainDb = dGainDb;
    // Before the dialog exists this shows nothing; WM_INITDIALOG then displays the stored value.
    ShowGain(m_dGainDb, true, true);
    return TRUE;
}

bool CGainPage::ReadEdit(double* pdGainDb) const
{
    wchar_t szText[64] = L"";
    GetDlgItemTextW(m_hwnd, IDC_GAIN_EDIT, szText, 64);
    wchar_t* pEnd = nullptr;
    double dValue = std::wcstod(szText, &pEnd);
    // No digits were consumed, as with empty text or a lone minus sign.
    if (pEnd == szText)
    {
        return false;
    }
    while (*pEnd == L' ')
    {
        ++pEnd;
    }
    // Anything but spaces after the number is refused, so "3 dB" fails while "3  " can pass. The
    // negated range test also refuses NaN, which wcstod accepts as text.
    if (*pEnd != L'\0' || !(dValue >= kGainDbMin && dValue <= kGainDbMax))
    {
        return false;
    }
    *pdGainDb = dValue;
    return true;
}

void CGainPage::ShowGain(double dGainDb, bool bSlider, bool bEdit)
{
    if (m_hwnd == nullptr)
    {
        return;
    }
    // SetDlgItemTextW makes the edit box send EN_CHANGE before it returns. The flag lets
    // DialogProc tell that from typing; without it, showing a value would count as a user change
    // and dirty the page.
    m_bUpdating = true;
    if (bSlider)
    {
        SendDlgItemMessageW(m_hwnd, IDC_GAIN_SLIDER, TBM_SETPOS, TRUE, SliderPosition(dGainDb));
    }
    if (bEdit)
    {
        wchar_t szText[32];
        // One decimal shows every half-decibel slider step exactly.
        std::swprintf(szText, 32, L"%.1f", dGainDb);
        SetDlgItemTextW(m_hwnd, IDC_GAIN_EDIT, szText);
    }
    m_bUpdating = false;
}

void CGainPage::OnUserChange(double dGainDb, bool bValid)
{
    if (bValid)
    {
        m_dGainDb = dGainDb;
        if (m_pGain != nullptr)
        {
            m_pGain->SetGainDb(dGainDb);
        }
    }
    // Invalid text also marks the page dirty, though the filter and m_dGainDb stay at the last
    // valid gain.
    NotifyDirty();
}

INT_PTR STDMETHODCALLTYPE CGainPage::DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg)
    {
        case WM_INITDIALOG:
        {
            // Must come before ShowGain, which returns at once while m_hwnd is null.
            m_hwnd = hwnd;
            HWND hwndSlider = GetDlgItem(hwnd, IDC_GAIN_SLIDER);
            SendMessageW(hwndSlider, TBM_SETRANGEMIN, FALSE, SliderPosition(kGainDbMin));
            SendMessageW(hwndSlider, TBM_SETRANGEMAX, FALSE, SliderPosition(kGainDbMax));
            // In slider positions, a tick every 12 dB is 24, an arrow key moves 1 (0.5 dB) and a
            // page step of 6 dB is 12.
            SendMessageW(hwndSlider, TBM_SETTICFREQ, 12 * kStepsPerDb, 0);
            SendMessageW(hwndSlider, TBM_SETLINESIZE, 0, 1);
            SendMessageW(hwndSlider, TBM_SETPAGESIZE, 0, 6 * kStepsPerDb);
            SendDlgItemMessageW(hwnd, IDC_GAIN_EDIT, EM_LIMITTEXT, 16, 0);
            ShowGain(m_dGainDb, true, true);
            return TRUE;
        }
        case WM_HSCROLL:
            if (reinterpret_cast<HWND>(lParam) == GetDlgItem(hwnd, IDC_GAIN_SLIDER) && !m_bUpdating)
            {
                LRESULT nPosition = SendMessageW(reinterpret_cast<HWND>(lParam), TBM_GETPOS, 0, 0);
                // The cast comes before the division so that odd positions keep their half: -13
                // gives -6.5, not -6.
                double dGainDb = static_cast<double>(nPosition) / kStepsPerDb;
                ShowGain(dGainDb, false, true);
                OnUserChange(dGainDb, true);
                return TRUE;
            }
            return FALSE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_GAIN_EDIT && HIWORD(wParam) == EN_CHANGE && !m_bUpdating)
            {
                double dGainDb = 0.0;
                bool bValid = ReadEdit(&dGainDb);
                if (bValid)
                {
                    // Only the slider follows; rewriting the edit box would disturb the text and
                    // caret while the user types.
                    ShowGain(dGainDb, true, false);
                }
                OnUserChange(dGainDb, bValid);
                return TRUE;
            }
            return FALSE;
        case WM_DESTROY:
            // From here on ShowGain does nothing and Apply commits m_dGainDb instead of reading a
            // control.
            m_hwnd = nullptr;
            return FALSE;
        default:
            return FALSE;
    }
}

BOOL STDMETHODCALLTYPE CGainPage::Apply()
{
    double dGainDb = m_dGainDb;
    if (m_hwnd != nullptr && !ReadEdit(&dGainDb))
    {
        return FALSE;
    }
    if (m_pGain == nullptr || FAILED(m_pGain->SetGainDb(dGainDb)))
    {
        return FALSE;
    }
    // Stored only once the filter has accepted the value, so a failed Apply leaves the page's gain
    // unchanged.
    m_dGainDb = dGainDb;
    return TRUE;
}
