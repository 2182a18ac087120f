// Each test filter aggregated by an outer unknown: its interfaces forward IUnknown to
// the outer object, and its non-delegating unknown owns the object's life; the WAV
// writer's seeking pass-through, aggregated in turn, counts on the same outer object.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include "PushSource.h"
#include "RecordingSink.h"
#include "SupportTestHelpers.h"
#include "WavWriterFilter.h"

namespace
{

// An outer object that answers no interface and counts what reaches it.
class COuterUnknown : public IUnknown
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override
    {
        ++m_cQueries;
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_cRefs); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--m_cRefs); }

    LONG m_cQueries = 0;
    LONG m_cRefs = 1;
};

struct AggregateCase
{
    const char* m_pLabel;
    HRESULT (*m_pfnCreate)(LPUNKNOWN pOuter, CBaseFilter** ppFilter);
};

const AggregateCase kFilters[] = {
    {"PushSource",
     [](LPUNKNOWN pOuter, CBaseFilter** pp)
     {
         CPushSource* p = nullptr;
         const HRESULT hr = CPushSource::Create(CPushSource::Config(), pOuter, &p);
         *pp = p;
         return hr;
     }},
    {"RecordingSink",
     [](LPUNKNOWN pOuter, CBaseFilter** pp)
     {
         CRecordingSink* p = nullptr;
         const HRESULT hr = CRecordingSink::Create(CRecordingSink::Config(), pOuter, &p);
         *pp = p;
         return hr;
     }},
    {"WavWriter",
     [](LPUNKNOWN pOuter, CBaseFilter** pp)
     {
         CWavWriterFilter* p = nullptr;
         const HRESULT hr = CWavWriterFilter::Create(pOuter, &p);
         *pp = p;
         return hr;
     }},
};

class AggregatedFilter : public ::testing::TestWithParam<AggregateCase>
{
};

TEST_P(AggregatedFilter, ForwardsIUnknownToTheOuterObjectAndDiesWithItsInnerUnknown)
{
    const LONG lObjects = CBaseObject::ObjectsActive();
    COuterUnknown outer;
    CBaseFilter* pFilter = nullptr;
    ASSERT_EQ(S_OK, GetParam().m_pfnCreate(&outer, &pFilter));
    EXPECT_EQ(1, outer.m_cRefs);  // the inner object holds no reference to its outer

    void* pv = reinterpret_cast<void*>(static_cast<uintptr_t>(0xdeadbeef));
    EXPECT_EQ(E_NOINTERFACE, pFilter->QueryInterface(IID_IMediaFilter, &pv));
    EXPECT_EQ(1, outer.m_cQueries);
    EXPECT_EQ(nullptr, pv);

    IBaseFilter* pBase = nullptr;
    ASSERT_EQ(S_OK, pFilter->NonDelegatingQueryInterface(IID_IBaseFilter,
                                                         reinterpret_cast<void**>(&pBase)));
    EXPECT_EQ(2, outer.m_cRefs);  // the interface's reference belongs to the outer object
    pBase->Release();
    EXPECT_EQ(1, outer.m_cRefs);

    EXPECT_EQ(0u, pFilter->NonDelegatingRelease());
    EXPECT_EQ(lObjects, CBaseObject::ObjectsActive());
}

INSTANTIATE_TEST_SUITE_P(Filters, AggregatedFilter, ::testing::ValuesIn(kFilters),
                         [](const ::testing::TestParamInfo<AggregateCase>& p)
                         { return p.param.m_pLabel; });

TEST(AggregatedWavWriter, SeekingPassThroughCountsOnTheOuterObjectAndDiesWithTheWriter)
{
    const LONG lObjects = CBaseObject::ObjectsActive();
    COuterUnknown outer;
    CWavWriterFilter* pWriter = nullptr;
    ASSERT_EQ(S_OK, CWavWriterFilter::Create(&outer, &pWriter));

    IMediaSeeking* pSeeking = nullptr;
    ASSERT_EQ(S_OK, pWriter->NonDelegatingQueryInterface(IID_IMediaSeeking,
                                                         reinterpret_cast<void**>(&pSeeking)));
    EXPECT_EQ(2, outer.m_cRefs);  // the pass-through holds no reference to the writer

    // Its IUnknown goes to the writer's outer object, not to the writer.
    void* pv = reinterpret_cast<void*>(static_cast<uintptr_t>(0xdeadbeef));
    EXPECT_EQ(E_NOINTERFACE, pSeeking->QueryInterface(IID_IBaseFilter, &pv));
    EXPECT_EQ(1, outer.m_cQueries);
    EXPECT_EQ(nullptr, pv);
    EXPECT_EQ(3u, pSeeking->AddRef());
    EXPECT_EQ(2u, pSeeking->Release());
    EXPECT_EQ(1u, pSeeking->Release());
    EXPECT_EQ(1, outer.m_cRefs);

    EXPECT_EQ(0u, pWriter->NonDelegatingRelease());
    EXPECT_EQ(lObjects, CBaseObject::ObjectsActive());
    EXPECT_EQ(1, outer.m_cRefs);
}

}  // namespace
