// Lifetimes of the converting example plug-ins through their own DLLs: the converter
// (buffer-to-buffer) and the block processor (asynchronous, delivering from its worker
// thread) built into graphs, run to the end, stopped and released, again and again; the
// DLL's DllCanUnloadNow answers S_OK afterwards.
#include <gtest/gtest.h>

#include <string>

#include "BlockProcessor.h"
#include "Converter.h"
#include "PinSearch.h"
#include "PushSourcePin.h"
#include "RecordingSinkPin.h"
#include "ReliabilityGraph.h"

namespace
{
// Each test loads one example DLL and holds its class object, then repeatedly creates the filter,
// runs it between a push source and a recording sink, and releases the graph. A leftover object
// shows in the count of active base objects after each round, or in the DLL's answer to
// DllCanUnloadNow at the end. TearDown repeats the closing checks, so they also run when a test
// stops early.
const int kLifetimes = 40;

typedef HRESULT(STDAPICALLTYPE* PFNDllGetClassObject)(REFCLSID, REFIID, void**);
typedef HRESULT(STDAPICALLTYPE* PFNDllCanUnloadNow)();

struct ExamplePlugIn
{
    const char* m_pLabel;
    const WCHAR* m_pDll;
    const CLSID* m_pClsid;
};

const ExamplePlugIn kExamples[] = {
    {"Converter", L"ExampleConverter.dll", &CLSID_ConverterExample},
    {"BlockProcessor", L"ExampleBlockProcessor.dll", &CLSID_BlockProcessorExample},
};

// Found by googletest through the struct's namespace; without it a failure message would show the
// parameter as raw bytes.
void PrintTo(const ExamplePlugIn& example, std::ostream* pStream)
{
    *pStream << example.m_pLabel;
}

class ConvertingLifetimeTest : public ReliabilityTest,
                               public ::testing::WithParamInterface<ExamplePlugIn>
{
protected:
    void SetUp() override
    {
        ReliabilityTest::SetUp();
        m_SourceConfig.m_llTotalFrames = 8820;
        m_hDll = LoadLibraryW(GetParam().m_pDll);
        ASSERT_NE(nullptr, m_hDll);
        auto pfn = reinterpret_cast<PFNDllGetClassObject>(
            reinterpret_cast<void*>(GetProcAddress(m_hDll, "DllGetClassObject")));
        ASSERT_NE(nullptr, pfn);
        m_pfnCanUnloadNow = reinterpret_cast<PFNDllCanUnloadNow>(
            reinterpret_cast<void*>(GetProcAddress(m_hDll, "DllCanUnloadNow")));
        ASSERT_NE(nullptr, m_pfnCanUnloadNow);
        ASSERT_EQ(S_OK, pfn(*GetParam().m_pClsid, IID_IClassFactory,
                            reinterpret_cast<void**>(&m_pClass)));
    }
    void TearDown() override
    {
        // The graph goes first, because a filter still alive would keep DllCanUnloadNow from
        // answering S_OK.
        ReleaseGraph();
        // Null when SetUp failed before this point or when the test has already released the class
        // object itself.
        if (m_pClass)
        {
            // Release returns the remaining count, so 0 means that nobody else still holds the
            // class object.
            EXPECT_EQ(0u, m_pClass->Release());
        }
        m_pClass = nullptr;
        if (m_pfnCanUnloadNow)
        {
            EXPECT_EQ(S_OK, m_pfnCanUnloadNow());
        }
        // Comes after the check above, since m_pfnCanUnloadNow points into this DLL.
        if (m_hDll) FreeLibrary(m_hDll);
        ReliabilityTest::TearDown();
    }

    // Source -> the example's filter -> recording sink; run to the sink's end of stream,
    // then stopped and released. The filter goes with the graph's last reference.
    void OneLifetime()
    {
        IBaseFilter* pMiddle = nullptr;
        ASSERT_EQ(S_OK, m_pClass->CreateInstance(nullptr, IID_IBaseFilter,
                                                 reinterpret_cast<void**>(&pMiddle)));
        // With the filter and the class object alive the DLL must refuse to unload. This gives the
        // later S_OK its meaning: the answer follows the live objects and is not a constant.
        ASSERT_EQ(S_FALSE, m_pfnCanUnloadNow());
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, reinterpret_cast<void**>(&m_pGraph)));
        ASSERT_EQ(S_OK, m_pGraph->QueryInterface(IID_IMediaControl,
                                                 reinterpret_cast<void**>(&m_pControl)));
        ASSERT_EQ(S_OK,
                  m_pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&m_pEvents)));
        ASSERT_EQ(S_OK, CPushSource::Create(m_SourceConfig, &m_pSource));
        ASSERT_EQ(S_OK, CRecordingSink::Create(m_SinkConfig, &m_pSink));
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSource, L"source"));
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(pMiddle, L"plug-in"));
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSink, L"sink"));
        IPin* pIn = FindPinByDirection(pMiddle, PINDIR_INPUT);
        IPin* pOut = FindPinByDirection(pMiddle, PINDIR_OUTPUT);
        // AddFilter gave the graph its own reference. This one goes before the next asserts, which
        // would return from the function and leave it held.
        pMiddle->Release();
        ASSERT_NE(nullptr, pIn);
        ASSERT_NE(nullptr, pOut);
        // ConnectDirect puts no other filter in between, and the null media type leaves the format
        // to the two pins.
        const HRESULT hrIn = m_pGraph->ConnectDirect(m_pSource->OutputPin(), pIn, nullptr);
        const HRESULT hrOut = m_pGraph->ConnectDirect(pOut, m_pSink->InputPin(), nullptr);
        // Both results are kept and the pins released before either result is asserted, so a
        // failed connection does not leave pin references behind.
        pIn->Release();
        pOut->Release();
        ASSERT_EQ(S_OK, hrIn);
        ASSERT_EQ(S_OK, hrOut);
        ASSERT_TRUE(SUCCEEDED(ChangeState(State_Running)));
        ASSERT_EQ(S_OK, m_pSink->WaitForEndOfStream(kWatchdogMs));
        // An end of stream can arrive without any audio, so at least one sample must have reached
        // the sink.
        ASSERT_LT(0, m_pSink->Count(CRecordingSink::EventSample));
        ASSERT_EQ(S_OK, ChangeState(State_Stopped));
        EXPECT_EQ(0, DrainErrors());
        EXPECT_EQ(std::vector<std::string>{}, m_pSink->Violations());
        // Released within each round, so the next one starts with empty members and the caller can
        // compare object counts at once.
        ReleaseGraph();
    }

    // Freed at the end as a host frees it; the library's registry keeps it mapped.
    HMODULE m_hDll = nullptr;
    IClassFactory* m_pClass = nullptr;
    PFNDllCanUnloadNow m_pfnCanUnloadNow = nullptr;
};

// The label becomes the last part of the test's name, so labels must be unique and hold only
// letters, digits and underscores.
std::string ExampleName(const ::testing::TestParamInfo<ExamplePlugIn>& info)
{
    return info.param.m_pLabel;
}
}  // namespace

TEST_P(ConvertingLifetimeTest, FortyGraphLifetimesReturnEveryObjectAndTheDllCanUnload)
{
    m_SinkConfig.m_bCheckSizes = true;
    for (int i = 0; i < kLifetimes; ++i)
    {
        SCOPED_TRACE("lifetime " + std::to_string(i));
        OneLifetime();
        // A failed ASSERT inside OneLifetime only leaves that function; without this check the
        // loop would go on with a half-built graph.
        ASSERT_FALSE(HasFatalFailure());
        // Compared in every round, so a leak is reported with the number of the lifetime that
        // caused it.
        ASSERT_EQ(m_cObjectsBefore, CBaseObject::ObjectsActive());
    }
    // The class object keeps the server locked only while someone holds it.
    ASSERT_EQ(0u, m_pClass->Release());
    // Keeps TearDown from releasing the same reference a second time.
    m_pClass = nullptr;
    EXPECT_EQ(S_OK, m_pfnCanUnloadNow());
}

INSTANTIATE_TEST_SUITE_P(Examples, ConvertingLifetimeTest, ::testing::ValuesIn(kExamples),
                         ExampleName);
