// The page kind's creation road: AddFactory for page factories, the 32 entry points of
// g_PropPageSlots, CreatePropPage's failures, the class object and aggregation.
#include "PropPageFixture.h"

#include "FactoryRegistry.h"
#include "KindSlotTables.h"

namespace
{
// Outer object of an aggregate: counts its references and answers only IUnknown.
class COuterUnknown : public IUnknown
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        // Refusing everything else shows that a page interface obtained in the aggregation test
        // came from the inner page and not from here.
        if (!IsEqualIID(riid, IID_IUnknown))
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--m_cRef); }
    // Starts at the test's own reference. Release never deletes, so the object can live on the
    // stack.
    LONG m_cRef = 1;
};

class PageCreationTest : public PropPageTest
{
protected:
    void SetUp() override
    {
        PropPageTest::SetUp();
        ResetFactoryRegistry();
    }
    void TearDown() override
    {
        // The registry keeps the address of m_factory, so it is emptied before the fixture is
        // taken down.
        ResetFactoryRegistry();
        PropPageTest::TearDown();
    }
};
}  // namespace

// The same factory is added twice on purpose: a duplicate is not refused but takes a second slot.
TEST_F(PageCreationTest, APageFactoryTakesTheNextPageSlotWithNoInfoAndKindFour)
{
    ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(&m_factory));
    ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(&m_factory));
    EXPECT_EQ(2, g_PropPageSlots.count);
    EXPECT_EQ(2, g_cTemplates);
    for (int n = 0; n < 2; ++n)
    {
        EXPECT_EQ(FK_PROPPAGE, g_TemplateKinds[n]);
        EXPECT_EQ(nullptr, g_TemplateInfo[n]);
        EXPECT_EQ(g_PropPageSlots.creators[n], g_Templates[n].m_lpfnNew);
        EXPECT_EQ(&m_factory, g_PropPageSlots.factories[n]);
        // The template points at the identifier inside the factory rather than at a copy, so a
        // factory must outlive its registration.
        EXPECT_EQ(&m_factory.m_clsid, g_Templates[n].m_ClsID);
    }
    // 1 stands for GetName and 0 for GetClsid, one pair for each registration.
    EXPECT_EQ((std::vector<int>{1, 0, 1, 0}), m_factory.m_calls) << "GetName, then GetClsid";
}

TEST_F(PageCreationTest, EveryEntryPointBuildsAPageFromItsOwnSlot)
{
    CPageObjectDouble objects[32];
    std::vector<CPageFactoryDouble> factories;
    // The registry holds factory addresses, and a vector that grew would move the factories
    // already added.
    factories.reserve(32);
    for (int j = 0; j < 32; ++j)
    {
        factories.emplace_back(&objects[j], GetModuleHandleW(nullptr), IDD_PAGE_300X200);
        ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(&factories[j]));
    }
    // All 32 slots are taken, so one more factory is refused.
    EXPECT_EQ(E_UNEXPECTED, CActiveMovieManager::AddFactory(&m_factory));
    for (int j = 0; j < 32; ++j)
    {
        HRESULT hr = S_OK;
        CUnknown* pUnk = g_PropPageSlots.creators[j](nullptr, &hr);
        ASSERT_NE(nullptr, pUnk) << j;
        EXPECT_EQ(S_OK, hr);
        EXPECT_EQ(1, objects[j].m_cRef) << j;
        // Every other object must still be unreferenced, which proves that entry point j reads
        // slot j and no other.
        for (int k = 0; k < 32; ++k)
        {
            if (k == j) continue;
            EXPECT_EQ(0, objects[k].m_cRef) << j << " made " << k;
        }
        // A new page starts with a count of zero, so it takes one reference first; giving that
        // back destroys the page and releases its object.
        pUnk->NonDelegatingAddRef();
        EXPECT_EQ(0u, pUnk->NonDelegatingRelease());
        EXPECT_EQ(0, objects[j].m_cRef);
    }
}

TEST_F(PageCreationTest, CreatePropPageRefusesAnEmptyOrOutOfRangeSlot)
{
    // 0, 5 and 31 are valid slots with nothing registered; -1 and 32 lie just outside either end.
    for (int nSlot : {0, 5, 31, -1, 32})
    {
        HRESULT hr = S_OK;
        EXPECT_EQ(nullptr, CreatePropPage(nSlot, nullptr, &hr)) << nSlot;
        EXPECT_EQ(E_UNEXPECTED, hr) << nSlot;
    }
}

TEST_F(PageCreationTest, AFactoryWithoutAnObjectOrAnObjectWithoutThePageInterfaceMakesNoPage)
{
    CPageSiteDouble notAPage;  // answers IUnknown and IPropertyPageSite only
    struct
    {
        IUnknown* m_pObject;
        HRESULT m_hrExpected;
    } cases[] = {{nullptr, E_OUTOFMEMORY}, {&notAPage, E_NOINTERFACE}};
    for (const auto& c : cases)
    {
        // Emptying the registry puts the factory in slot 0 again for each case.
        ResetFactoryRegistry();
        m_factory.m_pObject = c.m_pObject;
        ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(&m_factory));
        HRESULT hr = S_OK;
        EXPECT_EQ(nullptr, CreatePropPage(0, nullptr, &hr));
        EXPECT_EQ(c.m_hrExpected, hr);
        EXPECT_EQ(0, notAPage.m_cRef);
        // The half-made page must be gone too, so the count of live objects is back where it
        // began.
        EXPECT_EQ(m_cLiveAtStart, CBaseObject::ObjectsActive());
    }
    HRESULT hr = S_OK;
    // Built directly on null pointers, the constructor reports the same code as a factory that
    // returns no object.
    CPropPage page(nullptr, nullptr, &hr);
    EXPECT_EQ(E_OUTOFMEMORY, hr);
}

TEST_F(PageCreationTest, TheClassObjectCreatesPagesByClassIdentifier)
{
    ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(&m_factory));
    IClassFactory* pClassFactory = nullptr;
    ASSERT_EQ(S_OK, CActiveMovieManager::GetClassObject(m_factory.m_clsid, IID_IClassFactory,
                                                        reinterpret_cast<void**>(&pClassFactory)));
    IPropertyPage* pPage = nullptr;
    ASSERT_EQ(S_OK, pClassFactory->CreateInstance(nullptr, IID_IPropertyPage,
                                                  reinterpret_cast<void**>(&pPage)));
    // The live page and class factory keep the library from being unloaded.
    EXPECT_EQ(S_FALSE, CActiveMovieManager::CanUnloadNow());
    EXPECT_EQ(1, m_object.m_cRef);
    // S_OK means dirty here, so a page reports changes even before it is activated.
    EXPECT_EQ(S_OK, pPage->IsPageDirty());
    EXPECT_EQ(0u, pPage->Release());

    // An interface the page lacks destroys it again; its object is released.
    IUnknown* pOther = nullptr;
    EXPECT_EQ(E_NOINTERFACE, pClassFactory->CreateInstance(nullptr, IID_IPropertyPageSite,
                                                           reinterpret_cast<void**>(&pOther)));
    EXPECT_EQ(0, m_object.m_cRef);
    // Only the last recorded call is compared; it shows the page let go of its object on the way
    // out.
    EXPECT_EQ(std::vector<int>{PageReleaseObject},
              std::vector<int>(m_object.Calls().end() - 1, m_object.Calls().end()));
    EXPECT_EQ(0u, pClassFactory->Release());
}

TEST_F(PageCreationTest, AnAggregatedPageForwardsItsInterfaceToTheOuterUnknown)
{
    ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(&m_factory));
    COuterUnknown outer;
    HRESULT hr = S_OK;
    CUnknown* pInner = g_PropPageSlots.creators[0](&outer, &hr);
    ASSERT_NE(nullptr, pInner);
    ASSERT_EQ(S_OK, hr);
    // This counts on the page itself and leaves the outer object's count at 1.
    EXPECT_EQ(1u, pInner->NonDelegatingAddRef());
    IPropertyPage* pPage = nullptr;
    ASSERT_EQ(S_OK, pInner->NonDelegatingQueryInterface(IID_IPropertyPage,
                                                        reinterpret_cast<void**>(&pPage)));
    // The page's own interface counts on the outer object, which goes from 1 to 2.
    EXPECT_EQ(2, outer.m_cRef);
    IUnknown* pUnk = nullptr;
    ASSERT_EQ(S_OK, pPage->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnk)));
    // Asking the page for IUnknown must give the outer object, or the aggregate would have two
    // identities.
    EXPECT_EQ(static_cast<IUnknown*>(&outer), pUnk);
    pUnk->Release();
    pPage->Release();
    EXPECT_EQ(1, outer.m_cRef);
    // With both outer references returned, the page's own count is the last thing holding it.
    EXPECT_EQ(0u, pInner->NonDelegatingRelease());
    EXPECT_EQ(0, m_object.m_cRef);
}
