// The generic page object: one control per parameter of the filter it is shown for, a
// trackbar with the value and unit for continuous and integer parameters, a check box
// for boolean ones and a drop-down list for enumerated ones. Every move is applied at
// once through the filter's IMediaParams.
#pragma once

#include <windows.h>
#include <medparam.h>

#include "ActiveMovieManager.h"

// A page object of the plug-in contract (IPlugInPageWindow), wrapped by CPropPage like
// any plug-in's page. [user-interface thread] for every call and message.
//
// Lifetime: reference counted (the wrapper holds the one reference); it holds one
// reference to the object's IMediaParams and IMediaParamInfo from SetObject to
// ReleaseObject, and owns the window it makes until DestroyPageWindow.
class CParameterPage : public IPlugInPageWindow
{
public:
    static constexpr int kMaxRows = 64;
    static constexpr int kFirstControlId = 1000;  // row n: label, control, value text
    static constexpr int kIdsPerRow = 4;

    CParameterPage();
    virtual ~CParameterPage();
    CParameterPage(const CParameterPage&) = delete;
    CParameterPage& operator=(const CParameterPage&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // Takes the filter's parameter interfaces; zero for an object without them.
    BOOL STDMETHODCALLTYPE SetObject(IUnknown* pObject) override;
    BOOL STDMETHODCALLTYPE ReleaseObject() override;
    INT_PTR STDMETHODCALLTYPE DialogProc(HWND, UINT, WPARAM, LPARAM) override { return FALSE; }
    BOOL STDMETHODCALLTYPE OnActivate() override { return TRUE; }
    BOOL STDMETHODCALLTYPE OnDeactivate() override { return TRUE; }
    // Shown again: the controls read the current values.
    BOOL STDMETHODCALLTYPE OnShow(UINT nCmdShow) override;
    // Values are applied as they are moved: nothing is left to commit.
    BOOL STDMETHODCALLTYPE Apply() override { return TRUE; }
    BOOL STDMETHODCALLTYPE OnObjectSet() override { return TRUE; }
    BOOL STDMETHODCALLTYPE SetStatusAdvise(IPropPageStatusAdvise*) override { return TRUE; }
    // A child of hwndParent sized to its rows; null without an object or on failure.
    HWND STDMETHODCALLTYPE CreatePageWindow(HWND hwndParent) override;
    BOOL STDMETHODCALLTYPE DestroyPageWindow() override;

    // The control identifier of row nRow's control (trackbar, check box or list) and of
    // its value text.
    static int ControlId(int nRow) { return kFirstControlId + nRow * kIdsPerRow + 1; }
    static int ValueTextId(int nRow) { return kFirstControlId + nRow * kIdsPerRow + 2; }
    // Trackbar positions of a continuous parameter: 0 to kSliderSteps.
    static constexpr int kSliderSteps = 1000;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    void CreateRow(int nRow);
    // The controls of row nRow show the parameter's current value.
    void ShowValue(int nRow);
    // Row nRow's control was moved: the value it shows is set.
    void ControlChanged(int nRow);
    // An integer parameter of at most kSliderSteps steps has one trackbar position per
    // value; every other trackbar spans the range in kSliderSteps steps.
    bool IsStepped(int nRow) const;
    float SliderValue(int nRow, int nPos) const;
    int SliderPos(int nRow, float fValue) const;
    void ReleaseInterfaces();

    LONG m_cRef;
    IMediaParams* m_pParams;        // counted between SetObject and ReleaseObject
    IMediaParamInfo* m_pInfo;       // counted as m_pParams
    DWORD m_cRows;                  // parameters shown, at most kMaxRows
    MP_PARAMINFO m_Info[kMaxRows];  // read in SetObject
    bool m_abLogarithmic[kMaxRows];
    HWND m_hwnd;  // the page window, from CreatePageWindow to DestroyPageWindow
};
