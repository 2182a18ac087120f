// The factory registry: limits, the order and number of factory calls, the template
// table with its parallel arrays, the slot tables and the reset.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "FactoryRegistry.h"
#include "FakePlugIn.h"
#include "RecordingSlotTables.h"

namespace
{

// The bounds the contract documents, written out so that a changed constant fails here.
constexpr int kSlotsPerTable = 32;
// Larger than additions can reach: the four slot tables hold 4 x 32 = 128 factories together, so
// the test of a full template table has to set the count by hand.
constexpr int kTemplatesInAll = 160;

// The two identifiers differ in their first field alone. The template tests compare the addresses
// of these constants, not their values.
const CLSID kClsidA = {0x0A11F00D, 0x1, 0x2, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80}};
const CLSID kClsidB = {0x0B11F00D, 0x1, 0x2, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80}};

// Owns the fakes a test adds; every Add makes a new factory of one kind.
class CFactoryPool
{
public:
    // A refused fake stays in the pool as well, so List<TFake>().back() is the factory of the
    // latest Add whether or not it was accepted. Tests rely on this to read the calls made on a
    // refused one.
    template <typename TFake>
    HRESULT Add(const CLSID* pClsid = &kClsidA, const WCHAR* pName = L"fake")
    {
        return CActiveMovieManager::AddFactory(New<TFake>(pClsid, pName));
    }

    // The returned pointer stays good when the vector grows, because only the unique_ptr moves and
    // not the fake it owns.
    template <typename TFake>
    TFake* New(const CLSID* pClsid = &kClsidA, const WCHAR* pName = L"fake")
    {
        std::vector<std::unique_ptr<TFake>>& list = List<TFake>();
        list.emplace_back(new TFake(pClsid, pName));
        return list.back().get();
    }

    // Has no general definition. Each kind of fake needs a specialization below, ahead of the
    // first use of Add or New with that kind.
    template <typename TFake>
    std::vector<std::unique_ptr<TFake>>& List();

private:
    // One list per concrete type, so each fake is deleted as what it is, and a test can read
    // m_calls without a cast.
    std::vector<std::unique_ptr<CInPlaceFake>> m_inPlace;
    std::vector<std::unique_ptr<CBufToBufFake>> m_bufToBuf;
    std::vector<std::unique_ptr<CAsyncFake>> m_async;
    std::vector<std::unique_ptr<CSynthFake>> m_synth;
    std::vector<std::unique_ptr<CFakePageFactory>> m_page;
};

template <>
std::vector<std::unique_ptr<CInPlaceFake>>& CFactoryPool::List<CInPlaceFake>()
{
    return m_inPlace;
}
template <>
std::vector<std::unique_ptr<CBufToBufFake>>& CFactoryPool::List<CBufToBufFake>()
{
    return m_bufToBuf;
}
template <>
std::vector<std::unique_ptr<CAsyncFake>>& CFactoryPool::List<CAsyncFake>()
{
    return m_async;
}
template <>
std::vector<std::unique_ptr<CSynthFake>>& CFactoryPool::List<CSynthFake>()
{
    return m_synth;
}
template <>
std::vector<std::unique_ptr<CFakePageFactory>>& CFactoryPool::List<CFakePageFactory>()
{
    return m_page;
}

// Every test starts and ends with empty tables.
class FactoryRegistryTest : public ::testing::Test
{
protected:
    // The registry is global, so entries left by an earlier test would shift every index checked
    // here. The -1 values keep an earlier test's creation record from passing as this one's.
    void SetUp() override
    {
        ResetFactoryRegistry();
        g_nCreatedTable = -1;
        g_nCreatedSlot = -1;
    }
    // Runs before the fixture's members are destroyed, so the tables let go of their raw factory
    // pointers before m_pool deletes the fakes.
    void TearDown() override { ResetFactoryRegistry(); }

    // Synth factories are counted through the in-place table, which they share. After ordinary
    // additions the sum equals g_cTemplates, since each accepted factory takes one template and
    // one slot.
    static int SlotsInUse()
    {
        return g_InPlaceSlots.count + g_BufToBufSlots.count + g_AsyncSlots.count +
               g_PropPageSlots.count;
    }

    CFactoryPool m_pool;
};

// One row per kind: how to add a fresh factory of it, and the table it fills.
struct KindCase
{
    const char* label;
    FactoryKind kind;
    // A plain function pointer, so the lambdas in the table cannot capture; the running test's
    // pool is passed in instead.
    HRESULT (*pfnAdd)(CFactoryPool& pool);
    // Points at the live counter, so reading through it gives the count at that moment. The
    // InPlace and Synth rows point at the same one.
    const int* pCount;
    const LPFNNewCOMObject* pCreators;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// KindCase. Without it a failure would print the raw bytes of the row.
void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.label;
}

// Five rows but four tables: adding one factory per row gives five templates and leaves two slots
// used in the in-place table.
const KindCase kKinds[] = {
    {"InPlace", FK_INPLACE, [](CFactoryPool& p) { return p.Add<CInPlaceFake>(); },
     &g_InPlaceSlots.count, g_InPlaceSlots.creators},
    {"BufToBuf", FK_BUFTOBUF, [](CFactoryPool& p) { return p.Add<CBufToBufFake>(); },
     &g_BufToBufSlots.count, g_BufToBufSlots.creators},
    {"Async", FK_ASYNC, [](CFactoryPool& p) { return p.Add<CAsyncFake>(); }, &g_AsyncSlots.count,
     g_AsyncSlots.creators},
    {"Synth", FK_SYNTH, [](CFactoryPool& p) { return p.Add<CSynthFake>(); }, &g_InPlaceSlots.count,
     g_InPlaceSlots.creators},
    {"PropPage", FK_PROPPAGE, [](CFactoryPool& p) { return p.Add<CFakePageFactory>(); },
     &g_PropPageSlots.count, g_PropPageSlots.creators},
};

class EachKind : public FactoryRegistryTest, public ::testing::WithParamInterface<KindCase>
{
};

// At the refusal 32 templates are in use, well below 160, so it is the slot table's limit that is
// met here and not the template table's.
TEST_P(EachKind, Its33rdAdditionIsRefusedWithEUnexpectedAndChangesNothing)
{
    const KindCase& c = GetParam();
    for (int i = 0; i < kSlotsPerTable; ++i) ASSERT_EQ(S_OK, c.pfnAdd(m_pool)) << i;

    EXPECT_EQ(E_UNEXPECTED, c.pfnAdd(m_pool));
    EXPECT_EQ(kSlotsPerTable, *c.pCount);
    EXPECT_EQ(kSlotsPerTable, g_cTemplates);
    EXPECT_EQ(g_cTemplates, SlotsInUse());
}

TEST_P(EachKind, AfterTheResetItsNextAdditionTakesTemplateZeroAndSlotZero)
{
    const KindCase& c = GetParam();
    // Every table gets an entry before the reset, so a counter the reset missed would show in the
    // sums. With the extra addition there are six templates, and the shared table holds three
    // slots when the row is InPlace or Synth.
    for (const KindCase& other : kKinds) ASSERT_EQ(S_OK, other.pfnAdd(m_pool)) << other.label;
    ASSERT_EQ(S_OK, c.pfnAdd(m_pool));

    ResetFactoryRegistry();
    EXPECT_EQ(0, g_cTemplates);
    EXPECT_EQ(0, SlotsInUse());

    ASSERT_EQ(S_OK, c.pfnAdd(m_pool));
    EXPECT_EQ(1, g_cTemplates);
    EXPECT_EQ(1, *c.pCount);
    EXPECT_EQ(1, SlotsInUse());
    EXPECT_EQ(c.kind, g_TemplateKinds[0]);
    // Comparing with creators[0] shows that slot zero was taken, which the counts alone would not.
    EXPECT_EQ(c.pCreators[0], g_Templates[0].m_lpfnNew);
}

TEST_P(EachKind, AdditionCallsGetNameThenGetClsidOnceEachAndNothingElse)
{
    const KindCase& c = GetParam();
    ASSERT_EQ(S_OK, c.pfnAdd(m_pool));
    // Comparing whole vectors checks the order, the number and the absence of other calls at once.
    const std::vector<std::string> expected = {"GetName", "GetClsid"};
    std::vector<std::string> calls;
    // The list's type is fixed at compile time, so the kind must be mapped to it by hand. A kind
    // without a case would leave calls empty and fail the comparison.
    switch (c.kind)
    {
        case FK_INPLACE:
            calls = m_pool.List<CInPlaceFake>().back()->m_calls;
            break;
        case FK_BUFTOBUF:
            calls = m_pool.List<CBufToBufFake>().back()->m_calls;
            break;
        case FK_ASYNC:
            calls = m_pool.List<CAsyncFake>().back()->m_calls;
            break;
        case FK_SYNTH:
            calls = m_pool.List<CSynthFake>().back()->m_calls;
            break;
        case FK_PROPPAGE:
            calls = m_pool.List<CFakePageFactory>().back()->m_calls;
            break;
    }
    EXPECT_EQ(expected, calls);
}

// The label becomes part of the test's name, so labels must be unique and hold only characters
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(FactoryRegistry, EachKind, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindCase>& row)
                         { return std::string(row.param.label); });

TEST_F(FactoryRegistryTest, TwentyInPlaceAndTwelveSynthFactoriesFillTheSharedTable)
{
    for (int i = 0; i < 20; ++i) ASSERT_EQ(S_OK, m_pool.Add<CInPlaceFake>());
    for (int i = 0; i < 12; ++i) ASSERT_EQ(S_OK, m_pool.Add<CSynthFake>());

    EXPECT_EQ(E_UNEXPECTED, m_pool.Add<CInPlaceFake>());
    EXPECT_EQ(E_UNEXPECTED, m_pool.Add<CSynthFake>());
    // The last fake in each list is the refused one. Its empty record shows that the limit is
    // checked before the factory is asked for anything.
    EXPECT_TRUE(m_pool.List<CInPlaceFake>().back()->m_calls.empty());
    EXPECT_TRUE(m_pool.List<CSynthFake>().back()->m_calls.empty());
    EXPECT_EQ(32, g_InPlaceSlots.count);
    EXPECT_EQ(32, g_cTemplates);

    // The other tables are still open, so one more of each brings the templates to 32 + 3 = 35.
    EXPECT_EQ(S_OK, m_pool.Add<CBufToBufFake>());
    EXPECT_EQ(S_OK, m_pool.Add<CAsyncFake>());
    EXPECT_EQ(S_OK, m_pool.Add<CFakePageFactory>());
    EXPECT_EQ(35, g_cTemplates);
    EXPECT_EQ(g_cTemplates, SlotsInUse());
}

TEST_F(FactoryRegistryTest, ANullFactoryIsRefusedWithEPointerEvenWhenEveryTableIsFull)
{
    // Loops on the count and not a fixed 32 times, because the InPlace row has already filled the
    // table when the Synth row comes up, which then adds nothing. Hence 128 and not 160.
    for (const KindCase& c : kKinds)
        while (*c.pCount < kSlotsPerTable) ASSERT_EQ(S_OK, c.pfnAdd(m_pool)) << c.label;
    ASSERT_EQ(128, g_cTemplates);

    // The null check has to come before the limit check, or a full table would answer
    // E_UNEXPECTED. The casts pick the overload, as a bare nullptr would fit several.
    EXPECT_EQ(E_POINTER, CActiveMovieManager::AddFactory(static_cast<IInPlaceFactory*>(nullptr)));
    EXPECT_EQ(E_POINTER, CActiveMovieManager::AddFactory(static_cast<IBufToBufFactory*>(nullptr)));
    EXPECT_EQ(E_POINTER, CActiveMovieManager::AddFactory(static_cast<IAsyncFactory*>(nullptr)));
    EXPECT_EQ(E_POINTER, CActiveMovieManager::AddFactory(static_cast<ISynthFactory*>(nullptr)));
    EXPECT_EQ(E_POINTER, CActiveMovieManager::AddFactory(static_cast<IPropPageFactory*>(nullptr)));
    EXPECT_EQ(128, g_cTemplates);
    EXPECT_EQ(g_cTemplates, SlotsInUse());
}

TEST_F(FactoryRegistryTest, ANullFactoryIsRefusedWithEPointerWhenTheTablesAreEmpty)
{
    EXPECT_EQ(E_POINTER, CActiveMovieManager::AddFactory(static_cast<IInPlaceFactory*>(nullptr)));
    EXPECT_EQ(E_POINTER, CActiveMovieManager::AddFactory(static_cast<IPropPageFactory*>(nullptr)));
    EXPECT_EQ(0, g_cTemplates);
    EXPECT_EQ(0, SlotsInUse());
}

TEST_F(FactoryRegistryTest, AFullTemplateTableRefusesAFactoryWhoseSlotTableIsOpen)
{
    // Only the count is changed and the slot tables stay empty, so the refusal can come from the
    // template limit alone. The reset in TearDown clears the forced value.
    g_cTemplates = kTemplatesInAll;
    EXPECT_EQ(E_UNEXPECTED, m_pool.Add<CInPlaceFake>());
    EXPECT_TRUE(m_pool.List<CInPlaceFake>().back()->m_calls.empty());
    EXPECT_EQ(kTemplatesInAll, g_cTemplates);
    EXPECT_EQ(0, g_InPlaceSlots.count);
}

TEST_F(FactoryRegistryTest, EachAdditionFillsTheNextTemplateItsParallelEntriesAndItsSlot)
{
    CInPlaceFake* pInPlace = m_pool.New<CInPlaceFake>(&kClsidA, L"in place");
    CBufToBufFake* pBufToBuf = m_pool.New<CBufToBufFake>(&kClsidB, L"buffer to buffer");
    CSynthFake* pSynth = m_pool.New<CSynthFake>(&kClsidA, L"synth");
    CFakePageFactory* pPage = m_pool.New<CFakePageFactory>(&kClsidB, L"page");
    CAsyncFake* pAsync = m_pool.New<CAsyncFake>(&kClsidA, L"async");
    // The order mixes the kinds so that template and slot indexes drift apart: the synth factory
    // takes template 2 but slot 1 of the in-place table.
    ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(pInPlace));
    ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(pBufToBuf));
    ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(pSynth));
    ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(pPage));
    ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(pAsync));

    struct Expected
    {
        const WCHAR* pName;
        const CLSID* pClsid;
        LPFNNewCOMObject pfnNew;
        FactoryKind kind;
        // Null for the page factory, whose entry carries no info pointer; the filter kinds convert
        // to this base implicitly.
        IPlugInInfo* pInfo;
    };
    const Expected expected[] = {
        {pInPlace->m_pName, &kClsidA, g_InPlaceSlots.creators[0], FK_INPLACE, pInPlace},
        {pBufToBuf->m_pName, &kClsidB, g_BufToBufSlots.creators[0], FK_BUFTOBUF, pBufToBuf},
        {pSynth->m_pName, &kClsidA, g_InPlaceSlots.creators[1], FK_SYNTH, pSynth},
        {pPage->m_pName, &kClsidB, g_PropPageSlots.creators[0], FK_PROPPAGE, nullptr},
        {pAsync->m_pName, &kClsidA, g_AsyncSlots.creators[0], FK_ASYNC, pAsync},
    };
    ASSERT_EQ(5, g_cTemplates);
    for (int n = 0; n < 5; ++n)
    {
        SCOPED_TRACE(n);
        // A pointer comparison: the registry keeps the name's address and not a copy, so the
        // string must outlive the entry. The same holds for the class identifier below.
        EXPECT_EQ(expected[n].pName, g_Templates[n].m_Name);
        EXPECT_EQ(expected[n].pClsid, g_Templates[n].m_ClsID);
        EXPECT_EQ(expected[n].pfnNew, g_Templates[n].m_lpfnNew);
        EXPECT_EQ(nullptr, g_Templates[n].m_lpfnInit);
        EXPECT_EQ(nullptr, g_Templates[n].m_pAMovieSetup_Filter);
        EXPECT_EQ(expected[n].kind, g_TemplateKinds[n]);
        EXPECT_EQ(expected[n].pInfo, g_TemplateInfo[n]);
    }
    // The info pointer is the factory's second base, not the factory's own address.
    EXPECT_NE(static_cast<void*>(pInPlace), static_cast<void*>(g_TemplateInfo[0]));

    EXPECT_EQ(2, g_InPlaceSlots.count);
    // Filter slots are compared through the IFilterFactory base, while the page table is compared
    // with the page factory pointer directly.
    EXPECT_EQ(static_cast<IFilterFactory*>(pInPlace), g_InPlaceSlots.factories[0]);
    EXPECT_EQ(static_cast<IFilterFactory*>(pSynth), g_InPlaceSlots.factories[1]);
    EXPECT_EQ(static_cast<IFilterFactory*>(pBufToBuf), g_BufToBufSlots.factories[0]);
    EXPECT_EQ(static_cast<IFilterFactory*>(pAsync), g_AsyncSlots.factories[0]);
    EXPECT_EQ(pPage, g_PropPageSlots.factories[0]);
    EXPECT_EQ(g_cTemplates, SlotsInUse());
}

TEST_F(FactoryRegistryTest, TheSameFactoryAddedTwiceTakesTwoTemplatesAndTwoSlots)
{
    CInPlaceFake* pFactory = m_pool.New<CInPlaceFake>();
    ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(pFactory));
    ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(pFactory));

    EXPECT_EQ(2, g_cTemplates);
    EXPECT_EQ(2, g_InPlaceSlots.count);
    EXPECT_EQ(g_InPlaceSlots.factories[0], g_InPlaceSlots.factories[1]);
    EXPECT_EQ(g_Templates[0].m_ClsID, g_Templates[1].m_ClsID);
    EXPECT_EQ(g_InPlaceSlots.creators[0], g_Templates[0].m_lpfnNew);
    EXPECT_EQ(g_InPlaceSlots.creators[1], g_Templates[1].m_lpfnNew);
    // Two additions ask for the name and the identifier twice each, so nothing is remembered from
    // the first.
    EXPECT_EQ(4, pFactory->Count("GetName") + pFactory->Count("GetClsid"));
}

TEST_F(FactoryRegistryTest, ARepeatedClassIdentifierIsServedByTheEntryAddedFirst)
{
    // A different identifier goes in first, so the right answer is slot 1. A lookup that always
    // took slot 0, or the last match in slot 2, would fail.
    ASSERT_EQ(S_OK, m_pool.Add<CBufToBufFake>(&kClsidB));
    ASSERT_EQ(S_OK, m_pool.Add<CBufToBufFake>(&kClsidA));
    ASSERT_EQ(S_OK, m_pool.Add<CBufToBufFake>(&kClsidA));

    IClassFactory* pClassFactory = nullptr;
    ASSERT_EQ(S_OK, CActiveMovieManager::GetClassObject(kClsidA, IID_IClassFactory,
                                                        reinterpret_cast<void**>(&pClassFactory)));
    // A marker that is never dereferenced; finding it unchanged shows that the failed creation did
    // not write to the output pointer.
    void* pObject = reinterpret_cast<void*>(static_cast<uintptr_t>(0xdeadbeef));
    EXPECT_EQ(E_RECORDED, pClassFactory->CreateInstance(nullptr, IID_IUnknown, &pObject));
    EXPECT_EQ(reinterpret_cast<void*>(static_cast<uintptr_t>(0xdeadbeef)), pObject);
    EXPECT_EQ(FK_BUFTOBUF, g_nCreatedTable);
    EXPECT_EQ(1, g_nCreatedSlot);
    // Zero shows that the caller held the only reference to the class object.
    EXPECT_EQ(0u, pClassFactory->Release());
}

TEST_F(FactoryRegistryTest, TheRegistryKeepsNullNamesAndClassIdentifiersAsGiven)
{
    // Null results from GetName and GetClsid do not make the addition fail, unlike a null factory
    // pointer; the entry is still counted.
    ASSERT_EQ(S_OK, m_pool.Add<CInPlaceFake>(nullptr, nullptr));
    EXPECT_EQ(nullptr, g_Templates[0].m_Name);
    EXPECT_EQ(nullptr, g_Templates[0].m_ClsID);
    EXPECT_EQ(1, g_cTemplates);
}

}  // namespace
