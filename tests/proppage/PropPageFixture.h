// Fixture of the wrapper's tests: a page built around the page-object double, a site
// double, a hidden parent window, and the checks every test ends with (no object left,
// no reference left on the doubles).
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include "PageObjectDouble.h"
#include "PageTemplateIds.h"
#include "PropPage.h"

class PropPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_cLiveAtStart = CBaseObject::ObjectsActive();
        m_hwndParent = CreateWindowExW(0, L"STATIC", L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
                                       nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, m_hwndParent);
    }
    void TearDown() override
    {
        if (m_pPage)
        {
            EXPECT_EQ(0u, m_pPage->Release());
            m_pPage = nullptr;
        }
        DestroyWindow(m_hwndParent);
        EXPECT_EQ(m_cLiveAtStart, CBaseObject::ObjectsActive());
        EXPECT_EQ(0, m_object.m_cRef);
        EXPECT_EQ(0, m_site.m_cRef);
    }

    // A page around m_factory with one reference, kept in m_pPage and released by
    // TearDown; m_pWrapper is the object behind it.
    IPropertyPage* MakePage()
    {
        HRESULT hr = S_OK;
        m_pWrapper = new CPropPage(&m_factory, nullptr, &hr);
        EXPECT_EQ(S_OK, hr);
        IPropertyPage* pPage = nullptr;
        EXPECT_EQ(S_OK, m_pWrapper->NonDelegatingQueryInterface(IID_IPropertyPage,
                                                                reinterpret_cast<void**>(&pPage)));
        m_pPage = pPage;
        return pPage;
    }

    // The last release of m_pPage, by the test itself.
    ULONG ReleasePage()
    {
        IPropertyPage* pPage = m_pPage;
        m_pPage = nullptr;
        return pPage->Release();
    }

    HRESULT Activate() { return m_pPage->Activate(m_hwndParent, &m_rect, FALSE); }

    // The window WM_INITDIALOG went to, or the double's own window.
    HWND PageWindow() const
    {
        for (const SDialogMessage& m : m_object.m_messages)
            if (m.m_uMsg == WM_INITDIALOG) return m.m_hwnd;
        return m_object.m_hwndLast;
    }

    LONG m_cLiveAtStart = 0;
    HWND m_hwndParent = nullptr;
    RECT m_rect = {10, 20, 330, 260};
    CPageObjectDouble m_object;
    CPageFactoryDouble m_factory{&m_object, GetModuleHandleW(nullptr), IDD_PAGE_300X200};
    CPageSiteDouble m_site;
    CPropPage* m_pWrapper = nullptr;
    IPropertyPage* m_pPage = nullptr;
};
