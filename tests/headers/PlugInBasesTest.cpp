// The authoring bases as a plug-in uses them: which interface identifiers each kind's
// object answers (the library finds the timed slot and the page window only through
// them), that objects come from factories with no reference and die at their last
// Release, and what the empty slots and the page's callback do.
#include <gtest/gtest.h>

#include <cmath>

#include "BasesTestPlugIns.h"

namespace
{
// One row for each kind of object: how to create it and which interfaces it must answer. The flags
// have the same order as the checks in the test that reads them, so a new interface needs a flag,
// a column in every row and a check.
struct SAnswerCase
{
    const char* m_pszKind;
    // A plain function pointer, which the lambdas in the table convert to because they capture
    // nothing.
    IUnknown* (*m_pfnCreate)();
    bool m_bProcessor;
    bool m_bTimed;
    bool m_bPage;
    bool m_bPageWindow;
    bool m_bControl;
    bool m_bParameters;
};

const SAnswerCase kAnswerCases[] = {
    {"in-place", [] { return g_InPlaceFactory.CreateInstance(); }, true, false, false, false, true,
     false},
    {"soft synth", [] { return g_SynthFactory.CreateInstance(); }, true, true, false, false, false,
     true},
    {"buffer-to-buffer", [] { return g_BufToBufFactory.CreateInstance(); }, true, false, false,
     false, false, false},
    {"asynchronous", [] { return g_AsyncFactory.CreateInstance(); }, true, false, false, false,
     false, false},
    {"dialog page", [] { return g_DialogPageFactory.CreateInstance(); }, false, false, true, false,
     false, false},
    {"window page", [] { return g_WindowPageFactory.CreateInstance(); }, false, false, true, true,
     false, false},
};

// Asks riid and returns whether it was answered; an answered pointer is released again.
bool Answers(IUnknown* pObject, REFIID riid)
{
    // Starts as a non-null junk address, so that the null check after a refusal proves
    // QueryInterface cleared the pointer itself.
    void* pv = reinterpret_cast<void*>(1);
    const HRESULT hr = pObject->QueryInterface(riid, &pv);
    if (hr != S_OK)
    {
        // A refusal must be exactly E_NOINTERFACE with a null result; other failure codes are
        // reported as test failures.
        EXPECT_EQ(E_NOINTERFACE, hr);
        EXPECT_EQ(nullptr, pv);
        return false;
    }
    EXPECT_NE(nullptr, pv);
    // Every COM interface begins with the IUnknown slots, so Release can be called without knowing
    // which interface riid named. It gives back the reference the query added, which keeps the
    // caller's count unchanged.
    static_cast<IUnknown*>(pv)->Release();
    return true;
}
}  // namespace

TEST(PlugInBases, EachKindAnswersItsInterfacesAndNoOthers)
{
    for (const SAnswerCase& c : kAnswerCases)
    {
        SCOPED_TRACE(c.m_pszKind);
        IUnknown* pObject = c.m_pfnCreate();
        ASSERT_NE(nullptr, pObject);
        // The factory hands out an object with a count of 0, so this first AddRef must return 1.
        // From here the test owns the object.
        EXPECT_EQ(1u, pObject->AddRef());
        EXPECT_TRUE(Answers(pObject, IID_IUnknown));
        EXPECT_EQ(c.m_bProcessor, Answers(pObject, IID_IPlugInProcessor));
        EXPECT_EQ(c.m_bTimed, Answers(pObject, IID_IPlugInTimedProcessor));
        EXPECT_EQ(c.m_bPage, Answers(pObject, IID_IPlugInPage));
        EXPECT_EQ(c.m_bPageWindow, Answers(pObject, IID_IPlugInPageWindow));
        EXPECT_EQ(c.m_bControl, Answers(pObject, IID_ITestControl));
        EXPECT_EQ(c.m_bParameters, Answers(pObject, IID_IPlugInParameters));
        // An interface that no kind implements, to show that unknown identifiers are refused.
        EXPECT_FALSE(Answers(pObject, IID_IPerformanceMonitor));
        EXPECT_EQ(E_POINTER, pObject->QueryInterface(IID_IUnknown, nullptr));
        // Reaching 0 here also proves that each successful query above added exactly one
        // reference, since Answers released one for each.
        EXPECT_EQ(0u, pObject->Release());
        EXPECT_EQ(0, g_cLive);
    }
}

TEST(PlugInBases, OneCountServesEveryInterfaceAndTheLastReleaseDeletes)
{
    IUnknown* pObject = g_InPlaceFactory.CreateInstance();
    ASSERT_NE(nullptr, pObject);
    pObject->AddRef();
    ITestControl* pControl = nullptr;
    // The count goes from 1 to 2 here, and to 3 with the identity query below.
    ASSERT_EQ(S_OK, pObject->QueryInterface(IID_ITestControl, reinterpret_cast<void**>(&pControl)));
    EXPECT_EQ(S_OK, pControl->Ping());
    IUnknown* pIdentity = nullptr;
    ASSERT_EQ(S_OK, pControl->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pIdentity)));
    // COM's identity rule: asking any interface of an object for IUnknown must give the same
    // pointer every time.
    EXPECT_EQ(pObject, pIdentity);
    EXPECT_EQ(2u, pIdentity->Release());
    // Drops the reference taken first, while pControl still holds one. The object must outlive it,
    // whichever interface the remaining reference came through.
    EXPECT_EQ(1u, pObject->Release());
    EXPECT_EQ(1, g_cLive);
    EXPECT_EQ(0u, pControl->Release());
    EXPECT_EQ(0, g_cLive);
}

TEST(PlugInBases, FactoriesReturnWhatTheyWereGiven)
{
    // Compares addresses, not contents: the factory returns a pointer to the very CLSID it was
    // given, so that constant must live as long as the factory.
    EXPECT_EQ(&CLSID_TestPlugIn, g_InPlaceFactory.GetClsid());
    EXPECT_STREQ(L"In place", g_InPlaceFactory.GetName());
    EXPECT_STREQ(L"Described", g_InPlaceFactory.GetDescription());
    EXPECT_EQ(nullptr, g_InPlaceFactory.GetHelpFilePath());
    EXPECT_EQ(0u, g_InPlaceFactory.GetHelpFileTopic());
    EXPECT_EQ(nullptr, g_SynthFactory.GetDescription());
    EXPECT_STREQ(L"help.chm", g_SynthFactory.GetHelpFilePath());
    EXPECT_EQ(7u, g_SynthFactory.GetHelpFileTopic());
    EXPECT_EQ(101, g_DialogPageFactory.GetDialogID());
    // The module the factory is compiled into: here, the test program.
    EXPECT_EQ(GetModuleHandleW(nullptr), g_DialogPageFactory.GetResourceInstance());
}

TEST(PlugInBases, EmptySlotsClaimNothing)
{
    // On the stack and used without AddRef or Release, because the last Release would delete an
    // object that was never allocated with new.
    CBufToBuf processor;
    // Filled with junk first, so that the zero count and null pointer below can only come from
    // GetPages. The -1 in cWritten further down serves the same purpose.
    CAUUID pages = {7, reinterpret_cast<GUID*>(1)};
    EXPECT_EQ(S_OK, processor.GetPages(&pages));
    EXPECT_EQ(0u, pages.cElems);
    EXPECT_EQ(nullptr, pages.pElems);
    EXPECT_EQ(E_POINTER, processor.GetPages(nullptr));
    EXPECT_EQ(0, processor.GetStateSize());
    BYTE state[4] = {};
    EXPECT_FALSE(processor.SetState(state, 4));
    EXPECT_FALSE(processor.GetState(state, 4));
    LONG cWritten = -1;
    EXPECT_FALSE(processor.RenderTail(state, 1, &cWritten));
    EXPECT_EQ(0, cWritten);
    LONG cOutput = 0;
    // Unless a class overrides it, the output needs as many frames as the input: 4410 in, 4410
    // out.
    EXPECT_TRUE(processor.GetOutputBufferFrames(4410, &cOutput));
    EXPECT_EQ(4410, cOutput);
    EXPECT_FALSE(processor.GetOutputBufferFrames(4410, nullptr));

    CAsync async;
    // Only an address to store and compare. No pin lives there, so nothing may be called through
    // it.
    CTransformOutputPin* pPin = reinterpret_cast<CTransformOutputPin*>(&async);
    EXPECT_EQ(nullptr, async.Pin());
    async.SetOutputPin(pPin);
    EXPECT_EQ(pPin, async.Pin());
}

namespace
{
// Counts the notifications it receives. It lives on the test's stack and must be detached from the
// page before it goes out of scope.
struct CCountingAdvise final : public IPropPageStatusAdvise
{
    HRESULT STDMETHODCALLTYPE NotifyDirty() override
    {
        ++m_cCalls;
        return S_OK;
    }
    int m_cCalls = 0;
};
}  // namespace

// Four changes are made: one before the callback is set, two while it is set and one after it is
// cleared. Only the middle two may be counted, and the first and last must do no harm without a
// callback.
TEST(PlugInBases, PageChangesReachTheCallbackOnlyWhileActive)
{
    CDialogPage page;
    CCountingAdvise advise;
    page.Changed();
    page.SetStatusAdvise(&advise);
    page.Changed();
    page.Changed();
    page.SetStatusAdvise(nullptr);
    page.Changed();
    EXPECT_EQ(2, advise.m_cCalls);
}

// The parameter table as the library reads it: the declaration by index, labels from the
// enumeration's first value, defaults to start with, values within the range read back,
// everything else refused and the old value kept.
TEST(PlugInBases, TheParameterTableAnswersItsDeclarationAndKeepsValuesInRange)
{
    IUnknown* pObject = g_SynthFactory.CreateInstance();
    ASSERT_NE(nullptr, pObject);
    pObject->AddRef();
    IPlugInParameters* pParams = nullptr;
    ASSERT_EQ(S_OK,
              pObject->QueryInterface(IID_IPlugInParameters, reinterpret_cast<void**>(&pParams)));
    EXPECT_EQ(2, pParams->GetParameterCount());
    PlugInParameterInfo info = {};
    ASSERT_TRUE(pParams->GetParameterInfo(1, &info));
    EXPECT_STREQ(L"Shape", info.pName);
    EXPECT_EQ(PPK_ENUMERATED, info.lKind);
    // Valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_FALSE(pParams->GetParameterInfo(2, &info));
    EXPECT_FALSE(pParams->GetParameterInfo(-1, &info));
    EXPECT_FALSE(pParams->GetParameterInfo(0, nullptr));
    // The label is chosen by parameter value, not by array position: Shape starts at 1, so value 1
    // gives the first label and value 3 the last. Values 0 and 4 lie just outside, and Pitch has
    // no labels at all.
    EXPECT_STREQ(L"Sine", pParams->GetParameterLabel(1, 1));
    EXPECT_STREQ(L"Saw", pParams->GetParameterLabel(1, 3));
    EXPECT_EQ(nullptr, pParams->GetParameterLabel(1, 0));
    EXPECT_EQ(nullptr, pParams->GetParameterLabel(1, 4));
    EXPECT_EQ(nullptr, pParams->GetParameterLabel(0, 1));
    EXPECT_EQ(440.0f, pParams->GetParameter(0));
    EXPECT_EQ(2.0f, pParams->GetParameter(1));

    // Tries both ends of a range, values just beyond them, and indexes outside the table. NAN has
    // its own row because it compares false with everything, so a check that only rejects values
    // below the minimum or above the maximum would let it in. Setting 1000 before INFINITY shows
    // that a refusal keeps the latest value, not the default.
    const struct
    {
        LONG m_nIndex;
        float m_fValue;
        BOOL m_bTaken;
    } kSets[] = {
        {0, 20.0f, TRUE},  {0, 2000.0f, TRUE}, {0, 19.9f, FALSE},    {0, 2000.5f, FALSE},
        {0, NAN, FALSE},   {1, 3.0f, TRUE},    {1, 0.0f, FALSE},     {2, 1.0f, FALSE},
        {-1, 1.0f, FALSE}, {0, 1000.0f, TRUE}, {0, INFINITY, FALSE},
    };
    float afExpected[2] = {440.0f, 2.0f};
    for (const auto& set : kSets)
    {
        EXPECT_EQ(set.m_bTaken, pParams->SetParameter(set.m_nIndex, set.m_fValue))
            << set.m_nIndex << " " << set.m_fValue;
        // Indexes 2 and -1 occur only in refused rows, so they never reach this array. A new row
        // marked TRUE must use index 0 or 1.
        if (set.m_bTaken) afExpected[set.m_nIndex] = set.m_fValue;
        // Both parameters are read after every call, so a set that disturbs the other one is
        // caught too.
        EXPECT_EQ(afExpected[0], pParams->GetParameter(0));
        EXPECT_EQ(afExpected[1], pParams->GetParameter(1));
    }
    // Reading an index outside the table gives 0 instead of failing.
    EXPECT_EQ(0.0f, pParams->GetParameter(2));
    EXPECT_EQ(1u, pParams->Release());
    EXPECT_EQ(0u, pObject->Release());
    EXPECT_EQ(0, g_cLive);
}
