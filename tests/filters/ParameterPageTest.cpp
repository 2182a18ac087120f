// The library's generic page for a processor with parameters and no page of its own:
// named by the filter, made through the library's class object, driven as a frame
// drives it, each control moved changing the parameter the filter holds at once.
#include <windows.h>
#include <commctrl.h>
#include <medparam.h>
#include <ocidl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>

#include "FilterTestSupport.h"
#include "ParameterGain.h"
#include "ParameterPage.h"
#include "ParameterPageCreation.h"

namespace
{
// A site that answers what a frame's site answers and counts status changes.
class CSiteDouble : public IPropertyPageSite
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid != IID_IUnknown && riid != IID_IPropertyPageSite) return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    // The count starts at 0 and Release never deletes, because the site is a member of the
    // fixture. TearDown uses the count to see that the page gave back every reference.
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--m_cRef); }
    HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetLocaleID(LCID* pLocaleID) override
    {
        *pLocaleID = LOCALE_USER_DEFAULT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return E_NOTIMPL; }

    LONG m_cRef = 0;
};

// Holds a filter around a CParameterGainInPlace, its IMediaParams and a parent window for the
// page. A change can be read back from the filter through Value() and from the processor through
// m_Factory.Last().
class ParameterPageTest : public FilterTest
{
protected:
    void SetUp() override
    {
        FilterTest::SetUp();
        HRESULT hr;
        m_pFilter = NewFilter<CInPlaceFilter>(&m_Factory, &hr);
        ASSERT_NE(nullptr, m_pFilter);
        ASSERT_EQ(S_OK, m_pFilter->Filter()->QueryInterface(IID_IMediaParams,
                                                            reinterpret_cast<void**>(&m_pParams)));
        // A real window is needed as the parent for Activate. It is created without WS_VISIBLE and
        // never shown.
        m_hwndParent = CreateWindowExW(0, L"STATIC", L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
                                       nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, m_hwndParent);
    }
    // Runs even when an assertion ended SetUp early, hence the null checks. The parameter
    // interface must go first, or the filter's last Release would not reach 0.
    void TearDown() override
    {
        if (m_pParams) m_pParams->Release();
        if (m_hwndParent) DestroyWindow(m_hwndParent);
        if (m_pFilter)
        {
            EXPECT_EQ(0u, m_pFilter->Filter()->Release());
        }
        EXPECT_EQ(0, m_site.m_cRef);
        FilterTest::TearDown();
    }

    // Moves row nRow's control as a user would and lets the page hear of it.
    void Slide(HWND hwndPage, int nRow, int nPos)
    {
        const HWND hwndBar = GetDlgItem(hwndPage, CParameterPage::ControlId(nRow));
        ASSERT_NE(nullptr, hwndBar);
        // A trackbar does not tell its parent about a position set by message, so the WM_HSCROLL
        // that a drag would cause is sent by hand, with the code in the low word and the position
        // in the high word.
        SendMessageW(hwndBar, TBM_SETPOS, TRUE, nPos);
        SendMessageW(hwndPage, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, nPos),
                     reinterpret_cast<LPARAM>(hwndBar));
    }
    float Value(DWORD dwIndex)
    {
        // The starting value lies outside every declared range, so a GetParam that wrote nothing
        // cannot pass for a real value.
        MP_DATA value = -12345.0f;
        EXPECT_EQ(S_OK, m_pParams->GetParam(dwIndex, &value));
        return value;
    }
    std::wstring Text(HWND hwnd)
    {
        WCHAR text[64] = {};
        GetWindowTextW(hwnd, text, 64);
        return text;
    }

    TParameterGainFactory<IInPlaceFactory, CParameterGainInPlace> m_Factory;
    CInPlaceFilterProbe* m_pFilter = nullptr;
    IMediaParams* m_pParams = nullptr;
    HWND m_hwndParent = nullptr;
    CSiteDouble m_site;
};

TEST_F(ParameterPageTest, TheFilterNamesTheGenericPageForAProcessorWithoutPages)
{
    ISpecifyPropertyPages* pSpecify = nullptr;
    ASSERT_EQ(S_OK, m_pFilter->Filter()->QueryInterface(IID_ISpecifyPropertyPages,
                                                        reinterpret_cast<void**>(&pSpecify)));
    // A count that is not zero and a null array make sure that the values checked below were
    // written by GetPages.
    CAUUID pages = {0xDEAD, nullptr};
    ASSERT_EQ(S_OK, pSpecify->GetPages(&pages));
    ASSERT_EQ(1u, pages.cElems);
    EXPECT_TRUE(pages.pElems[0] == CLSID_DspParameterPage);
    // The array belongs to the caller and comes from the COM task allocator.
    CoTaskMemFree(pages.pElems);
    pSpecify->Release();

    IClassFactory* pClass = nullptr;
    // The library's class object function must refuse class identifiers that are not its own, and
    // hand out the factory only for the generic page.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              GetParameterPageClassObject(kClsidOtherFilter, IID_IClassFactory,
                                          reinterpret_cast<void**>(&pClass)));
    ASSERT_EQ(S_OK, GetParameterPageClassObject(CLSID_DspParameterPage, IID_IClassFactory,
                                                reinterpret_cast<void**>(&pClass)));
    EXPECT_EQ(0u, pClass->Release());
}

TEST_F(ParameterPageTest, EveryControlMovedChangesItsParameterAtOnce)
{
    IClassFactory* pClass = nullptr;
    ASSERT_EQ(S_OK, GetParameterPageClassObject(CLSID_DspParameterPage, IID_IClassFactory,
                                                reinterpret_cast<void**>(&pClass)));
    IPropertyPage* pPage = nullptr;
    ASSERT_EQ(S_OK,
              pClass->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&pPage)));
    // The page has to work without the factory that made it, so the factory is released before the
    // page is used.
    pClass->Release();

    IUnknown* pObject = m_pFilter->Filter()->GetOwner();
    // Follows a frame's order: site, objects, page size, Activate, then Show. The end of the test
    // undoes these steps.
    ASSERT_EQ(S_OK, pPage->SetPageSite(&m_site));
    ASSERT_EQ(S_OK, pPage->SetObjects(1, &pObject));
    PROPPAGEINFO info = {};
    ASSERT_EQ(S_OK, pPage->GetPageInfo(&info));
    EXPECT_EQ(0, wcscmp(L"Parameters", info.pszTitle));
    // Asks for at least 20 units of height per parameter, 100 for the five declared ones.
    EXPECT_GE(info.size.cy, kParameterGainCount * 20);
    // The caller owns the strings in the page info; CoTaskMemFree accepts null for those left
    // unset.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);
    RECT rect = {0, 0, info.size.cx, info.size.cy};
    ASSERT_EQ(S_OK, pPage->Activate(m_hwndParent, &rect, FALSE));
    ASSERT_EQ(S_OK, pPage->Show(SW_SHOW));
    const HWND hwndPage = FindWindowExW(m_hwndParent, nullptr, L"DspParameterPage", nullptr);
    ASSERT_NE(nullptr, hwndPage);

    // The controls show the values the filter holds.
    const HWND hwndGain = GetDlgItem(hwndPage, CParameterPage::ControlId(ParamGain));
    // The default of 0 dB lies 60 above the minimum in a range of 72. With 1000 steps that is
    // position 833, the fraction being cut off.
    EXPECT_EQ(CParameterPage::kSliderSteps * 60 / 72, SendMessageW(hwndGain, TBM_GETPOS, 0, 0));
    // Position 833 alone would read back as about -0.02 dB, so the text has to come from the
    // parameter's value and not from the slider.
    EXPECT_EQ(L"0.00 dB", Text(GetDlgItem(hwndPage, CParameterPage::ValueTextId(ParamGain))));

    Slide(hwndPage, ParamGain, 750);  // -60 + 72 * 0.75
    EXPECT_EQ(-6.0f, Value(ParamGain));
    // Asks the processor as well, because the filter could report the new value without having
    // passed it on.
    EXPECT_EQ(-6.0f, m_Factory.Last()->GetParameter(ParamGain));
    EXPECT_EQ(L"-6.00 dB", Text(GetDlgItem(hwndPage, CParameterPage::ValueTextId(ParamGain))));
    // For the integer parameter the slider position is the value itself, not a share of
    // kSliderSteps.
    Slide(hwndPage, ParamSteps, 5);
    EXPECT_EQ(5.0f, Value(ParamSteps));
    Slide(hwndPage, ParamCutoff, 500);  // halfway between 20 and 20000 on a log scale
    // The range spans a factor of 1000, so half the way multiplies the minimum by its square root:
    // 20 * 31.62 = 632.5, where a linear scale would give 10010.
    EXPECT_NEAR(20.0 * std::sqrt(1000.0), Value(ParamCutoff), 0.01);
    // The end of the slider must give the maximum exactly, without a rounding error from the
    // logarithmic formula.
    Slide(hwndPage, ParamCutoff, CParameterPage::kSliderSteps);
    EXPECT_EQ(20000.0f, Value(ParamCutoff));

    // BM_CLICK makes the button toggle and notify its parent itself, so no message to the page is
    // needed here.
    SendMessageW(GetDlgItem(hwndPage, CParameterPage::ControlId(ParamBypass)), BM_CLICK, 0, 0);
    EXPECT_EQ(1.0f, Value(ParamBypass));

    const HWND hwndMode = GetDlgItem(hwndPage, CParameterPage::ControlId(ParamMode));
    ASSERT_EQ(3, SendMessageW(hwndMode, CB_GETCOUNT, 0, 0));
    WCHAR label[16] = {};
    // The entries must stand in value order, since the selected index becomes the parameter's
    // value: entry 2 is "Hard".
    SendMessageW(hwndMode, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(label));
    EXPECT_EQ(0, wcscmp(L"Hard", label));
    // Selecting by message does not raise CBN_SELCHANGE, so the notification is sent to the page
    // by hand.
    SendMessageW(hwndMode, CB_SETCURSEL, 2, 0);
    SendMessageW(hwndPage, WM_COMMAND,
                 MAKEWPARAM(CParameterPage::ControlId(ParamMode), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(hwndMode));
    EXPECT_EQ(2.0f, Value(ParamMode));

    // A value set elsewhere shows when the page is shown again.
    ASSERT_EQ(S_OK, m_pParams->SetParam(ParamGain, 12.0f));
    // Showing the page again is what makes it reread the values; 12 dB is the maximum, so the
    // slider must stand at its last step.
    ASSERT_EQ(S_OK, pPage->Show(SW_HIDE));
    ASSERT_EQ(S_OK, pPage->Show(SW_SHOW));
    EXPECT_EQ(CParameterPage::kSliderSteps, SendMessageW(hwndGain, TBM_GETPOS, 0, 0));

    // Clearing the objects and the site makes the page drop its references to both. After that the
    // test's reference is the last one to the page, and TearDown can expect counts of 0 for the
    // filter and the site.
    EXPECT_EQ(S_OK, pPage->Deactivate());
    EXPECT_EQ(S_OK, pPage->SetObjects(0, nullptr));
    EXPECT_EQ(S_OK, pPage->SetPageSite(nullptr));
    EXPECT_EQ(0u, pPage->Release());
}
}  // namespace
