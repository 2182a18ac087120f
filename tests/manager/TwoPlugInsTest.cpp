// Two plug-in DLLs built with dshowproxy_add_plugin, loaded at once, share the one
// library: either serves the classes of both, and either answers S_FALSE to
// DllCanUnloadNow while an object of any of them lives.
#include <gtest/gtest.h>

#include <windows.h>
#include <strmif.h>

#include "ModuleExports.h"

namespace
{

// Loads plug-in DLLs the way a host would and talks to them only through their exported COM entry
// points. The fixture loads two of them once, checks handles and exports before each test and,
// after each test, requires both to answer S_OK again. The tests take a class object from one
// plug-in, often create a filter from it, and compare what several plug-ins answer while those
// objects live. Each test therefore has to release all it obtained, or the S_OK checks in TearDown
// fail.
CLSID PlugInClsid(BYTE nIndex)
{
    // Only the last byte varies: PlugInClsid(2) is the same GUID as PlugInClsid(1) except that it
    // ends in 02 instead of 01.
    return {0x9D3C1A40, 0x6E2B, 0x4F7A, {0xB5, 0xC8, 0, 0, 0, 0, 0, nIndex}};
}

typedef HRESULT(STDAPICALLTYPE* PFNDllGetClassObject)(REFCLSID, REFIID, void**);
typedef HRESULT(STDAPICALLTYPE* PFNDllCanUnloadNow)();

// Has no destructor that frees the module, so a DLL stays loaded after its PlugIn goes out of
// scope. A failed load or lookup is not reported here; callers assert on the fields.
struct PlugIn
{
    explicit PlugIn(const wchar_t* pFile) : m_hModule(LoadLibraryW(pFile))
    {
        // The step through void* avoids compiler warnings about casting between unrelated function
        // pointer types.
        m_pfnGetClassObject = reinterpret_cast<PFNDllGetClassObject>(
            reinterpret_cast<void*>(GetProcAddress(m_hModule, "DllGetClassObject")));
        m_pfnCanUnloadNow = reinterpret_cast<PFNDllCanUnloadNow>(
            reinterpret_cast<void*>(GetProcAddress(m_hModule, "DllCanUnloadNow")));
    }
    HMODULE m_hModule;
    PFNDllGetClassObject m_pfnGetClassObject;
    PFNDllCanUnloadNow m_pfnCanUnloadNow;
};

// Both plug-ins stay loaded for the whole program.
class TwoPlugIns : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_pFirst = new PlugIn(L"manager_plugin_1.dll");
        s_pSecond = new PlugIn(L"manager_plugin_2.dll");
    }
    // A fatal failure here makes gtest skip the test body, so the tests call through these
    // pointers without checking them again.
    void SetUp() override
    {
        for (PlugIn* p : {s_pFirst, s_pSecond})
        {
            ASSERT_NE(nullptr, p->m_hModule);
            ASSERT_NE(nullptr, p->m_pfnGetClassObject);
            ASSERT_NE(nullptr, p->m_pfnCanUnloadNow);
        }
    }
    void TearDown() override
    {
        EXPECT_EQ(S_OK, s_pFirst->m_pfnCanUnloadNow());
        EXPECT_EQ(S_OK, s_pSecond->m_pfnCanUnloadNow());
    }

    // The caller owns the returned reference. ASSERT macros need a function returning void, so a
    // failure is only recorded here and callers must check for null before going on.
    static IClassFactory* ClassObject(PlugIn* pPlugIn, REFCLSID clsid)
    {
        IClassFactory* pClassFactory = nullptr;
        EXPECT_EQ(S_OK, pPlugIn->m_pfnGetClassObject(clsid, IID_IClassFactory,
                                                     reinterpret_cast<void**>(&pClassFactory)));
        return pClassFactory;
    }

    static PlugIn* s_pFirst;
    static PlugIn* s_pSecond;
};

PlugIn* TwoPlugIns::s_pFirst = nullptr;
PlugIn* TwoPlugIns::s_pSecond = nullptr;

TEST_F(TwoPlugIns, EachExportsExactlyTheFourComEntryPoints)
{
    const std::set<std::string> expected = {"DllCanUnloadNow", "DllGetClassObject",
                                            "DllRegisterServer", "DllUnregisterServer"};
    EXPECT_EQ(expected, ExportedNames(s_pFirst->m_hModule));
    EXPECT_EQ(expected, ExportedNames(s_pSecond->m_hModule));
}

TEST_F(TwoPlugIns, EitherAnswersSFalseWhileAFilterOfTheFirstLivesAndSOkAfter)
{
    IClassFactory* pClassFactory = ClassObject(s_pFirst, PlugInClsid(1));
    ASSERT_NE(nullptr, pClassFactory);
    IBaseFilter* pFilter = nullptr;
    ASSERT_EQ(S_OK, pClassFactory->CreateInstance(nullptr, IID_IBaseFilter,
                                                  reinterpret_cast<void**>(&pFilter)));
    // The class object goes first, so that the filter alone accounts for the S_FALSE answers
    // below.
    EXPECT_EQ(0u, pClassFactory->Release());

    EXPECT_EQ(S_FALSE, s_pFirst->m_pfnCanUnloadNow());
    EXPECT_EQ(S_FALSE, s_pSecond->m_pfnCanUnloadNow());
    EXPECT_EQ(0u, pFilter->Release());
    EXPECT_EQ(S_OK, s_pFirst->m_pfnCanUnloadNow());
    EXPECT_EQ(S_OK, s_pSecond->m_pfnCanUnloadNow());
}

TEST_F(TwoPlugIns, EitherAnswersSFalseWhileAClassObjectOfTheSecondLives)
{
    // No filter is created: the class object by itself must be enough to hold back unloading.
    // TearDown checks the return to S_OK after its release.
    IClassFactory* pClassFactory = ClassObject(s_pSecond, PlugInClsid(2));
    ASSERT_NE(nullptr, pClassFactory);
    EXPECT_EQ(S_FALSE, s_pFirst->m_pfnCanUnloadNow());
    EXPECT_EQ(S_FALSE, s_pSecond->m_pfnCanUnloadNow());
    EXPECT_EQ(0u, pClassFactory->Release());
}

TEST_F(TwoPlugIns, EachServesTheClassesOfBothFromTheSharedRegistry)
{
    // Four combinations run: each plug-in is asked for its own class and for the other's.
    for (PlugIn* pPlugIn : {s_pFirst, s_pSecond})
        for (BYTE nIndex : {1, 2})
        {
            IClassFactory* pClassFactory = ClassObject(pPlugIn, PlugInClsid(nIndex));
            ASSERT_NE(nullptr, pClassFactory);
            IBaseFilter* pFilter = nullptr;
            ASSERT_EQ(S_OK, pClassFactory->CreateInstance(nullptr, IID_IBaseFilter,
                                                          reinterpret_cast<void**>(&pFilter)));
            // Zeroed first, so a GetClassID that wrote nothing could not pass the comparison
            // below.
            CLSID clsid = {};
            EXPECT_EQ(S_OK, pFilter->GetClassID(&clsid));
            EXPECT_EQ(PlugInClsid(nIndex), clsid);
            EXPECT_EQ(0u, pFilter->Release());
            EXPECT_EQ(0u, pClassFactory->Release());
        }
}

// The gain and synth sample plug-ins, each loaded as a host loads a plug-in: a filter
// of one keeps the other from unloading too, since both count in the one library.
TEST_F(TwoPlugIns, TheSamplePlugInsAnswerForEachOtherWhileAFilterOfEitherLives)
{
    const CLSID clsidGain = {
        0xF39B0598, 0x6ABA, 0x4103, {0x80, 0x54, 0x5B, 0xBF, 0x8E, 0xDD, 0x4A, 0x8A}};
    const CLSID clsidSynth = {
        0x225FAC00, 0xFBFD, 0x478B, {0xBF, 0x04, 0xDC, 0xEB, 0x1B, 0xA2, 0x57, 0x99}};
    PlugIn gain(L"ExampleGain.dll");
    PlugIn synth(L"ExampleSynth.dll");
    ASSERT_NE(nullptr, gain.m_pfnGetClassObject);
    ASSERT_NE(nullptr, synth.m_pfnGetClassObject);
    // Baseline: nothing may be alive yet, or the S_FALSE answers below would prove nothing about
    // the new filter.
    ASSERT_EQ(S_OK, gain.m_pfnCanUnloadNow());

    // The same check runs in both directions, with each sample once as the filter's owner and once
    // as the bystander.
    const struct
    {
        PlugIn* m_pOwner;
        const CLSID* m_pClsid;
        PlugIn* m_pOther;
    } cases[] = {{&gain, &clsidGain, &synth}, {&synth, &clsidSynth, &gain}};
    for (const auto& c : cases)
    {
        IClassFactory* pClassFactory = ClassObject(c.m_pOwner, *c.m_pClsid);
        ASSERT_NE(nullptr, pClassFactory);
        IBaseFilter* pFilter = nullptr;
        ASSERT_EQ(S_OK, pClassFactory->CreateInstance(nullptr, IID_IBaseFilter,
                                                      reinterpret_cast<void**>(&pFilter)));
        EXPECT_EQ(0u, pClassFactory->Release());
        EXPECT_EQ(S_FALSE, c.m_pOwner->m_pfnCanUnloadNow());
        EXPECT_EQ(S_FALSE, c.m_pOther->m_pfnCanUnloadNow());
        // A plug-in unrelated to either sample must give the same answer.
        EXPECT_EQ(S_FALSE, s_pFirst->m_pfnCanUnloadNow());
        // Must be the last reference, since the next case relies on starting with no live objects.
        EXPECT_EQ(0u, pFilter->Release());
        EXPECT_EQ(S_OK, c.m_pOwner->m_pfnCanUnloadNow());
        EXPECT_EQ(S_OK, c.m_pOther->m_pfnCanUnloadNow());
    }
    // The modules stay loaded: their factories must outlive the registry's entries.
}

}  // namespace
