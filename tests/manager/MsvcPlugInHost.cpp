// The Microsoft-ABI plug-in tests' shared host side: exports, filter creation, the graph.
#include "MsvcPlugInHost.h"

#include <gtest/gtest.h>

#include "PinSearch.h"
#include "PushSourcePin.h"
#include "RecordingSinkPin.h"

// Gives the plug-in tests their host side: it makes a filter from a class object, places it
// between a push source and a recording sink, and compares what the sink received with the source.
// Build takes over the filter, and Release takes the graph apart in an order that lets each final
// count be checked for 0.
IBaseFilter* CreatePlugInFilter(PFNDllGetClassObject pfnGetClassObject, REFCLSID clsid)
{
    IClassFactory* pClassFactory = nullptr;
    EXPECT_EQ(S_OK, pfnGetClassObject(clsid, IID_IClassFactory,
                                      reinterpret_cast<void**>(&pClassFactory)));
    // The expectation above doesn't end the function, so a refused class object must be caught
    // here.
    if (!pClassFactory) return nullptr;
    IBaseFilter* pFilter = nullptr;
    EXPECT_EQ(S_OK, pClassFactory->CreateInstance(nullptr, IID_IBaseFilter,
                                                  reinterpret_cast<void**>(&pFilter)));
    EXPECT_EQ(0u, pClassFactory->Release());
    return pFilter;
}

void ExpectNegatedSource(const CPushSource::Config& source, LONG cFrames,
                         const std::vector<BYTE>& received)
{
    // A frame is 4 bytes, two 16-bit samples: 44100 frames make 176400 bytes.
    std::vector<BYTE> sent(static_cast<size_t>(cFrames) * 4);
    CPushSource::Render(source, 0, cFrames, sent.data());
    // Ends the check on a size mismatch, since the loop indexes received by the size of sent.
    ASSERT_EQ(sent.size(), received.size());
    const short* pSent = reinterpret_cast<const short*>(sent.data());
    const short* pGot = reinterpret_cast<const short*>(received.data());
    size_t cWrong = 0;
    // Negation happens in int and is cut back to 16 bits, so -32768 is expected to stay -32768.
    // Counting gives one failure instead of one per sample.
    for (size_t i = 0; i < sent.size() / 2; ++i) cWrong += pGot[i] != static_cast<short>(-pSent[i]);
    EXPECT_EQ(0u, cWrong);
}

void CPlugInGraph::Build(IBaseFilter* pFilter, const CPushSource::Config& source,
                         const CRecordingSink::Config& sink)
{
    // Stored before anything can fail, so Release also frees the filter after a partial build.
    m_pFilter = pFilter;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IGraphBuilder, reinterpret_cast<void**>(&m_pGraph)));
    ASSERT_EQ(S_OK, CPushSource::Create(source, &m_pSource));
    ASSERT_EQ(S_OK, CRecordingSink::Create(sink, &m_pSink));
    ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSource, L"Source"));
    ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pFilter, L"Plug-in"));
    ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSink, L"Sink"));
    m_pIn = FindPinByDirection(m_pFilter, PINDIR_INPUT);
    m_pOut = FindPinByDirection(m_pFilter, PINDIR_OUTPUT);
    ASSERT_NE(nullptr, m_pIn);
    ASSERT_NE(nullptr, m_pOut);
    // ConnectDirect inserts no filters of its own, so the plug-in's pins meet the source and sink
    // directly.
    ASSERT_EQ(S_OK, m_pGraph->ConnectDirect(m_pSource->OutputPin(), m_pIn, nullptr));
    ASSERT_EQ(S_OK, m_pGraph->ConnectDirect(m_pOut, m_pSink->InputPin(), nullptr));
    ASSERT_EQ(S_OK,
              m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pControl)));
}

void CPlugInGraph::Release()
{
    if (m_pControl)
    {
        // Streaming has to end before the pins and filters are let go.
        EXPECT_EQ(S_OK, m_pControl->Stop());
        m_pControl->Release();
        m_pControl = nullptr;
    }
    if (m_pIn) m_pIn->Release();
    if (m_pOut) m_pOut->Release();
    // Cleared pointers make a second call harmless, such as the destructor's after an explicit
    // Release.
    m_pIn = m_pOut = nullptr;
    if (m_pGraph)
    {
        // The control interface belongs to the graph too, so it had to go first for this to reach
        // 0. The graph then drops its own references to the filters, leaving the ones checked
        // below.
        EXPECT_EQ(0u, m_pGraph->Release());
        m_pGraph = nullptr;
    }
    if (m_pFilter)
    {
        EXPECT_EQ(0u, m_pFilter->Release());
        m_pFilter = nullptr;
    }
    if (m_pSource)
    {
        EXPECT_EQ(0u, m_pSource->Release());
        m_pSource = nullptr;
    }
    if (m_pSink)
    {
        EXPECT_EQ(0u, m_pSink->Release());
        m_pSink = nullptr;
    }
}
