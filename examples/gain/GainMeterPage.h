// The gain example's second page: a live meter of the filter's output peak, in a window
// the page object makes itself (IPlugInPageWindow) rather than from a dialog template.
#pragma once

#include <windows.h>

#include "GainControl.h"
#include "PlugInBases.h"

// The window polls the filter's IGainMeter twenty times a second and draws the peak in
// dBFS with a falling hold, and the gain setting beside it. The page has nothing to
// apply and is never dirty on its own account. [user-interface thread] for every call.
class CGainMeterPage final : public CPageBase<CGainMeterPage, IPlugInPageWindow>
{
public:
    CGainMeterPage() = default;
    ~CGainMeterPage();

    BOOL STDMETHODCALLTYPE SetObject(IUnknown* pObject) override;
    BOOL STDMETHODCALLTYPE ReleaseObject() override;
    BOOL STDMETHODCALLTYPE OnObjectSet() override;

    HWND STDMETHODCALLTYPE CreatePageWindow(HWND hwndParent) override;
    BOOL STDMETHODCALLTYPE DestroyPageWindow() override;

    // The meter window's client size.
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 120;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    void Poll();
    void Paint(HDC hdc) const;

    IGainMeter* m_pMeter = nullptr;   // counted, from SetObject to ReleaseObject
    IGainControl* m_pGain = nullptr;  // counted when the object has one
    HWND m_hwnd = nullptr;            // the window the last CreatePageWindow made
    float m_fShownPeak = 0.0f;        // the held peak the meter draws, full scale 1.0
};
