// A property-page plug-in built for Microsoft's ABI: its factory is added through the
// decorated AddFactory(IPropPageFactory*), and the page the library builds around its page
// object calls every slot of IPlugInPage and IPlugInPageWindow at its number, while the
// page object's NotifyDirty reaches the site.
#include <gtest/gtest.h>

#include <windows.h>
#include <ocidl.h>

#include <vector>

#include "ComScope.h"
#include "MsvcPlugInHost.h"

namespace
{
// Drives one property page through its whole life, from class object to last release, and checks
// after each stage which slots of the plug-in's page object were called. The plug-in DLL records
// the slot numbers; the fixture's TakeCalls fetches them, and each fetch returns only what came
// since the one before. The stages therefore depend on their order, and an added page call changes
// the list expected next. CSite serves both as the page's site and as the object it edits.
const CLSID CLSID_MsvcPage = {
    0x7C1A9E42, 0x5D3B, 0x4F60, {0x8A, 0x27, 0x1E, 0x4B, 0x6C, 0x9D, 0x0F, 0x35}};

typedef int(STDAPICALLTYPE* PFNTakeCalls)(int* pSlots, int cMax);
typedef LONG(STDAPICALLTYPE* PFNReferences)();

// A frame's site: counts references and records the status changes.
class CSite final : public IPropertyPageSite
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        // Both accepted interfaces share one address through single inheritance, so a single
        // pointer answers either.
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IPropertyPageSite))
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_cRef); }
    // The site lives on the test's stack, so the count is only recorded and reaching 0 must not
    // delete it.
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--m_cRef); }
    HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD dwFlags) override
    {
        m_changes.push_back(dwFlags);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetLocaleID(LCID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return E_NOTIMPL; }

    LONG m_cRef = 0;
    std::vector<DWORD> m_changes;
};

class MsvcPagePlugIn : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_hPlugIn = LoadLibraryW(L"MsvcPagePlugIn.dll"); }
    void SetUp() override
    {
        ASSERT_NE(nullptr, s_hPlugIn) << GetLastError();
        m_pfnTakeCalls = Export<PFNTakeCalls>(s_hPlugIn, "MsvcPageTakeCalls");
        ASSERT_NE(nullptr, m_pfnTakeCalls);
        // Throws away anything recorded before this test, so that its first list starts empty.
        TakeCalls();
    }
    std::vector<int> TakeCalls()
    {
        int slots[64];
        // The export fills the array and returns how many entries it wrote before the vector
        // copies them, so the unfilled rest of the 64 is never read.
        return std::vector<int>(slots, slots + m_pfnTakeCalls(slots, 64));
    }

    static HMODULE s_hPlugIn;
    PFNTakeCalls m_pfnTakeCalls = nullptr;
    // Property pages own windows, so the test thread joins a single-threaded apartment.
    CComScope m_com{COINIT_APARTMENTTHREADED};
};

HMODULE MsvcPagePlugIn::s_hPlugIn = nullptr;
}  // namespace

TEST_F(MsvcPagePlugIn, ThePageCallsEverySlotOfTheMicrosoftLaidOutPageObjectAtItsNumber)
{
    PFNResult pfnAdded = Export<PFNResult>(s_hPlugIn, "MsvcPagePlugInAddResult");
    ASSERT_NE(nullptr, pfnAdded);
    ASSERT_EQ(S_OK, pfnAdded());
    PFNDllGetClassObject pfnGetClassObject =
        Export<PFNDllGetClassObject>(s_hPlugIn, "DllGetClassObject");
    PFNReferences pfnReferences = Export<PFNReferences>(s_hPlugIn, "MsvcPageReferences");
    PFNResult pfnNotifyDirty = Export<PFNResult>(s_hPlugIn, "MsvcPageNotifyDirtyResult");
    ASSERT_NE(nullptr, pfnGetClassObject);
    ASSERT_NE(nullptr, pfnReferences);
    ASSERT_NE(nullptr, pfnNotifyDirty);

    IClassFactory* pClassFactory = nullptr;
    ASSERT_EQ(S_OK, pfnGetClassObject(CLSID_MsvcPage, IID_IClassFactory,
                                      reinterpret_cast<void**>(&pClassFactory)));
    IPropertyPage* pPage = nullptr;
    ASSERT_EQ(S_OK, pClassFactory->CreateInstance(nullptr, IID_IPropertyPage,
                                                  reinterpret_cast<void**>(&pPage)));
    // The page must not keep its class object alive: this is the last reference.
    EXPECT_EQ(0u, pClassFactory->Release());
    EXPECT_EQ(2, pfnReferences());  // IPlugInPage and IPlugInPageWindow

    CSite site;
    IUnknown* pObject = &site;
    ASSERT_EQ(S_OK, pPage->SetPageSite(&site));
    EXPECT_EQ(S_OK, pPage->SetObjects(1, &pObject));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<int>{3, 10}), TakeCalls());

    PROPPAGEINFO info = {};
    ASSERT_EQ(S_OK, pPage->GetPageInfo(&info));
    EXPECT_STREQ(L"Microsoft-ABI page", info.pszTitle);
    EXPECT_EQ(180, info.size.cx);
    EXPECT_EQ(90, info.size.cy);
    // GetPageInfo hands the title's memory to the caller.
    CoTaskMemFree(info.pszTitle);
    EXPECT_EQ((std::vector<int>{12, 13}), TakeCalls());

    // Created without WS_VISIBLE, so nothing appears on screen, yet it is a real parent for the
    // page's window.
    const HWND hwndParent = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 400,
                                            300, nullptr, nullptr, nullptr, nullptr);
    // Placed at 4,4 and 200 by 100 (204 - 4, 104 - 4), which leaves room for the reported 180 by
    // 90.
    const RECT rc = {4, 4, 204, 104};
    ASSERT_EQ(S_OK, pPage->Activate(hwndParent, &rc, FALSE));
    EXPECT_EQ((std::vector<int>{12, 11, 6, 8}), TakeCalls());
    EXPECT_EQ(S_OK, pfnNotifyDirty());
    // Exactly one change is expected; a second notification would fail here too.
    EXPECT_EQ(std::vector<DWORD>{PROPPAGESTATUS_DIRTY}, site.m_changes);
    EXPECT_EQ(S_OK, pPage->IsPageDirty());
    EXPECT_EQ(S_OK, pPage->Apply());
    EXPECT_EQ(S_FALSE, pPage->IsPageDirty());
    EXPECT_EQ(S_OK, pPage->Show(SW_HIDE));
    // Covers everything since Activate: the dirty notification, both dirty queries, Apply and
    // Show.
    EXPECT_EQ((std::vector<int>{9, 8}), TakeCalls());
    EXPECT_EQ(S_OK, pPage->Deactivate());
    EXPECT_EQ((std::vector<int>{7, 11, 13}), TakeCalls());
    // Has to come before DestroyWindow, which would destroy a leftover child and hide it.
    EXPECT_EQ(nullptr, GetWindow(hwndParent, GW_CHILD));
    DestroyWindow(hwndParent);

    EXPECT_EQ(S_OK, pPage->SetObjects(0, nullptr));
    EXPECT_EQ(S_OK, pPage->SetPageSite(nullptr));
    // Counts both roles, so a reference kept as site or as edited object would show.
    EXPECT_EQ(0, site.m_cRef);
    EXPECT_EQ(0u, pPage->Release());
    // Holds the calls of the clearing SetObjects, the site's removal and the final release
    // together.
    EXPECT_EQ((std::vector<int>{4, 4}), TakeCalls());
    EXPECT_EQ(0, pfnReferences());
}
