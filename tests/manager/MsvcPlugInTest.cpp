// A plug-in built for Microsoft's ABI loads DShowProxy.dll through its decorated names,
// adds its factory on load and serves a working in-place filter from its own
// DllGetClassObject: created through IClassFactory, connected in a graph and streamed.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include "ComScope.h"
#include "MsvcPlugInHost.h"

// The plug-in's own interface, as it declares it. Implemented only inside the plug-in,
// so it must not have internal linkage here: the compiler would conclude that no object
// of it can exist and drop the calls.
struct IMsvcProbe : public IUnknown
{
    virtual LONG STDMETHODCALLTYPE Calls(int nWhich) = 0;
    virtual LONG STDMETHODCALLTYPE References() = 0;
};

namespace
{

const CLSID CLSID_MsvcInPlace = {
    0x5B2E4D71, 0x93A0, 0x4C6F, {0x8E, 0x15, 0x7A, 0x0B, 0x3C, 0x9D, 0x2E, 0x48}};
const IID IID_IMsvcProbe = {
    0xC4A3F0D2, 0x1B7E, 0x4E59, {0xA6, 0xC8, 0x2F, 0x0D, 0x91, 0xB4, 0x7E, 0x63}};
enum MsvcProbeCall
{
    CALL_CREATE_INSTANCE,
    CALL_GET_PAGES,
    CALL_START,
    CALL_PROCESS,
    CALL_FRAMES,
    CALL_STOP,
};

const DWORD kWaitMs = 10000;

typedef HRESULT(STDAPICALLTYPE* PFNDllCanUnloadNow)();

// The plug-in stays loaded for the whole program, as COM would keep it.
class MsvcPlugIn : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_hPlugIn = LoadLibraryW(L"MsvcPlugIn.dll"); }
    void SetUp() override
    {
        ASSERT_NE(nullptr, s_hPlugIn) << GetLastError();
        m_pfnGetClassObject = Export<PFNDllGetClassObject>(s_hPlugIn, "DllGetClassObject");
        m_pfnCanUnloadNow = Export<PFNDllCanUnloadNow>(s_hPlugIn, "DllCanUnloadNow");
        ASSERT_NE(nullptr, m_pfnGetClassObject);
        ASSERT_NE(nullptr, m_pfnCanUnloadNow);
        ASSERT_EQ(S_OK, m_pfnCanUnloadNow());
    }
    void TearDown() override { EXPECT_EQ(S_OK, m_pfnCanUnloadNow()); }

    // A new filter through the plug-in's class object, which is released again.
    IBaseFilter* CreateFilter()
    {
        return CreatePlugInFilter(m_pfnGetClassObject, CLSID_MsvcInPlace);
    }

    static HMODULE s_hPlugIn;
    PFNDllGetClassObject m_pfnGetClassObject = nullptr;
    PFNDllCanUnloadNow m_pfnCanUnloadNow = nullptr;
    CComScope m_com;
};

HMODULE MsvcPlugIn::s_hPlugIn = nullptr;

TEST_F(MsvcPlugIn, LoadingItAddsItsFactoryThroughTheDecoratedAddFactory)
{
    PFNResult pfnAddResult = Export<PFNResult>(s_hPlugIn, "MsvcPlugInAddResult");
    ASSERT_NE(nullptr, pfnAddResult);
    EXPECT_EQ(S_OK, pfnAddResult());
}

TEST_F(MsvcPlugIn, ItsClassObjectMakesAFilterAroundItsProcessor)
{
    IBaseFilter* pFilter = CreateFilter();
    ASSERT_NE(nullptr, pFilter);
    EXPECT_EQ(S_FALSE, m_pfnCanUnloadNow());

    CLSID clsid = {};
    EXPECT_EQ(S_OK, pFilter->GetClassID(&clsid));
    EXPECT_EQ(CLSID_MsvcInPlace, clsid);
    IMsvcProbe* pProbe = nullptr;
    ASSERT_EQ(S_OK, pFilter->QueryInterface(IID_IMsvcProbe, reinterpret_cast<void**>(&pProbe)));
    const LONG cCreated = pProbe->Calls(CALL_CREATE_INSTANCE);
    EXPECT_LE(1, cCreated);
    EXPECT_EQ(2, pProbe->References());  // the filter's and the probe's

    ISpecifyPropertyPages* pPages = nullptr;
    ASSERT_EQ(S_OK, pFilter->QueryInterface(IID_ISpecifyPropertyPages,
                                            reinterpret_cast<void**>(&pPages)));
    const LONG cGetPages = pProbe->Calls(CALL_GET_PAGES);
    CAUUID pages = {7, nullptr};
    EXPECT_EQ(S_OK, pPages->GetPages(&pages));
    EXPECT_EQ(0u, pages.cElems);
    EXPECT_EQ(cGetPages + 1, pProbe->Calls(CALL_GET_PAGES));
    pPages->Release();

    EXPECT_EQ(0u, pFilter->Release());
    EXPECT_EQ(1, pProbe->References());
    EXPECT_EQ(cCreated, pProbe->Calls(CALL_CREATE_INSTANCE));
    EXPECT_EQ(0u, pProbe->Release());
}

TEST_F(MsvcPlugIn, ItsFilterProcessesEveryBufferOfAGraph)
{
    CPushSource::Config sourceConfig;
    sourceConfig.m_cFramesPerBuffer = 441;
    sourceConfig.m_llTotalFrames = 4410;
    CRecordingSink::Config sinkConfig;
    sinkConfig.m_bRecordData = true;

    IBaseFilter* pFilter = CreateFilter();
    ASSERT_NE(nullptr, pFilter);
    IMsvcProbe* pProbe = nullptr;
    ASSERT_EQ(S_OK, pFilter->QueryInterface(IID_IMsvcProbe, reinterpret_cast<void**>(&pProbe)));
    const LONG cProcessed = pProbe->Calls(CALL_PROCESS);
    const LONG cFrames = pProbe->Calls(CALL_FRAMES);
    CPlugInGraph graph;
    graph.Build(pFilter, sourceConfig, sinkConfig);
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(SUCCEEDED(graph.Control()->Run()));
    EXPECT_EQ(S_OK, graph.Sink()->WaitForEndOfStream(kWaitMs));
    EXPECT_EQ(S_OK, graph.Control()->Stop());

    EXPECT_EQ(cProcessed + 10, pProbe->Calls(CALL_PROCESS));
    EXPECT_EQ(cFrames + 4410, pProbe->Calls(CALL_FRAMES));
    ExpectNegatedSource(sourceConfig, 4410, graph.Sink()->Data());

    graph.Release();
    EXPECT_EQ(1, pProbe->References());
    EXPECT_EQ(0u, pProbe->Release());
}

}  // namespace
