// The gain example's pages through COM, as a host reaches them: the filter names them,
// COM creates them by class identifier after DllRegisterServer, and moving the slider
// and applying changes the gain a graph then applies to audio.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ComScope.h"
#include "FilterStream.h"
#include "GainControl.h"
#include "GainMeterPage.h"
#include "GainPageIds.h"
#include "PageObjectDouble.h"
#include "RegisteredPlugIn.h"

namespace
{
// The plug-in is registered on the first call and the same object serves all later tests in the
// process. Each SetUp looks at its result again, so a failed registration fails every test of the
// fixture.
const CRegisteredPlugIn& GainPlugIn()
{
    static CRegisteredPlugIn s_plugIn(L"ExampleGain.dll",
                                      {CLSID_GainExample, CLSID_GainPage, CLSID_GainMeterPage});
    return s_plugIn;
}

class GainPageTest : public ::testing::Test
{
protected:
    // COM is already initialised here, because m_com is a member and is built with the fixture. A
    // failed assertion leaves the remaining pointers null, which is why TearDown tests them before
    // use.
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(m_com.Result()));
        ASSERT_EQ(S_OK, GainPlugIn().Result());
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_GainExample, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IBaseFilter, reinterpret_cast<void**>(&m_pFilter)));
        // This interface is a second reference to the same filter, and TearDown has to give it
        // back before it can expect the filter's count to reach zero.
        ASSERT_EQ(S_OK,
                  m_pFilter->QueryInterface(IID_IGainControl, reinterpret_cast<void**>(&m_pGain)));
        m_hwndParent = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
                                       nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, m_hwndParent);
    }
    void TearDown() override
    {
        // The order matters: the window goes first, then the page's hold on the filter, then its
        // hold on the site, and last the page itself. A test may have deactivated the page
        // already, so the result of Deactivate is not checked here.
        if (m_pPage)
        {
            m_pPage->Deactivate();
            m_pPage->SetObjects(0, nullptr);
            m_pPage->SetPageSite(nullptr);
            EXPECT_EQ(0u, m_pPage->Release());
        }
        // The site is a member of the fixture, so a reference the page kept would outlive the
        // object it points to.
        EXPECT_EQ(0, m_site.m_cRef);
        if (m_pGain) m_pGain->Release();
        if (m_pFilter)
        {
            // Zero proves that neither the page nor the test still holds the filter.
            EXPECT_EQ(0u, m_pFilter->Release());
        }
        DestroyWindow(m_hwndParent);
    }

    // The page of class clsid, sited, showing the filter and active in the host window.
    void OpenPage(const CLSID& clsid)
    {
        ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                         reinterpret_cast<void**>(&m_pPage)));
        ASSERT_EQ(S_OK, m_pPage->SetPageSite(&m_site));
        IUnknown* pObject = m_pFilter;
        ASSERT_EQ(S_OK, m_pPage->SetObjects(1, &pObject));
        // The rectangle is given by its edges: 408 - 8 by 208 - 8 makes a page of 400 by 200, the
        // size the meter test expects.
        const RECT rc = {8, 8, 408, 208};
        ASSERT_EQ(S_OK, m_pPage->Activate(m_hwndParent, &rc, FALSE));
        // IPropertyPage does not hand out its window. The host window had no children before
        // Activate, so its first child is the page.
        m_hwndPage = GetWindow(m_hwndParent, GW_CHILD);
        ASSERT_NE(nullptr, m_hwndPage);
    }

    double GainDb()
    {
        // 99.0 is a gain the page would refuse, so a call that left the value unwritten cannot
        // pass for a correct answer.
        double dGainDb = 99.0;
        EXPECT_EQ(S_OK, m_pGain->GetGainDb(&dGainDb));
        return dGainDb;
    }

    // The user drags the slider to dGainDb and lets go.
    void DragSliderTo(double dGainDb)
    {
        const HWND hwndSlider = GetDlgItem(m_hwndPage, IDC_GAIN_SLIDER);
        ASSERT_NE(nullptr, hwndSlider);
        // The slider has two positions for each decibel: -12.0 dB is position -24, and half a
        // decibel is the finest step.
        const int nPosition = static_cast<int>(dGainDb * 2);
        // TBM_SETPOS moves the thumb without telling the parent window, so the scroll messages
        // that a real drag would cause are sent by hand below.
        SendMessageW(hwndSlider, TBM_SETPOS, TRUE, nPosition);
        // The position travels in the upper 16 bits of wParam. For -24 these are 0xFFE8, which the
        // page gets back as -24 only when it reads them as a signed 16-bit value.
        SendMessageW(m_hwndPage, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, nPosition),
                     reinterpret_cast<LPARAM>(hwndSlider));
        SendMessageW(m_hwndPage, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0),
                     reinterpret_cast<LPARAM>(hwndSlider));
    }

    std::wstring EditText() const
    {
        wchar_t szText[64] = L"";
        GetDlgItemTextW(m_hwndPage, IDC_GAIN_EDIT, szText, 64);
        return szText;
    }

    // Declared first and so destroyed last, after the other members. The apartment-threaded model
    // fits objects that own windows and are used from this one thread.
    CComScope m_com{COINIT_APARTMENTTHREADED};
    IBaseFilter* m_pFilter = nullptr;
    IGainControl* m_pGain = nullptr;
    HWND m_hwndParent = nullptr;
    HWND m_hwndPage = nullptr;
    IPropertyPage* m_pPage = nullptr;
    CPageSiteDouble m_site;
};

// A float sine at the given gain, and the samples the filter gave back.
void StreamSine(IBaseFilter* pFilter, std::vector<float>* pIn, std::vector<float>* pOut)
{
    // The filter gets 4410 frames of a sine with a peak of 0.5.
    CPushSource::Config config;
    config.m_eFormat = CPushSource::FormatFloat32;
    config.m_eSignal = CPushSource::SignalSine;
    config.m_dAmplitude = 0.5;
    config.m_llTotalFrames = 4410;
    std::vector<BYTE> received;
    ASSERT_EQ(S_OK, StreamThroughFilter(pFilter, config, &received));
    // A frame is 8 bytes, two floats of 4 bytes each: 4410 frames are 35280 bytes and become 8820
    // samples in each vector.
    std::vector<BYTE> sent(4410 * 8);
    // The input is rendered a second time from the same configuration, starting at frame 0, to
    // have a reference that never went through the filter.
    CPushSource::Render(config, 0, 4410, sent.data());
    // Equal sizes are a precondition for the callers, which use one index for both vectors.
    ASSERT_EQ(sent.size(), received.size());
    pIn->resize(sent.size() / 4);
    pOut->resize(received.size() / 4);
    std::memcpy(pIn->data(), sent.data(), sent.size());
    std::memcpy(pOut->data(), received.data(), received.size());
}
}  // namespace

namespace
{
// The filter mapper's entries of DirectShow filters (the legacy filter category).
const std::wstring kMapperInstances = L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\";

// False stands for any failure to open the key, not only for a key that does not exist.
bool ClassesRootKeyExists(const std::wstring& key)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return false;
    RegCloseKey(hKey);
    return true;
}

std::wstring GuidText(const GUID& guid)
{
    // The text of a GUID with its braces has 38 characters, and the terminator makes 39, so 40 are
    // enough.
    wchar_t sz[40] = L"";
    StringFromGUID2(guid, sz, 40);
    return sz;
}
}  // namespace

TEST_F(GainPageTest, RegistrationGivesThePagesOnlyTheirComKeys)
{
    for (const CLSID* pPage : {&CLSID_GainPage, &CLSID_GainMeterPage})
    {
        const std::wstring clsid = GuidText(*pPage);
        // This key must exist, or the checks for absent keys below would also pass when nothing
        // had been registered.
        EXPECT_TRUE(ClassesRootKeyExists(L"CLSID\\" + clsid + L"\\InprocServer32")) << clsid;
        EXPECT_FALSE(ClassesRootKeyExists(L"TarnwickPlugIns\\" + clsid)) << clsid;
        EXPECT_FALSE(ClassesRootKeyExists(L"ZelSoftSynths\\" + clsid)) << clsid;
        EXPECT_FALSE(ClassesRootKeyExists(kMapperInstances + clsid)) << clsid << " is no filter";
    }
    // The filter beside them has every kind of entry the pages lack.
    const std::wstring filter = GuidText(CLSID_GainExample);
    // Finding the filter under these paths shows that they are spelled correctly, so the pages'
    // absence from them means something.
    EXPECT_TRUE(ClassesRootKeyExists(L"TarnwickPlugIns\\" + filter));
    EXPECT_TRUE(ClassesRootKeyExists(kMapperInstances + filter));
}

TEST_F(GainPageTest, TheFilterNamesBothPagesAndComCreatesThemByClassIdentifier)
{
    ISpecifyPropertyPages* pSpecify = nullptr;
    ASSERT_EQ(S_OK, m_pFilter->QueryInterface(IID_ISpecifyPropertyPages,
                                              reinterpret_cast<void**>(&pSpecify)));
    CAUUID pages = {};
    ASSERT_EQ(S_OK, pSpecify->GetPages(&pages));
    pSpecify->Release();
    // The count is asserted, not just expected, because the next lines index the array.
    ASSERT_EQ(2u, pages.cElems);
    EXPECT_EQ(CLSID_GainPage, pages.pElems[0]);
    EXPECT_EQ(CLSID_GainMeterPage, pages.pElems[1]);
    // GetPages allocates the array and the caller frees it.
    CoTaskMemFree(pages.pElems);

    struct
    {
        const CLSID* m_pClsid;
        const wchar_t* m_pTitle;
    } kPages[] = {{&CLSID_GainPage, L"Gain"}, {&CLSID_GainMeterPage, L"Level Meter"}};
    for (const auto& page : kPages)
    {
        IPropertyPage* pPage = nullptr;
        ASSERT_EQ(S_OK, CoCreateInstance(*page.m_pClsid, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IPropertyPage, reinterpret_cast<void**>(&pPage)));
        // The page is asked for its title and size before it has a site, an object or a window, as
        // a host does to lay out its frame.
        PROPPAGEINFO info = {};
        ASSERT_EQ(S_OK, pPage->GetPageInfo(&info));
        EXPECT_STREQ(page.m_pTitle, info.pszTitle);
        EXPECT_GT(info.size.cx, 100);
        EXPECT_GT(info.size.cy, 60);
        CoTaskMemFree(info.pszTitle);
        // Comparing addresses is enough, since the table holds the address of this very constant.
        // The meter page's size comes from its own constants and is checked exactly; both pages
        // also have to pass the lower bounds above.
        if (page.m_pClsid == &CLSID_GainMeterPage)
        {
            EXPECT_EQ(CGainMeterPage::kWidth, info.size.cx);
            EXPECT_EQ(CGainMeterPage::kHeight, info.size.cy);
        }
        EXPECT_EQ(0u, pPage->Release());
    }
}

TEST_F(GainPageTest, MovingTheSliderAndApplyingChangesTheGainTheGraphApplies)
{
    OpenPage(CLSID_GainPage);
    EXPECT_EQ(L"0.0", EditText());
    // A page can count as dirty from the start, as the page kind's creation test shows. Applying
    // once gives a clean starting point, so the dirty state seen later comes from the drag.
    ASSERT_EQ(S_OK, m_pPage->Apply());
    ASSERT_EQ(S_FALSE, m_pPage->IsPageDirty());

    DragSliderTo(-12.0);
    EXPECT_EQ(L"-12.0", EditText());
    EXPECT_EQ(S_OK, m_pPage->IsPageDirty());
    ASSERT_FALSE(m_site.m_statusChanges.empty());
    EXPECT_EQ(static_cast<DWORD>(PROPPAGESTATUS_DIRTY), m_site.m_statusChanges.back());
    EXPECT_EQ(S_OK, m_pPage->Apply());
    EXPECT_EQ(S_FALSE, m_pPage->IsPageDirty());
    // The comparison can be exact: position -24 divided by 2 is -12.0 without rounding.
    EXPECT_EQ(-12.0, GainDb());

    // The page is closed before any audio runs, so the gain must be kept by the filter and not by
    // the open page.
    EXPECT_EQ(S_OK, m_pPage->Deactivate());
    std::vector<float> in, out;
    StreamSine(m_pFilter, &in, &out);
    const float fFactor = GainDbToLinear(-12.0);
    int cWrong = 0;
    // Each output sample must equal the input times the factor to the last bit. Counting the
    // mismatches gives one failure message instead of thousands.
    for (size_t i = 0; i < in.size(); ++i) cWrong += out[i] != in[i] * fFactor;
    EXPECT_EQ(0, cWrong);
}

TEST_F(GainPageTest, ApplyCommitsTheEditBoxAndRefusesWhatIsNoGainInRange)
{
    struct SCase
    {
        const wchar_t* m_pText;
        HRESULT m_hrApply;
        double m_dGainAfter;
    };
    // The rows run in order on one page and build on each other: a refused text must leave the
    // gain of the last accepted one. After -6.5 the next three rows all keep -6.5, and 24.01 keeps
    // the -96 set just before it. Spaces around a number are accepted; an empty box is not.
    const SCase kCases[] = {
        {L"-6.5", S_OK, -6.5},     {L"loud", E_FAIL, -6.5}, {L"30", E_FAIL, -6.5},
        {L"", E_FAIL, -6.5},       {L" 3 ", S_OK, 3.0},     {L"-96", S_OK, -96.0},
        {L"24.01", E_FAIL, -96.0},
    };
    OpenPage(CLSID_GainPage);
    for (const SCase& c : kCases)
    {
        // Cleared for each row so that a notification can only come from this edit. The page must
        // report every edit, even after a refused Apply has left it dirty.
        m_site.m_statusChanges.clear();
        SetDlgItemTextW(m_hwndPage, IDC_GAIN_EDIT, c.m_pText);
        EXPECT_FALSE(m_site.m_statusChanges.empty()) << "typing makes the page dirty";
        EXPECT_EQ(c.m_hrApply, m_pPage->Apply()) << c.m_pText;
        // A refused text leaves the page dirty, because the change has not reached the filter.
        EXPECT_EQ(c.m_hrApply == S_OK ? S_FALSE : S_OK, m_pPage->IsPageDirty()) << c.m_pText;
        EXPECT_EQ(c.m_dGainAfter, GainDb()) << c.m_pText;
    }
}

TEST_F(GainPageTest, TheMeterPageMakesItsOwnWindowAndTheFilterReportsItsPeak)
{
    OpenPage(CLSID_GainMeterPage);
    RECT rc = {};
    GetWindowRect(m_hwndPage, &rc);
    EXPECT_EQ(400, rc.right - rc.left);
    EXPECT_EQ(200, rc.bottom - rc.top);
    EXPECT_EQ(L"DShowProxyExampleGainMeter",
              [&]
              {
                  wchar_t szClass[64] = L"";
                  GetClassNameW(m_hwndPage, szClass, 64);
                  return std::wstring(szClass);
              }());

    IGainMeter* pMeter = nullptr;
    ASSERT_EQ(S_OK, m_pFilter->QueryInterface(IID_IGainMeter, reinterpret_cast<void**>(&pMeter)));
    // A peak is never negative, so reading 0 afterwards proves that the call wrote the value.
    float fPeak = -1.0f;
    ASSERT_EQ(S_OK, pMeter->TakePeakLevel(&fPeak));
    EXPECT_EQ(0.0f, fPeak);
    ASSERT_EQ(S_OK, m_pGain->SetGainDb(-6.0));
    std::vector<float> in, out;
    StreamSine(m_pFilter, &in, &out);
    // The largest absolute sample of the output is the peak the filter should have measured, so
    // the two are compared exactly.
    float fExpected = 0.0f;
    for (float f : out) fExpected = std::max(fExpected, std::fabs(f));
    EXPECT_EQ(S_OK, pMeter->TakePeakLevel(&fPeak));
    EXPECT_EQ(fExpected, fPeak);
    // A second check that does not depend on the output: 0.5 lowered by 6 dB is about 0.25. It
    // needs a tolerance because the samples of a sine need not fall on its crest.
    EXPECT_NEAR(0.5 * GainDbToLinear(-6.0), fPeak, 1e-3);
    EXPECT_EQ(S_OK, pMeter->TakePeakLevel(&fPeak));
    EXPECT_EQ(0.0f, fPeak) << "taking the peak starts the next measurement";
    EXPECT_EQ(E_POINTER, pMeter->TakePeakLevel(nullptr));
    pMeter->Release();

    // The window's poll and paint run on the live filter.
    SendMessageW(m_hwndPage, WM_TIMER, 1, 0);
    RedrawWindow(m_hwndPage, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(S_OK, m_pPage->Deactivate());
    // Deactivating has to destroy the window, not merely hide it.
    EXPECT_FALSE(IsWindow(m_hwndPage));
}
