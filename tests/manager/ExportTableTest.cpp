// DShowProxy.dll's export table: every member of CActiveMovieManager and CAsyncOutput under its GCC
// name and its Microsoft-decorated alias, both leading to the same function, and the C entry
// points. The library is loaded as a plug-in would load it.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>

#include "ModuleExports.h"

namespace
{

// Loads the DLL and checks its exports from outside, by name, by address and by call. One table
// pairs the two names of each exported member: the first test compares the full export list with
// it, the second compares addresses within a row, and the null-argument tests select rows by text
// in the decorated name. The module handle is a static shared by the tests, loaded before the
// first and freed after the last. An export added to or dropped from the DLL needs the same change
// in these tables, or the set comparison fails.
struct MemberExport
{
    const char* pGccName;
    const char* pMsName;
};

// Both names of a row must encode the same signature. In the DeliverNewSegment row, GCC writes the
// last three arguments as xxd and Microsoft as _J1N: two 64-bit integers, the second given as a
// back reference, and a double.
const MemberExport kMembers[] = {
    {"_ZN19CActiveMovieManageraSERKS_", "??4CActiveMovieManager@@QEAAAEAV0@AEBV0@@Z"},
    {"_ZN19CActiveMovieManager10AddFactoryEP15IInPlaceFactory",
     "?AddFactory@CActiveMovieManager@@SAJPEAUIInPlaceFactory@@@Z"},
    {"_ZN19CActiveMovieManager10AddFactoryEP16IBufToBufFactory",
     "?AddFactory@CActiveMovieManager@@SAJPEAUIBufToBufFactory@@@Z"},
    {"_ZN19CActiveMovieManager10AddFactoryEP13IAsyncFactory",
     "?AddFactory@CActiveMovieManager@@SAJPEAUIAsyncFactory@@@Z"},
    {"_ZN19CActiveMovieManager10AddFactoryEP13ISynthFactory",
     "?AddFactory@CActiveMovieManager@@SAJPEAUISynthFactory@@@Z"},
    {"_ZN19CActiveMovieManager10AddFactoryEP16IPropPageFactory",
     "?AddFactory@CActiveMovieManager@@SAJPEAUIPropPageFactory@@@Z"},
    {"_ZN19CActiveMovieManager14GetClassObjectERK5_GUIDS2_PPv",
     "?GetClassObject@CActiveMovieManager@@SAJAEBU_GUID@@0PEAPEAX@Z"},
    {"_ZN19CActiveMovieManager12CanUnloadNowEv", "?CanUnloadNow@CActiveMovieManager@@SAJXZ"},
    {"_ZN19CActiveMovieManager14RegisterServerEP11HINSTANCE__",
     "?RegisterServer@CActiveMovieManager@@SAJPEAUHINSTANCE__@@@Z"},
    {"_ZN19CActiveMovieManager16UnregisterServerEv",
     "?UnregisterServer@CActiveMovieManager@@SAJXZ"},
    {"_ZN12CAsyncOutput17GetDeliveryBufferEP19CTransformOutputPinPP12IMediaSamplePxS5_m",
     "?GetDeliveryBuffer@CAsyncOutput@@SAJPEAVCTransformOutputPin@@PEAPEAUIMediaSample@@PEA_J2K@Z"},
    {"_ZN12CAsyncOutput7DeliverEP19CTransformOutputPinP12IMediaSample",
     "?Deliver@CAsyncOutput@@SAJPEAVCTransformOutputPin@@PEAUIMediaSample@@@Z"},
    {"_ZN12CAsyncOutput18DeliverEndOfStreamEP19CTransformOutputPin",
     "?DeliverEndOfStream@CAsyncOutput@@SAJPEAVCTransformOutputPin@@@Z"},
    {"_ZN12CAsyncOutput17DeliverBeginFlushEP19CTransformOutputPin",
     "?DeliverBeginFlush@CAsyncOutput@@SAJPEAVCTransformOutputPin@@@Z"},
    {"_ZN12CAsyncOutput15DeliverEndFlushEP19CTransformOutputPin",
     "?DeliverEndFlush@CAsyncOutput@@SAJPEAVCTransformOutputPin@@@Z"},
    {"_ZN12CAsyncOutput17DeliverNewSegmentEP19CTransformOutputPinxxd",
     "?DeliverNewSegment@CAsyncOutput@@SAJPEAVCTransformOutputPin@@_J1N@Z"},
    {"_ZN19CActiveMovieManager11EnumClassesElPPK5_GUIDPPKwPl",
     "?EnumClasses@CActiveMovieManager@@SAJJPEAPEBU_GUID@@PEAPEB_WPEAJ@Z"},
};

// C entry points have no decoration, so one name each is expected and no alias.
const char* const kCNames[] = {"DllGetClassObject", "DllCanUnloadNow", "RegisterAX"};

const CLSID kClsidNobody = {0x1E11F00D, 0x5, 0x6, {1, 2, 3, 4, 5, 6, 7, 8}};

// The library as a plug-in links to it: loaded once for the whole program.
class ExportTable : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_hLibrary = LoadLibraryW(L"DShowProxy.dll"); }
    static void TearDownTestSuite()
    {
        // The handle is null if loading failed, and this teardown runs even then.
        if (s_hLibrary) FreeLibrary(s_hLibrary);
        s_hLibrary = nullptr;
    }
    // A failed ASSERT in SetUp keeps the test body from running, so no test looks up names through
    // a null handle.
    void SetUp() override { ASSERT_NE(nullptr, s_hLibrary) << GetLastError(); }

    // Gives null for a name that is not exported, so callers assert before calling. The caller
    // must supply a signature that fits the export, as nothing checks it. The step through void*
    // keeps GCC from warning about a cast between unlike function types.
    template <typename TFunction>
    static TFunction Resolve(const char* pName)
    {
        return reinterpret_cast<TFunction>(
            reinterpret_cast<void*>(GetProcAddress(s_hLibrary, pName)));
    }

    static HMODULE s_hLibrary;
};

HMODULE ExportTable::s_hLibrary = nullptr;

TEST_F(ExportTable, HoldsExactlyTheMemberNamesTheirAliasesAndTheCNames)
{
    std::set<std::string> expected(std::begin(kCNames), std::end(kCNames));
    for (const MemberExport& m : kMembers)
    {
        expected.insert(m.pGccName);
        expected.insert(m.pMsName);
    }
    // Comparing whole sets catches an export too many as well as a missing one, which looking up
    // the expected names one by one would not.
    EXPECT_EQ(expected, ExportedNames(s_hLibrary));
}

TEST_F(ExportTable, EachDecoratedAliasLeadsToTheFunctionOfItsGccName)
{
    for (const MemberExport& m : kMembers)
    {
        FARPROC pfnGcc = GetProcAddress(s_hLibrary, m.pGccName);
        // Without this check a row with both names missing would pass, because the two lookups
        // would return equal null pointers.
        EXPECT_NE(nullptr, pfnGcc) << m.pGccName;
        EXPECT_EQ(pfnGcc, GetProcAddress(s_hLibrary, m.pMsName)) << m.pMsName;
    }
}

TEST_F(ExportTable, EveryAddFactoryAliasRefusesANullFactoryWithEPointer)
{
    // One signature serves the five overloads: they differ only in the interface type they point
    // to, and the x64 convention passes any pointer in the same way.
    typedef long (*PFNAddFactory)(void* pFactory);
    for (const MemberExport& m : kMembers)
    {
        // rfind with start position 0 can match only at the beginning, so this keeps the rows
        // whose decorated name starts with the text.
        if (std::string(m.pMsName).rfind("?AddFactory@", 0) != 0) continue;
        PFNAddFactory pfnAdd = Resolve<PFNAddFactory>(m.pMsName);
        ASSERT_NE(nullptr, pfnAdd) << m.pMsName;
        EXPECT_EQ(E_POINTER, pfnAdd(nullptr)) << m.pMsName;
    }
}

// Every output operation takes the pin first; the remaining arguments are ignored
// before the pin is checked, so one signature serves them all here.
TEST_F(ExportTable, EveryAsyncOutputAliasRefusesANullPinWithEPointer)
{
    typedef long (*PFNOutputOperation)(void* pPin, void*, void*, void*, DWORD);
    // Guards against an empty pass: if the text filter matched no row, the loop would check
    // nothing and the test would still succeed.
    int cOperations = 0;
    for (const MemberExport& m : kMembers)
    {
        if (std::string(m.pMsName).find("@CAsyncOutput@@") == std::string::npos) continue;
        PFNOutputOperation pfn = Resolve<PFNOutputOperation>(m.pMsName);
        ASSERT_NE(nullptr, pfn) << m.pMsName;
        EXPECT_EQ(E_POINTER, pfn(nullptr, nullptr, nullptr, nullptr, 0)) << m.pMsName;
        ++cOperations;
    }
    EXPECT_EQ(6, cOperations);
}

TEST_F(ExportTable, TheClassObjectAliasesAnswerAsTheLibraryWithAnEmptyRegistry)
{
    typedef long (*PFNGetClassObject)(REFCLSID, REFIID, void**);
    typedef long (*PFNCanUnloadNow)();
    for (const char* pName :
         {"?GetClassObject@CActiveMovieManager@@SAJAEBU_GUID@@0PEAPEAX@Z", "DllGetClassObject"})
    {
        PFNGetClassObject pfnGet = Resolve<PFNGetClassObject>(pName);
        ASSERT_NE(nullptr, pfnGet) << pName;
        // One poisoned output serves both refusals, and the check after them shows that neither
        // wrote to it.
        void* pv = reinterpret_cast<void*>(static_cast<uintptr_t>(0xdeadbeef));
        // With no class registered, the answer still depends on the interface first: IPersist is
        // refused as such, and IClassFactory gets as far as the class lookup.
        EXPECT_EQ(E_NOINTERFACE, pfnGet(kClsidNobody, IID_IPersist, &pv)) << pName;
        EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, pfnGet(kClsidNobody, IID_IClassFactory, &pv)) << pName;
        EXPECT_EQ(reinterpret_cast<void*>(static_cast<uintptr_t>(0xdeadbeef)), pv) << pName;
    }
    for (const char* pName : {"?CanUnloadNow@CActiveMovieManager@@SAJXZ", "DllCanUnloadNow"})
    {
        PFNCanUnloadNow pfnCanUnload = Resolve<PFNCanUnloadNow>(pName);
        ASSERT_NE(nullptr, pfnCanUnload) << pName;
        EXPECT_EQ(S_OK, pfnCanUnload()) << pName;
    }
}

TEST_F(ExportTable, TheAssignmentAliasReturnsTheObjectItWasCalledOn)
{
    // A member function takes its object first under both compilers' x64 conventions.
    struct CManagerObject
    {
        char m_cUnused;
    };
    typedef CManagerObject* (*PFNAssign)(CManagerObject * pThis, const CManagerObject* pOther);
    PFNAssign pfnAssign = Resolve<PFNAssign>("??4CActiveMovieManager@@QEAAAEAV0@AEBV0@@Z");
    ASSERT_NE(nullptr, pfnAssign);
    // The two objects hold different letters, so the last check shows that the assignment copies
    // nothing: a keeps its 'a' although b was passed as the source.
    CManagerObject a = {'a'};
    const CManagerObject b = {'b'};
    EXPECT_EQ(&a, pfnAssign(&a, &b));
    EXPECT_EQ('a', a.m_cUnused);
}

}  // namespace
