// The authoring bases as a plug-in uses them: which interface identifiers each kind's
// object answers (the library finds the timed slot and the page window only through
// them), that objects come from factories with no reference and die at their last
// Release, and what the empty slots and the page's callback do.
#include <gtest/gtest.h>

#include "PlugInBases.h"

namespace
{
// {6A1D4E0B-3C52-4F0E-9B1A-2E7C5D9F8A41}
const IID IID_ITestControl = {
    0x6A1D4E0B, 0x3C52, 0x4F0E, {0x9B, 0x1A, 0x2E, 0x7C, 0x5D, 0x9F, 0x8A, 0x41}};
// {0D6F3B7A-91E4-4C28-8E5B-7A2C1F4D6E93}
const CLSID CLSID_TestPlugIn = {
    0x0D6F3B7A, 0x91E4, 0x4C28, {0x8E, 0x5B, 0x7A, 0x2C, 0x1F, 0x4D, 0x6E, 0x93}};

struct ITestControl : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Ping() = 0;
};

// Objects alive, over every class below.
int g_cLive = 0;

template <class TDerived>
struct SLiveCount
{
    SLiveCount() { ++g_cLive; }
    ~SLiveCount() { --g_cLive; }
};

class CInPlace final : public CInPlaceProcessorBase<CInPlace, ITestControl>
{
public:
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE ProcessInPlace(BYTE*, LONG) override { return TRUE; }
    HRESULT STDMETHODCALLTYPE Ping() override { return S_OK; }
    void* QueryOwnInterface(REFIID riid)
    {
        return IsEqualIID(riid, IID_ITestControl) ? static_cast<ITestControl*>(this) : nullptr;
    }

private:
    SLiveCount<CInPlace> m_Live;
};

class CTimed final : public CTimedProcessorBase<CTimed>
{
public:
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE ProcessInPlace(BYTE*, LONG) override { return TRUE; }
    BOOL STDMETHODCALLTYPE ProcessInPlaceAt(LONGLONG, BYTE*, LONG) override { return TRUE; }

private:
    SLiveCount<CTimed> m_Live;
};

class CBufToBuf final : public CBufToBufProcessorBase<CBufToBuf>
{
public:
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE CheckOutputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE SetOutputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE ProcessBuffers(const BYTE*, LONG, BYTE*, LONG, LONG*) override
    {
        return TRUE;
    }

private:
    SLiveCount<CBufToBuf> m_Live;
};

class CAsync final : public CAsyncProcessorBase<CAsync>
{
public:
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE CheckOutputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE SetOutputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE ProcessSample(IMediaSample*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE NotifyEndOfStream() override { return TRUE; }
    CTransformOutputPin* Pin() const { return m_pOutputPin; }

private:
    SLiveCount<CAsync> m_Live;
};

class CDialogPage final : public CPageBase<CDialogPage>
{
public:
    void Changed() { NotifyDirty(); }

private:
    SLiveCount<CDialogPage> m_Live;
};

class CWindowPage final : public CPageBase<CWindowPage, IPlugInPageWindow>
{
public:
    HWND STDMETHODCALLTYPE CreatePageWindow(HWND) override { return nullptr; }
    BOOL STDMETHODCALLTYPE DestroyPageWindow() override { return TRUE; }

private:
    SLiveCount<CWindowPage> m_Live;
};

CInPlaceFactoryOf<CInPlace> g_InPlaceFactory(CLSID_TestPlugIn, L"In place", L"Described");
CSynthFactoryOf<CTimed> g_SynthFactory(CLSID_TestPlugIn, L"Synth", nullptr, L"help.chm", 7);
CBufToBufFactoryOf<CBufToBuf> g_BufToBufFactory(CLSID_TestPlugIn, L"Buf", L"B");
CAsyncFactoryOf<CAsync> g_AsyncFactory(CLSID_TestPlugIn, L"Async", L"A");
CPropPageFactoryOf<CDialogPage> g_DialogPageFactory(CLSID_TestPlugIn, L"Dialog", 101);
CPropPageFactoryOf<CWindowPage> g_WindowPageFactory(CLSID_TestPlugIn, L"Window");

struct SAnswerCase
{
    const char* m_pszKind;
    IUnknown* (*m_pfnCreate)();
    bool m_bProcessor;
    bool m_bTimed;
    bool m_bPage;
    bool m_bPageWindow;
    bool m_bControl;
};

const SAnswerCase kAnswerCases[] = {
    {"in-place", [] { return g_InPlaceFactory.CreateInstance(); }, true, false, false, false, true},
    {"soft synth", [] { return g_SynthFactory.CreateInstance(); }, true, true, false, false, false},
    {"buffer-to-buffer", [] { return g_BufToBufFactory.CreateInstance(); }, true, false, false,
     false, false},
    {"asynchronous", [] { return g_AsyncFactory.CreateInstance(); }, true, false, false, false,
     false},
    {"dialog page", [] { return g_DialogPageFactory.CreateInstance(); }, false, false, true, false,
     false},
    {"window page", [] { return g_WindowPageFactory.CreateInstance(); }, false, false, true, true,
     false},
};

// Asks riid and returns whether it was answered; an answered pointer is released again.
bool Answers(IUnknown* pObject, REFIID riid)
{
    void* pv = reinterpret_cast<void*>(1);
    const HRESULT hr = pObject->QueryInterface(riid, &pv);
    if (hr != S_OK)
    {
        EXPECT_EQ(E_NOINTERFACE, hr);
        EXPECT_EQ(nullptr, pv);
        return false;
    }
    EXPECT_NE(nullptr, pv);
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
        EXPECT_EQ(1u, pObject->AddRef());
        EXPECT_TRUE(Answers(pObject, IID_IUnknown));
        EXPECT_EQ(c.m_bProcessor, Answers(pObject, IID_IPlugInProcessor));
        EXPECT_EQ(c.m_bTimed, Answers(pObject, IID_IPlugInTimedProcessor));
        EXPECT_EQ(c.m_bPage, Answers(pObject, IID_IPlugInPage));
        EXPECT_EQ(c.m_bPageWindow, Answers(pObject, IID_IPlugInPageWindow));
        EXPECT_EQ(c.m_bControl, Answers(pObject, IID_ITestControl));
        EXPECT_FALSE(Answers(pObject, IID_IPerformanceMonitor));
        EXPECT_EQ(E_POINTER, pObject->QueryInterface(IID_IUnknown, nullptr));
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
    ASSERT_EQ(S_OK, pObject->QueryInterface(IID_ITestControl, reinterpret_cast<void**>(&pControl)));
    EXPECT_EQ(S_OK, pControl->Ping());
    IUnknown* pIdentity = nullptr;
    ASSERT_EQ(S_OK, pControl->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pIdentity)));
    EXPECT_EQ(pObject, pIdentity);
    EXPECT_EQ(2u, pIdentity->Release());
    EXPECT_EQ(1u, pObject->Release());
    EXPECT_EQ(1, g_cLive);
    EXPECT_EQ(0u, pControl->Release());
    EXPECT_EQ(0, g_cLive);
}

TEST(PlugInBases, FactoriesReturnWhatTheyWereGiven)
{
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
    CBufToBuf processor;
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
    EXPECT_TRUE(processor.GetOutputBufferFrames(4410, &cOutput));
    EXPECT_EQ(4410, cOutput);
    EXPECT_FALSE(processor.GetOutputBufferFrames(4410, nullptr));

    CAsync async;
    CTransformOutputPin* pPin = reinterpret_cast<CTransformOutputPin*>(&async);
    EXPECT_EQ(nullptr, async.Pin());
    async.SetOutputPin(pPin);
    EXPECT_EQ(pPin, async.Pin());
}

namespace
{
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
