// DllGetClassObject, CClassFactory, DllCanUnloadNow and DllEntryPoint over a test
// template table.
#include <gtest/gtest.h>

#include <vector>

#include "classfactory.h"
#include "dllentry.h"

namespace
{

// Puts n into both the first field and the last byte, so MakeClsid(1) yields 0xc1a55001 with a
// final byte of 1. Distinct small numbers therefore give distinct class ids, and GetClassID can
// rebuild an id from its number alone.
CLSID MakeClsid(int n)
{
    return {0xc1a55000u + static_cast<unsigned>(n),
            0xabcd,
            0x4ef0,
            {0x90, 0, 0, 0, 0, 0, 0, static_cast<BYTE>(n)}};
}

// The class table stores the addresses of these constants, so they need static lifetime. The entry
// point test also compares those addresses, not just the values behind them.
const CLSID kClsidObject = MakeClsid(1);
const CLSID kClsidNullOk = MakeClsid(2);
const CLSID kClsidNullFailure = MakeClsid(3);
const CLSID kClsidObjectAndFailure = MakeClsid(4);
const CLSID kClsidDuplicate = MakeClsid(5);
const CLSID kClsidBeyondCount = MakeClsid(6);
const CLSID kClsidUnknown = MakeClsid(7);

// Counts calls to CreateObject alone; the other creators leave it untouched.
int g_cCreated = 0;
// Set to 1 by CreateObject and to 5 by CreateDuplicate, which tells a test which of the two
// entries sharing an id was used.
int g_lastCreator = 0;

// Minimal creatable class. IPersist gives the tests an interface that the class object itself
// refuses, so a reference to the created object can't be confused with one to its factory.
class CObject : public CUnknown, public IPersist
{
public:
    CObject(LPUNKNOWN pOuter, int nCreator) : CUnknown(L"Test object", pOuter), m_nCreator(nCreator)
    {
    }
    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        // A null ppv skips this branch and goes to the base class, which handles the pointer
        // check.
        if (ppv && IsEqualIID(riid, IID_IPersist))
            return GetInterface(static_cast<IPersist*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClsid) override
    {
        *pClsid = MakeClsid(m_nCreator);
        return S_OK;
    }

private:
    int m_nCreator;
};

// The new object starts with a reference count of zero, so the caller must take the first
// reference, which the factory does by querying it. The status is expected to be S_OK on entry
// because a creator may leave it alone on success.
CUnknown* CALLBACK CreateObject(LPUNKNOWN pOuter, HRESULT* phr)
{
    g_cCreated++;
    g_lastCreator = 1;
    EXPECT_EQ(S_OK, *phr);
    return new CObject(pOuter, 1);
}

// Leaves the status as it came in, so the factory sees a null object together with S_OK and has to
// choose an error itself. The tests expect E_OUTOFMEMORY.
CUnknown* CALLBACK CreateNullOk(LPUNKNOWN, HRESULT*)
{
    return nullptr;
}

// Here the creator's own error must reach the client instead of being replaced by E_OUTOFMEMORY.
CUnknown* CALLBACK CreateNullFailure(LPUNKNOWN, HRESULT* phr)
{
    *phr = E_ACCESSDENIED;
    return nullptr;
}

// Returns a live object alongside an error. The factory must report the error and still destroy
// the object, or the live count checks fail.
CUnknown* CALLBACK CreateObjectAndFailure(LPUNKNOWN pOuter, HRESULT* phr)
{
    *phr = E_ABORT;
    return new CObject(pOuter, 4);
}

// Reached only if the lookup fails to stop at the first match.
CUnknown* CALLBACK CreateDuplicate(LPUNKNOWN pOuter, HRESULT*)
{
    g_lastCreator = 5;
    return new CObject(pOuter, 5);
}

struct InitCall
{
    BOOL bLoading;
    // Keeps the pointer as received, so a test can tell whether the table's own pointer was passed
    // on.
    const CLSID* pClsid;
};
// Outlives a single test and isn't reset by the fixture, so a test that reads it has to clear it
// first.
std::vector<InitCall> g_InitCalls;

void CALLBACK RecordInit(BOOL bLoading, const CLSID* rclsid)
{
    g_InitCalls.push_back({bLoading, rclsid});
}

}  // namespace

// The module's class table: two entries share kClsidObject (the first must win), and
// the last entry lies beyond g_cTemplates.
CFactoryTemplate g_Templates[] = {
    {L"Object", &kClsidObject, CreateObject, RecordInit, nullptr},
    {L"Null, S_OK", &kClsidNullOk, CreateNullOk, nullptr, nullptr},
    {L"Null, failure", &kClsidNullFailure, CreateNullFailure, nullptr, nullptr},
    {L"Object and failure", &kClsidObjectAndFailure, CreateObjectAndFailure, nullptr, nullptr},
    {L"Duplicate", &kClsidObject, CreateDuplicate, RecordInit, nullptr},
    {L"Beyond the count", &kClsidBeyondCount, CreateObject, RecordInit, nullptr},
};
// One less than the number of entries, so a lookup or init loop that ran over the whole array
// would be noticed through the sixth entry.
int g_cTemplates = 5;

namespace
{

class ClassFactory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every live count in these tests is relative to this baseline, and TearDown demands that
        // it is reached again, so a leaked factory or object fails the test that leaked it.
        m_cObjects = CBaseObject::ObjectsActive();
        g_cCreated = 0;
        g_lastCreator = 0;
    }
    void TearDown() override { EXPECT_EQ(m_cObjects, CBaseObject::ObjectsActive()); }

    // Returns a factory holding one reference that the caller must release. The check is
    // non-fatal, so a failed lookup is reported here but the null pointer still goes back to the
    // caller.
    IClassFactory* GetFactory(REFCLSID clsid)
    {
        IClassFactory* pFactory = nullptr;
        EXPECT_EQ(S_OK,
                  DllGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)));
        return pFactory;
    }

    LONG m_cObjects = 0;
};

TEST_F(ClassFactory, OtherInterfacesAreRefusedBeforeTheLookup)
{
    void* pv = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(E_NOINTERFACE, DllGetClassObject(kClsidObject, IID_IPersist, &pv));
    // An unknown class with a wrong interface gives E_NOINTERFACE, not CLASS_E_CLASSNOTAVAILABLE,
    // which shows that the interface is tested first.
    EXPECT_EQ(E_NOINTERFACE, DllGetClassObject(kClsidUnknown, IID_IPersist, &pv));
    EXPECT_EQ(reinterpret_cast<void*>(0xdeadbeef), pv);
}

TEST_F(ClassFactory, UnknownClassIsNotAvailable)
{
    void* pv = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, DllGetClassObject(kClsidUnknown, IID_IClassFactory, &pv));
    // This id is in the array but at index 5, outside the count of 5, so it must look unknown.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, DllGetClassObject(kClsidBeyondCount, IID_IUnknown, &pv));
    EXPECT_EQ(reinterpret_cast<void*>(0xdeadbeef), pv);
    EXPECT_EQ(E_POINTER, DllGetClassObject(kClsidObject, IID_IClassFactory, nullptr));
}

TEST_F(ClassFactory, ClassObjectIsALiveObjectWithOneReference)
{
    IUnknown* pUnk = nullptr;
    ASSERT_EQ(S_OK, DllGetClassObject(kClsidObject, IID_IUnknown, reinterpret_cast<void**>(&pUnk)));
    EXPECT_EQ(m_cObjects + 1, CBaseObject::ObjectsActive());
    EXPECT_EQ(S_FALSE, DllCanUnloadNow());

    IClassFactory* pFactory = nullptr;
    ASSERT_EQ(S_OK, pUnk->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&pFactory)));
    // Both interfaces share one address because IClassFactory derives directly from IUnknown.
    EXPECT_EQ(static_cast<void*>(pUnk), static_cast<void*>(pFactory));
    void* pv = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(E_NOINTERFACE, pUnk->QueryInterface(IID_IPersist, &pv));
    // QueryInterface clears the output on failure, whereas DllGetClassObject leaves it as it was.
    EXPECT_EQ(nullptr, pv);
    EXPECT_EQ(E_POINTER, pUnk->QueryInterface(IID_IUnknown, nullptr));
    // Two references existed, one from DllGetClassObject and one from the query, so the first
    // release leaves 1.
    EXPECT_EQ(1u, pFactory->Release());
    EXPECT_EQ(0u, pUnk->Release());
    EXPECT_EQ(m_cObjects, CBaseObject::ObjectsActive());
}

TEST_F(ClassFactory, FirstTemplateOfADuplicatedClsidServesTheRequest)
{
    IClassFactory* pFactory = GetFactory(kClsidObject);
    IPersist* pPersist = nullptr;
    ASSERT_EQ(S_OK,
              pFactory->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&pPersist)));
    // Index 0 and index 4 carry the same id; a value of 5 would mean the later entry won.
    EXPECT_EQ(1, g_lastCreator);
    EXPECT_EQ(0u, pPersist->Release());
    EXPECT_EQ(0u, pFactory->Release());
}

TEST_F(ClassFactory, CreatedObjectCarriesTheQueriedReferenceOnly)
{
    IClassFactory* pFactory = GetFactory(kClsidObject);
    IPersist* pPersist = nullptr;
    ASSERT_EQ(S_OK,
              pFactory->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&pPersist)));
    // The factory and the created object each count as one live object.
    EXPECT_EQ(m_cObjects + 2, CBaseObject::ObjectsActive());
    // A result of 2 proves that exactly one reference was handed out; a leftover one from creation
    // would give 3.
    EXPECT_EQ(2u, pPersist->AddRef());
    EXPECT_EQ(1u, pPersist->Release());
    EXPECT_EQ(0u, pPersist->Release());
    EXPECT_EQ(0u, pFactory->Release());
}

// One row per way for CreateInstance to fail before the new object is queried for an interface.
struct CreateCase
{
    const char* label;
    const CLSID* pClsid;
    bool bOuter;
    const IID* piid;
    HRESULT expected;
    // Expected calls to CreateObject. It matters for the outer case, where 0 shows that the
    // request was refused before any creator ran.
    int cCreated;
};

TEST_F(ClassFactory, CreateInstanceFailuresLeaveTheOutputAlone)
{
    const CreateCase cases[] = {
        {"outer with another interface", &kClsidObject, true, &IID_IPersist, E_NOINTERFACE, 0},
        {"null result with S_OK", &kClsidNullOk, false, &IID_IUnknown, E_OUTOFMEMORY, 0},
        {"null result with a failure", &kClsidNullFailure, false, &IID_IUnknown, E_ACCESSDENIED, 0},
        {"object with a failure", &kClsidObjectAndFailure, false, &IID_IUnknown, E_ABORT, 0},
    };
    for (const CreateCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        // SetUp runs once for the whole table, so the counter is reset for each row.
        g_cCreated = 0;
        IClassFactory* pFactory = GetFactory(*c.pClsid);
        void* pv = reinterpret_cast<void*>(0xdeadbeef);
        // The outer is never called: creation must stop before it would be used.
        IUnknown* pOuter = c.bOuter ? reinterpret_cast<IUnknown*>(0x1234) : nullptr;
        EXPECT_EQ(c.expected, pFactory->CreateInstance(pOuter, *c.piid, &pv));
        EXPECT_EQ(reinterpret_cast<void*>(0xdeadbeef), pv);
        EXPECT_EQ(c.cCreated, g_cCreated);
        EXPECT_EQ(0u, pFactory->Release());
        // Catches an object left behind by the row whose creator returns both an object and an
        // error.
        EXPECT_EQ(m_cObjects, CBaseObject::ObjectsActive());
    }
}

TEST_F(ClassFactory, UnsupportedInterfaceDestroysTheNewObject)
{
    IClassFactory* pFactory = GetFactory(kClsidObject);
    void* pv = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(E_NOINTERFACE, pFactory->CreateInstance(nullptr, IID_IClassFactory, &pv));
    EXPECT_EQ(nullptr, pv);
    // Unlike the earlier failures, the object does get created here. The failed query then clears
    // the output, and dropping the factory's temporary hold destroys the object, leaving just the
    // factory alive.
    EXPECT_EQ(1, g_cCreated);
    EXPECT_EQ(m_cObjects + 1, CBaseObject::ObjectsActive());
    EXPECT_EQ(E_POINTER, pFactory->CreateInstance(nullptr, IID_IUnknown, nullptr));
    EXPECT_EQ(0u, pFactory->Release());
}

// Outer object that owns the inner's non-delegating unknown.
class COuter : public IUnknown
{
public:
    // Refuses everything, so the inner object can be reached only through the unknown returned by
    // CreateInstance.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--m_cRef); }
    // Starts at 1 for the stack variable itself; Release only counts down and never deletes.
    LONG m_cRef = 1;
};

TEST_F(ClassFactory, AggregationHandsOutTheNonDelegatingUnknown)
{
    COuter outer;
    IClassFactory* pFactory = GetFactory(kClsidObject);
    IUnknown* pInner = nullptr;
    ASSERT_EQ(S_OK,
              pFactory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&pInner)));
    ASSERT_NE(nullptr, pInner);
    EXPECT_NE(static_cast<IUnknown*>(&outer), pInner);
    // Holding the inner's non-delegating unknown adds nothing to the outer; otherwise the two
    // would keep each other alive.
    EXPECT_EQ(1, outer.m_cRef);

    IPersist* pPersist = nullptr;
    ASSERT_EQ(S_OK, pInner->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&pPersist)));
    EXPECT_EQ(2, outer.m_cRef);  // the inner interface counts on the outer
    pPersist->Release();
    // The inner object has its own count, so this release destroys it whatever the outer's count
    // is.
    EXPECT_EQ(0u, pInner->Release());
    EXPECT_EQ(0u, pFactory->Release());
}

TEST_F(ClassFactory, CanUnloadOnlyWithoutLiveObjectsOrLocks)
{
    // DllCanUnloadNow looks at the whole module, so the test is meaningful only when nothing else
    // is alive.
    ASSERT_EQ(0, m_cObjects);
    EXPECT_EQ(S_OK, DllCanUnloadNow());
    IClassFactory* pFactory = GetFactory(kClsidObject);
    EXPECT_EQ(S_FALSE, DllCanUnloadNow());

    EXPECT_EQ(S_OK, pFactory->LockServer(TRUE));
    EXPECT_EQ(S_OK, pFactory->LockServer(TRUE));
    // With the factory gone no object is left, so from here the two locks alone keep the module
    // loaded.
    EXPECT_EQ(0u, pFactory->Release());
    EXPECT_TRUE(CClassFactory::IsLocked());
    EXPECT_EQ(S_FALSE, DllCanUnloadNow());

    // A different factory undoes the lock, which works because the lock count is shared by all
    // factories.
    pFactory = GetFactory(kClsidObject);
    EXPECT_EQ(S_OK, pFactory->LockServer(FALSE));
    EXPECT_EQ(0u, pFactory->Release());
    // Two locks minus one unlock leaves one, so unloading is still refused.
    EXPECT_EQ(S_FALSE, DllCanUnloadNow());
    pFactory = GetFactory(kClsidObject);
    EXPECT_EQ(S_OK, pFactory->LockServer(FALSE));
    EXPECT_EQ(0u, pFactory->Release());
    EXPECT_FALSE(CClassFactory::IsLocked());
    EXPECT_EQ(S_OK, DllCanUnloadNow());
}

TEST_F(ClassFactory, EntryPointRunsInitRoutinesOnAttachAndDetach)
{
    g_InitCalls.clear();
    HINSTANCE hInstance = GetModuleHandleW(nullptr);

    EXPECT_TRUE(DllEntryPoint(hInstance, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(hInstance, g_hInst);
    // Entries 0 and 4 have an init routine within the count. The three entries between them have
    // none, and the sixth is out of range, hence two calls.
    ASSERT_EQ(2u, g_InitCalls.size());
    EXPECT_EQ(TRUE, g_InitCalls[0].bLoading);
    EXPECT_EQ(&kClsidObject, g_InitCalls[0].pClsid);
    EXPECT_EQ(&kClsidObject, g_InitCalls[1].pClsid);

    // Thread notifications must not run the routines again.
    EXPECT_TRUE(DllEntryPoint(hInstance, DLL_THREAD_ATTACH, nullptr));
    EXPECT_EQ(2u, g_InitCalls.size());

    EXPECT_TRUE(DllEntryPoint(hInstance, DLL_PROCESS_DETACH, nullptr));
    // Detach adds one call for each of the same two entries, this time with bLoading FALSE.
    ASSERT_EQ(4u, g_InitCalls.size());
    EXPECT_EQ(FALSE, g_InitCalls[2].bLoading);
    EXPECT_EQ(FALSE, g_InitCalls[3].bLoading);
}

}  // namespace
