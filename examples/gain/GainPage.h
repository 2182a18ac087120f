// The gain example's editor page: a dialog from GainPage.rc whose slider and edit box
// show the filter's gain in dB.
#pragma once

#include <windows.h>

#include "GainControl.h"
#include "PlugInBases.h"

// Every change of the slider or of a valid number in the edit box reaches the filter at
// once (a playing graph follows it, and frames that never call Apply keep the edit) and
// marks the page dirty. Apply commits the edit box: a value that is no number in range
// is refused and the page stays dirty. [user-interface thread] for every call.
class CGainPage final : public CPageBase<CGainPage>
{
public:
    // A new page object with no reference, the trackbar class registered; null when out
    // of memory.
    static IUnknown* Create();
    CGainPage() = default;
    ~CGainPage();

    BOOL STDMETHODCALLTYPE SetObject(IUnknown* pObject) override;
    BOOL STDMETHODCALLTYPE ReleaseObject() override;
    INT_PTR STDMETHODCALLTYPE DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam,
                                         LPARAM lParam) override;
    BOOL STDMETHODCALLTYPE Apply() override;
    BOOL STDMETHODCALLTYPE OnObjectSet() override;

private:
    // The edit box's number when it is one inside the gain's range.
    bool ReadEdit(double* pdGainDb) const;
    // Shows dGainDb in the controls other than the one the user is changing.
    void ShowGain(double dGainDb, bool bSlider, bool bEdit);
    // A change by the user: to the filter now, and the page is dirty.
    void OnUserChange(double dGainDb, bool bValid);

    IGainControl* m_pGain = nullptr;  // counted, from SetObject to ReleaseObject
    HWND m_hwnd = nullptr;            // the dialog, from WM_INITDIALOG on
    double m_dGainDb = 0.0;           // the value the page shows
    bool m_bUpdating = false;         // the page itself is setting a control
};
