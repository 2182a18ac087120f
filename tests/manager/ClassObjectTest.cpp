// The class-object road: DllGetClassObject through CActiveMovieManager::GetClassObject,
// the class object's CreateInstance, the in-place entry points and creation function,
// aggregation, and the unload rule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <set>
#include <vector>

#include "FactoryRegistry.h"
#include "FakePlugIn.h"
#include "InPlaceFilter.h"
#include "KindSlotTables.h"

// Fails the next g_cFailNothrowNew allocations made with new (std::nothrow), as the
// library's object allocations are.
static int g_cFailNothrowNew = 0;

// Replaces the global non-throwing form for the whole test program. Each call made while the
// counter is above zero uses up one failure and returns null, so a counter of 1 fails exactly one
// allocation and the next goes to malloc. Plain new is not counted.
void* operator new(std::size_t cb, const std::nothrow_t&) noexcept
{
    if (g_cFailNothrowNew > 0)
    {
        --g_cFailNothrowNew;
        return nullptr;
    }
    // malloc(0) may return null, which a caller would take for a failed allocation, so an empty
    // request asks for one byte.
    return std::malloc(cb ? cb : 1);
}

namespace
{

// The two identifiers differ only in their first field. kClsidOther is never given to a factory
// here, so it stands for a class nobody registered.
const CLSID kClsidPlugIn = {0x0C11F00D, 0x3, 0x4, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}};
const CLSID kClsidOther = {0x0D11F00D, 0x3, 0x4, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}};
// Answered by nothing in these tests. {3E0C5B1A-2D4F-4B6E-8A71-95C2D04F1B37}
const IID IID_INobody = {
    0x3E0C5B1A, 0x2D4F, 0x4B6E, {0x8A, 0x71, 0x95, 0xC2, 0xD0, 0x4F, 0x1B, 0x37}};

// Put into output pointers before a call, so that an output left alone (still this value) can be
// told from one set to null. It is only compared, never dereferenced.
void* const kPoison = reinterpret_cast<void*>(static_cast<uintptr_t>(0xdeadbeef));

// Outer object of an aggregate: counts its references and answers only IUnknown.
class COuterUnknown : public IUnknown
{
public:
    // The query is counted before the interface is checked, so refused queries count too. A test
    // uses the count to show that a query on the filter really reached the outer object.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        ++m_cQueries;
        if (riid != IID_IUnknown)
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        AddRef();
        return S_OK;
    }
    // The count starts at 1 for the test's own hold and Release never deletes, because the tests
    // keep this object on the stack. Balanced use brings the count back to 1.
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--m_cRef); }

    LONG m_cRef = 1;
    int m_cQueries = 0;
};

// Empty registry at the start and end of every test, and every object gone at the end.
class ClassObjectTest : public ::testing::Test
{
protected:
    // The registry outlives a single test, so it is emptied before the test adds its own
    // factories. The live object count is kept as a baseline and later checks are relative to it.
    void SetUp() override
    {
        ResetFactoryRegistry();
        m_cLiveAtStart = CBaseObject::ObjectsActive();
    }
    // A failure that was armed but not used up is cancelled first, or it would hit an allocation
    // in a later test. The registry is emptied last, while the fixture's factory still exists.
    void TearDown() override
    {
        g_cFailNothrowNew = 0;
        EXPECT_EQ(m_cLiveAtStart, CBaseObject::ObjectsActive());
        EXPECT_EQ(0, m_processor.m_cRef);
        ResetFactoryRegistry();
    }

    // The caller owns the returned reference and must release it. A failure here is recorded
    // without ending the test, and the result is then null, so callers assert on the pointer
    // before using it.
    IClassFactory* ClassObject(REFCLSID clsid = kClsidPlugIn)
    {
        IClassFactory* pClassFactory = nullptr;
        EXPECT_EQ(S_OK, CActiveMovieManager::GetClassObject(
                            clsid, IID_IClassFactory, reinterpret_cast<void**>(&pClassFactory)));
        return pClassFactory;
    }

    LONG m_cLiveAtStart = 0;
    CFakeProcessor m_processor;
    // Must stay below m_processor, because members are built in declaration order and this one
    // takes the processor's object. It is not registered by the fixture; a test that needs it
    // calls AddFactory itself.
    CInPlaceFake m_factory{&kClsidPlugIn, L"in place", m_processor.Object()};
};

struct GetClassObjectCase
{
    const char* label;
    const CLSID* pClsid;
    const IID* pIid;
    HRESULT hrExpected;
};

// googletest finds this overload by argument-dependent lookup and prints the row's label instead
// of the bytes of the struct.
void PrintTo(const GetClassObjectCase& c, std::ostream* os)
{
    *os << c.label;
}

// The first two rows fix the order of the checks: an unsupported interface gives E_NOINTERFACE
// whether or not the class is registered. CLASS_E_CLASSNOTAVAILABLE is the answer only when the
// interface itself is acceptable.
const GetClassObjectCase kGetClassObjectCases[] = {
    {"AnotherInterfaceOfARegisteredClass", &kClsidPlugIn, &IID_IPersist, E_NOINTERFACE},
    {"AnotherInterfaceOfAnUnregisteredClass", &kClsidOther, &IID_IPersist, E_NOINTERFACE},
    {"ClassFactoryOfAnUnregisteredClass", &kClsidOther, &IID_IClassFactory,
     CLASS_E_CLASSNOTAVAILABLE},
    {"UnknownOfAnUnregisteredClass", &kClsidOther, &IID_IUnknown, CLASS_E_CLASSNOTAVAILABLE},
};

class GetClassObjectRefuses : public ClassObjectTest,
                              public ::testing::WithParamInterface<GetClassObjectCase>
{
};

TEST_P(GetClassObjectRefuses, WithItsCodeAndLeavesTheOutputUntouched)
{
    // The factory is registered for every row, so the rows for the other class are refused by
    // comparison of identifiers and not because the registry is empty.
    ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(&m_factory));
    void* pv = kPoison;
    EXPECT_EQ(GetParam().hrExpected,
              CActiveMovieManager::GetClassObject(*GetParam().pClsid, *GetParam().pIid, &pv));
    EXPECT_EQ(kPoison, pv);
    EXPECT_EQ(0, m_factory.Count("CreateInstance"));
}

INSTANTIATE_TEST_SUITE_P(ClassObject, GetClassObjectRefuses,
                         ::testing::ValuesIn(kGetClassObjectCases),
                         [](const ::testing::TestParamInfo<GetClassObjectCase>& row)
                         { return std::string(row.param.label); });

TEST_F(ClassObjectTest, GetClassObjectHandsOutAClassObjectForUnknownAndClassFactory)
{
    ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(&m_factory));
    for (const IID* pIid : {&IID_IUnknown, &IID_IClassFactory})
    {
        IUnknown* pUnk = static_cast<IUnknown*>(kPoison);
        ASSERT_EQ(S_OK, CActiveMovieManager::GetClassObject(kClsidPlugIn, *pIid,
                                                            reinterpret_cast<void**>(&pUnk)));
        // The class object counts as a live object by itself, before any filter is made, and that
        // alone must keep the module loaded.
        EXPECT_EQ(m_cLiveAtStart + 1, CBaseObject::ObjectsActive());
        EXPECT_EQ(S_FALSE, CActiveMovieManager::CanUnloadNow());
        // Zero shows that the caller held the only reference. It also brings the live count back
        // to the baseline, which the second pass relies on.
        EXPECT_EQ(0u, pUnk->Release());
    }
    EXPECT_EQ(0, m_factory.Count("CreateInstance"));
}

// The library's own page, with no plug-in factory added: its class object makes pages.
TEST_F(ClassObjectTest, TheGenericParameterPageIsServedAfterThePlugInsClasses)
{
    IClassFactory* pClass = static_cast<IClassFactory*>(kPoison);
    ASSERT_EQ(S_OK, CActiveMovieManager::GetClassObject(CLSID_DspParameterPage, IID_IClassFactory,
                                                        reinterpret_cast<void**>(&pClass)));
    IPropertyPage* pPage = nullptr;
    ASSERT_EQ(S_OK,
              pClass->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&pPage)));
    // The page goes before its class object, and the class object's count then still falls to
    // zero, so the page left no reference on it.
    EXPECT_EQ(0u, pPage->Release());
    EXPECT_EQ(0u, pClass->Release());
    void* pv = kPoison;
    EXPECT_EQ(E_NOINTERFACE,
              CActiveMovieManager::GetClassObject(CLSID_DspParameterPage, IID_IPersist, &pv));
    EXPECT_EQ(kPoison, pv);
}

// Unlike the refusals in the table above, which leave the output as passed, a failed allocation
// sets it to null.
TEST_F(ClassObjectTest, AClassObjectThatCannotBeAllocatedGivesEOutOfMemoryAndANullOutput)
{
    ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(&m_factory));
    void* pv = kPoison;
    g_cFailNothrowNew = 1;
    EXPECT_EQ(E_OUTOFMEMORY,
              CActiveMovieManager::GetClassObject(kClsidPlugIn, IID_IClassFactory, &pv));
    EXPECT_EQ(nullptr, pv);
}

TEST_F(ClassObjectTest, TheClassObjectAnswersOnlyUnknownAndClassFactory)
{
    ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(&m_factory));
    IClassFactory* pClassFactory = ClassObject();
    ASSERT_NE(nullptr, pClassFactory);

    void* pv = kPoison;
    // The class object's own QueryInterface nulls the output when it refuses, whereas
    // GetClassObject leaves it untouched for the same interface.
    EXPECT_EQ(E_NOINTERFACE, pClassFactory->QueryInterface(IID_IPersist, &pv));
    EXPECT_EQ(nullptr, pv);
    EXPECT_EQ(E_POINTER, pClassFactory->QueryInterface(IID_IUnknown, nullptr));
    ASSERT_EQ(S_OK, pClassFactory->QueryInterface(IID_IUnknown, &pv));
    EXPECT_EQ(static_cast<IUnknown*>(pClassFactory), pv);
    // The successful query raised the count from 1 to 2, so the first release leaves 1 and the
    // second destroys the object.
    EXPECT_EQ(1u, pClassFactory->Release());
    EXPECT_EQ(0u, pClassFactory->Release());
}

// One row per refusal of IClassFactory::CreateInstance.
enum Arrangement
{
    AR_NONE,
    AR_EMPTY_SLOT,       // the template's slot holds no factory
    AR_NO_MEMORY,        // the wrapper's allocation fails
    AR_NULL_OBJECT,      // the factory's CreateInstance returns null
    AR_NOT_A_PROCESSOR,  // the plug-in object lacks IPlugInProcessor
};

struct CreateCase
{
    const char* label;
    Arrangement arrangement;
    bool bOuter;
    bool bNullOutput;
    const IID* pIid;
    HRESULT hrExpected;
    bool bOutputNulled;          // else left as passed
    int cFactoryCreateInstance;  // calls of the factory's CreateInstance
};

void PrintTo(const CreateCase& c, std::ostream* os)
{
    *os << c.label;
}

// The last column shows how far creation gets. The wrapper is allocated before the factory is
// asked for its object, so a failed allocation expects 0 calls, while a null or unsuitable object
// expects 1. Only the last row nulls the output: there the plug-in's object is sound and just the
// requested interface is refused.
const CreateCase kCreateCases[] = {
    {"NullOutput", AR_NONE, false, true, &IID_IUnknown, E_POINTER, false, 0},
    {"OuterUnknownWithAnotherInterface", AR_NONE, true, false, &IID_IBaseFilter, E_NOINTERFACE,
     false, 0},
    {"EmptySlot", AR_EMPTY_SLOT, false, false, &IID_IBaseFilter, E_UNEXPECTED, false, 0},
    {"WrapperCannotBeAllocated", AR_NO_MEMORY, false, false, &IID_IBaseFilter, E_OUTOFMEMORY, false,
     0},
    {"FactoryMakesNoObject", AR_NULL_OBJECT, false, false, &IID_IBaseFilter, E_OUTOFMEMORY, false,
     1},
    {"ObjectIsNoProcessor", AR_NOT_A_PROCESSOR, false, false, &IID_IBaseFilter, E_NOINTERFACE,
     false, 1},
    {"InterfaceNobodyAnswers", AR_NONE, false, false, &IID_INobody, E_NOINTERFACE, true, 1},
};

class CreateInstanceRefuses : public ClassObjectTest,
                              public ::testing::WithParamInterface<CreateCase>
{
};

TEST_P(CreateInstanceRefuses, WithItsCodeAndLeavesNoObjectBehind)
{
    const CreateCase& c = GetParam();
    // Constructed with false, it lacks the processor interface. It is declared ahead of the class
    // object so that its reference count can still be checked after the refusal.
    CFakeProcessor notAProcessor(false);
    if (c.arrangement == AR_NULL_OBJECT) m_factory.m_pObject = nullptr;
    if (c.arrangement == AR_NOT_A_PROCESSOR) m_factory.m_pObject = notAProcessor.Object();
    ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(&m_factory));
    // The registry was empty, so the factory went into slot 0. Clearing the slot after AddFactory
    // leaves the class registered, and the class object can still be obtained; only creation finds
    // nothing.
    if (c.arrangement == AR_EMPTY_SLOT) g_InPlaceSlots.factories[0] = nullptr;
    IClassFactory* pClassFactory = ClassObject();
    ASSERT_NE(nullptr, pClassFactory);
    COuterUnknown outer;

    void* pv = kPoison;
    // Armed only after the class object exists. Its own allocation uses the same operator and
    // would otherwise use up the failure.
    if (c.arrangement == AR_NO_MEMORY) g_cFailNothrowNew = 1;
    EXPECT_EQ(c.hrExpected, pClassFactory->CreateInstance(c.bOuter ? &outer : nullptr, *c.pIid,
                                                          c.bNullOutput ? nullptr : &pv));
    EXPECT_EQ(c.bOutputNulled ? nullptr : kPoison, pv);
    EXPECT_EQ(c.cFactoryCreateInstance, m_factory.Count("CreateInstance"));
    // The one extra object is the class object itself, so a wrapper that was begun and then
    // abandoned has been destroyed.
    EXPECT_EQ(m_cLiveAtStart + 1, CBaseObject::ObjectsActive());
    EXPECT_EQ(0, notAProcessor.m_cRef);
    EXPECT_EQ(1, outer.m_cRef);
    EXPECT_EQ(0u, pClassFactory->Release());
}

INSTANTIATE_TEST_SUITE_P(ClassObject, CreateInstanceRefuses, ::testing::ValuesIn(kCreateCases),
                         [](const ::testing::TestParamInfo<CreateCase>& row)
                         { return std::string(row.param.label); });

TEST_F(ClassObjectTest, CreateInPlaceFilterTreatsASlotOutsideTheTableAsEmpty)
{
    // These are the nearest values on either side of the valid range, 0 to FACTORY_SLOTS - 1. The
    // result starts as S_OK, so the error seen afterwards must have been written by the call.
    for (int nSlot : {-1, FACTORY_SLOTS})
    {
        HRESULT hr = S_OK;
        EXPECT_EQ(nullptr, CreateInPlaceFilter(nSlot, nullptr, &hr)) << nSlot;
        EXPECT_EQ(E_UNEXPECTED, hr) << nSlot;
    }
}

TEST_F(ClassObjectTest, AnAggregatedFilterHandsOutItsNonDelegatingUnknownForIUnknown)
{
    ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(&m_factory));
    IClassFactory* pClassFactory = ClassObject();
    ASSERT_NE(nullptr, pClassFactory);
    COuterUnknown outer;

    IUnknown* pInner = static_cast<IUnknown*>(kPoison);
    ASSERT_EQ(S_OK, pClassFactory->CreateInstance(&outer, IID_IUnknown,
                                                  reinterpret_cast<void**>(&pInner)));
    EXPECT_EQ(0u, pClassFactory->Release());
    ASSERT_NE(static_cast<IUnknown*>(&outer), pInner);
    // The inner object keeps no reference on its outer. If it did, the two would hold each other
    // and neither could be destroyed.
    EXPECT_EQ(1, outer.m_cRef);

    // The inner unknown answers for itself; the filter's interfaces belong to the outer.
    IUnknown* pSame = nullptr;
    ASSERT_EQ(S_OK, pInner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pSame)));
    EXPECT_EQ(pInner, pSame);
    EXPECT_EQ(1u, pSame->Release());
    IBaseFilter* pFilter = nullptr;
    ASSERT_EQ(S_OK, pInner->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)));
    // The filter interface delegates its counting, so the reference taken through the inner
    // unknown lands on the outer object: 1 becomes 2. The query below makes it 3, and the two
    // releases return it to 1.
    EXPECT_EQ(2, outer.m_cRef);
    IUnknown* pOwner = nullptr;
    ASSERT_EQ(S_OK, pFilter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pOwner)));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), pOwner);
    EXPECT_EQ(1, outer.m_cQueries);
    pOwner->Release();
    pFilter->Release();
    EXPECT_EQ(1, outer.m_cRef);

    EXPECT_EQ(0u, pInner->Release());
    EXPECT_EQ(1, outer.m_cRef);
}

TEST_F(ClassObjectTest, ASoftSynthClassIdentifierYieldsAnInPlaceFilterAroundItsProcessor)
{
    CSynthFake synth(&kClsidPlugIn, L"synth", m_processor.Object());
    ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(&synth));
    IClassFactory* pClassFactory = ClassObject();
    ASSERT_NE(nullptr, pClassFactory);

    IBaseFilter* pFilter = static_cast<IBaseFilter*>(kPoison);
    ASSERT_EQ(S_OK, pClassFactory->CreateInstance(nullptr, IID_IBaseFilter,
                                                  reinterpret_cast<void**>(&pFilter)));
    EXPECT_EQ(0u, pClassFactory->Release());
    EXPECT_EQ(1, synth.Count("CreateInstance"));
    // The filter holds one reference on the processor for as long as it lives; the count is back
    // at 0 once the filter is released.
    EXPECT_EQ(1, m_processor.m_cRef);
    CLSID clsid = {};
    EXPECT_EQ(S_OK, pFilter->GetClassID(&clsid));
    EXPECT_EQ(kClsidPlugIn, clsid);
    IFakeProbe* pProbe = nullptr;
    ASSERT_EQ(S_OK, pFilter->QueryInterface(IID_IFakeProbe, reinterpret_cast<void**>(&pProbe)));
    EXPECT_EQ(42, pProbe->Answer());
    pProbe->Release();
    EXPECT_EQ(S_FALSE, CActiveMovieManager::CanUnloadNow());
    EXPECT_EQ(0u, pFilter->Release());
    EXPECT_EQ(0, m_processor.m_cRef);

    // The same entry point, called directly, builds a CInPlaceFilter.
    HRESULT hr = E_FAIL;
    // The synth is the only factory registered in this test, so its template is the first entry.
    CUnknown* pObject = g_Templates[0].m_lpfnNew(nullptr, &hr);
    ASSERT_NE(nullptr, pObject);
    EXPECT_EQ(S_OK, hr);
    EXPECT_NE(nullptr, dynamic_cast<CInPlaceFilter*>(pObject));
    // A newly created object starts with a count of 0. It needs this reference before the release
    // below can bring it to zero and destroy it.
    pObject->NonDelegatingAddRef();
    EXPECT_EQ(0u, pObject->NonDelegatingRelease());
}

TEST_F(ClassObjectTest, EntryPointJOfTheInPlaceTableCreatesFromTheFactoryInSlotJ)
{
    std::vector<std::unique_ptr<CFakeProcessor>> processors;
    std::vector<std::unique_ptr<CInPlaceFake>> factories;
    // All the factories share one class identifier, so only the slot tells them apart. AddFactory
    // has to accept the duplicates and fill the slots in order.
    for (int j = 0; j < FACTORY_SLOTS; ++j)
    {
        processors.emplace_back(new CFakeProcessor());
        factories.emplace_back(
            new CInPlaceFake(&kClsidPlugIn, L"slot", processors.back()->Object()));
        ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(factories.back().get()));
    }
    for (int j = 0; j < FACTORY_SLOTS; ++j)
    {
        HRESULT hr = E_FAIL;
        CUnknown* pObject = g_InPlaceSlots.creators[j](nullptr, &hr);
        ASSERT_NE(nullptr, pObject) << j;
        EXPECT_EQ(S_OK, hr);
        EXPECT_EQ(1, processors[j]->m_cRef) << j;
        pObject->NonDelegatingAddRef();
        EXPECT_EQ(0u, pObject->NonDelegatingRelease());
    }
    // Checked after all the entry points have run: one that used a neighbour's slot would leave
    // one factory with 2 calls and another with 0.
    for (int j = 0; j < FACTORY_SLOTS; ++j)
    {
        EXPECT_EQ(1, factories[j]->Count("CreateInstance")) << j;
        EXPECT_EQ(0, processors[j]->m_cRef) << j;
    }
}

TEST_F(ClassObjectTest, CanUnloadNowAnswersSFalseWhileAFilterAClassObjectOrALockLives)
{
    // CanUnloadNow looks at the whole module, not at a difference from the baseline, so this test
    // only makes sense if nothing is alive when it starts.
    ASSERT_EQ(0, m_cLiveAtStart);
    ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(&m_factory));
    EXPECT_EQ(S_OK, CActiveMovieManager::CanUnloadNow());

    IClassFactory* pClassFactory = ClassObject();
    ASSERT_NE(nullptr, pClassFactory);
    EXPECT_EQ(S_FALSE, CActiveMovieManager::CanUnloadNow());
    IUnknown* pFilter = nullptr;
    ASSERT_EQ(S_OK, pClassFactory->CreateInstance(nullptr, IID_IUnknown,
                                                  reinterpret_cast<void**>(&pFilter)));
    EXPECT_EQ(S_OK, pClassFactory->LockServer(TRUE));
    EXPECT_EQ(0u, pClassFactory->Release());
    EXPECT_EQ(S_FALSE, CActiveMovieManager::CanUnloadNow());

    // With the filter gone the server lock is all that remains, and it must be enough to keep the
    // module loaded.
    EXPECT_EQ(0u, pFilter->Release());
    EXPECT_EQ(S_FALSE, CActiveMovieManager::CanUnloadNow());

    pClassFactory = ClassObject();
    ASSERT_NE(nullptr, pClassFactory);
    // The lock belongs to the module and not to the class object that took it, so a second class
    // object can undo it.
    EXPECT_EQ(S_OK, pClassFactory->LockServer(FALSE));
    EXPECT_EQ(0u, pClassFactory->Release());
    EXPECT_EQ(S_OK, CActiveMovieManager::CanUnloadNow());
}

TEST_F(ClassObjectTest, EveryKindsTableHas32DistinctEntryPoints)
{
    // One table for each kind of object a factory can make; each holds FACTORY_SLOTS entry points.
    const LPFNNewCOMObject* const tables[] = {g_InPlaceSlots.creators, g_BufToBufSlots.creators,
                                              g_AsyncSlots.creators, g_PropPageSlots.creators};
    std::set<LPFNNewCOMObject> all;
    for (const LPFNNewCOMObject* pCreators : tables)
    {
        const std::set<LPFNNewCOMObject> creators(pCreators, pCreators + FACTORY_SLOTS);
        // A set drops duplicates, so two slots sharing a function would give fewer than 32.
        EXPECT_EQ(32u, creators.size());
        EXPECT_EQ(0u, creators.count(nullptr));
        all.insert(creators.begin(), creators.end());
    }
    // 128 distinct functions in total: an entry point shared between two kinds would pass the
    // check on each table and be caught only here.
    EXPECT_EQ(4u * 32u, all.size());
}

}  // namespace
