// CUnknown: reference counting, aggregation behind an outer unknown and the live count.
#include <gtest/gtest.h>

#include "combase.h"
#include "testfilters.h"

namespace
{

// {7A3C1D20-5E57-4B1D-9C70-2D0F6B1E0001}
const IID IID_ITestThing = {
    0x7a3c1d20, 0x5e57, 0x4b1d, {0x9c, 0x70, 0x2d, 0x0f, 0x6b, 0x1e, 0x00, 0x01}};

struct ITestThing : public IUnknown
{
    virtual int STDMETHODCALLTYPE Value() = 0;
};

// Reports its destruction through a counter owned by the test, because the object itself can't be
// inspected once its last reference is gone. The counter must outlive the object.
class CThing : public CUnknown, public ITestThing
{
public:
    CThing(LPUNKNOWN pOuter, int* pcDestroyed)
        : CUnknown(L"Thing", pOuter), m_pcDestroyed(pcDestroyed)
    {
    }
    ~CThing() override { ++*m_pcDestroyed; }

    DECLARE_IUNKNOWN

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv && IsEqualIID(riid, IID_ITestThing))
            return GetInterface(static_cast<ITestThing*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    int STDMETHODCALLTYPE Value() override { return 42; }
    // Reads the object's own count, which under aggregation stays separate from the count that its
    // interfaces change.
    LONG Refs() const { return m_cRef; }

private:
    int* m_pcDestroyed;
};

// Outer object: counts its own references, answers IUnknown itself and hands every
// other interface to the inner object, counting the calls that reach it.
class COuter : public IUnknown
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        m_cQueries++;
        if (IsEqualIID(riid, IID_IUnknown))
        {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        // Calls the non-delegating version on purpose: the ordinary QueryInterface of an
        // aggregated object leads back to this method and would recurse without end.
        return m_pInner ? m_pInner->NonDelegatingQueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--m_cRef); }

    LONG m_cRef = 1;
    int m_cQueries = 0;
    // Not counted here. It is filled in after construction, since the inner object needs the
    // outer's address first.
    INonDelegatingUnknown* m_pInner = nullptr;
};

TEST(CUnknownTest, ObjectStartsWithoutAReferenceAndDiesWithTheLast)
{
    const LONG cObjects = CBaseObject::ObjectsActive();
    int cDestroyed = 0;
    CThing* pThing = new CThing(nullptr, &cDestroyed);
    // The creator holds nothing yet, so the first successful query brings the count to 1 and the
    // matching release destroys the object.
    EXPECT_EQ(0, pThing->Refs());
    EXPECT_EQ(cObjects + 1, CBaseObject::ObjectsActive());

    ITestThing* pItf = nullptr;
    ASSERT_EQ(S_OK,
              pThing->NonDelegatingQueryInterface(IID_ITestThing, reinterpret_cast<void**>(&pItf)));
    EXPECT_EQ(42, pItf->Value());
    // The query left the count at 1, so AddRef returns 2.
    EXPECT_EQ(2u, pItf->AddRef());
    EXPECT_EQ(1u, pItf->Release());
    EXPECT_EQ(0, cDestroyed);

    EXPECT_EQ(0u, pItf->Release());
    EXPECT_EQ(1, cDestroyed);
    EXPECT_EQ(cObjects, CBaseObject::ObjectsActive());
}

TEST(CUnknownTest, UnknownInterfaceIsTheNonDelegatingUnknown)
{
    int cDestroyed = 0;
    CThing* pThing = new CThing(nullptr, &cDestroyed);
    IUnknown* pUnk = nullptr;
    ASSERT_EQ(S_OK,
              pThing->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnk)));
    // Without an outer, the object is its own owner and GetOwner yields its non-delegating
    // unknown.
    EXPECT_EQ(pThing->GetOwner(), pUnk);

    ITestThing* pItf = nullptr;
    ASSERT_EQ(S_OK, pUnk->QueryInterface(IID_ITestThing, reinterpret_cast<void**>(&pItf)));
    IUnknown* pUnk2 = nullptr;
    ASSERT_EQ(S_OK, pItf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnk2)));
    // COM identity: asking for IUnknown through any interface must give the same pointer.
    EXPECT_EQ(pUnk, pUnk2);
    IPersist* pNone = reinterpret_cast<IPersist*>(0xdeadbeef);
    EXPECT_EQ(E_NOINTERFACE, pUnk->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&pNone)));
    EXPECT_EQ(nullptr, pNone);
    EXPECT_EQ(E_POINTER, pUnk->QueryInterface(IID_IUnknown, nullptr));
    // The references are pUnk, pItf and pUnk2; the two failed queries added none.
    EXPECT_EQ(3, pThing->Refs());

    pUnk2->Release();
    pItf->Release();
    EXPECT_EQ(0u, pUnk->Release());
    EXPECT_EQ(1, cDestroyed);
}

TEST(CUnknownTest, AggregatedObjectDelegatesItsInterfacesToTheOuter)
{
    const LONG cObjects = CBaseObject::ObjectsActive();
    int cDestroyed = 0;
    COuter outer;
    CThing* pThing = new CThing(&outer, &cDestroyed);
    outer.m_pInner = pThing;
    EXPECT_EQ(static_cast<IUnknown*>(&outer), pThing->GetOwner());
    // Takes the count from 0 to 1. The matching NonDelegatingRelease at the end is what destroys
    // the inner object.
    EXPECT_EQ(1u, pThing->NonDelegatingAddRef());  // the outer's hold on the inner

    // The inner interface's references are the outer's, never the inner's.
    ITestThing* pItf = nullptr;
    ASSERT_EQ(S_OK, outer.QueryInterface(IID_ITestThing, reinterpret_cast<void**>(&pItf)));
    // The outer started at 1 and the inner's interface added one, while the inner's own count
    // stays at 1.
    EXPECT_EQ(2, outer.m_cRef);
    EXPECT_EQ(1, pThing->Refs());
    EXPECT_EQ(3u, pItf->AddRef());
    EXPECT_EQ(2u, pItf->Release());

    IUnknown* pUnk = nullptr;
    const int cQueries = outer.m_cQueries;
    ASSERT_EQ(S_OK, pItf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnk)));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), pUnk);
    // One more query on the outer shows that pItf passed the request on instead of answering for
    // itself.
    EXPECT_EQ(cQueries + 1, outer.m_cQueries);
    EXPECT_EQ(2u, pUnk->Release());
    EXPECT_EQ(1u, pItf->Release());
    EXPECT_EQ(1, pThing->Refs());

    EXPECT_EQ(0u, pThing->NonDelegatingRelease());
    EXPECT_EQ(1, cDestroyed);
    // Destroying the inner object leaves the outer's count at its starting value, so the inner
    // never held a reference to its outer.
    EXPECT_EQ(1, outer.m_cRef);
    EXPECT_EQ(cObjects, CBaseObject::ObjectsActive());
}

TEST(CUnknownTest, GetInterfaceAddsOneReference)
{
    CAllocatorDouble object;
    void* pv = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(S_OK, GetInterface(static_cast<IMemAllocator*>(&object), &pv));
    EXPECT_EQ(static_cast<IMemAllocator*>(&object), pv);
    EXPECT_EQ(2, object.RefCount());
    object.Release();
    EXPECT_EQ(E_POINTER, GetInterface(static_cast<IMemAllocator*>(&object), nullptr));
    EXPECT_EQ(1, object.RefCount());
}

TEST(CUnknownTest, AggregatedFilterCountsItsAndItsPinsReferencesOnTheOuter)
{
    const LONG cObjects = CBaseObject::ObjectsActive();
    COuter outer;
    CTestFilter* pFilter = CTestFilter::Create(PINDIR_OUTPUT, &outer);
    outer.m_pInner = pFilter;

    IBaseFilter* pBase = nullptr;
    ASSERT_EQ(S_OK, outer.QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pBase)));
    EXPECT_EQ(2, outer.m_cRef);
    EXPECT_EQ(3u, pBase->AddRef());
    EXPECT_EQ(2u, pBase->Release());
    // A pin has no lifetime of its own. Its references go to its filter and from there to the
    // outer, so the count climbs from 2 to 3 just as it did through pBase.
    EXPECT_EQ(3u, pFilter->Pin()->AddRef());
    EXPECT_EQ(2u, pFilter->Pin()->Release());
    IUnknown* pUnk = nullptr;
    ASSERT_EQ(S_OK, pBase->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnk)));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), pUnk);
    pUnk->Release();
    EXPECT_EQ(1u, pBase->Release());

    // Create hands back the filter with one non-delegating reference, and releasing it destroys
    // the filter together with its pin.
    EXPECT_EQ(0u, pFilter->NonDelegatingRelease());
    EXPECT_EQ(cObjects, CBaseObject::ObjectsActive());
}

}  // namespace
