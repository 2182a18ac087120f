// ReliabilityTest: the stress tests' graph built, run and taken apart under the watchdog.
#include "ReliabilityGraph.h"

#include "EventQueue.h"
#include "RecordingSinkPin.h"
#include "PushSourcePin.h"

// Keeps one graph at a time in the fixture's members: BuildGraph fills them and ReleaseGraph
// empties them again, so a test may build and release several times in a row. The state, seek and
// event helpers work on those members and need a built graph. The parameterised fixture differs
// only in choosing the kind and matching the sink's format before BuildGraph reads them.
void ReliabilityTest::SetUp()
{
    FilterTest::SetUp();
    m_Factory.m_bKeepObjects = false;       // each processor goes with its filter
    m_SourceConfig.m_llTotalFrames = 4410;  // ten buffers of 441 frames
}

void ReliabilityTest::TearDown()
{
    // Also reached after a test has released its graph or BuildGraph stopped halfway; null members
    // are skipped.
    ReleaseGraph();
    FilterTest::TearDown();
}

// A failed ASSERT returns from this method only, so callers check HasFatalFailure before going on.
// Whatever was created by then stays in the members for ReleaseGraph.
void ReliabilityTest::BuildGraph()
{
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IGraphBuilder, reinterpret_cast<void**>(&m_pGraph)));
    ASSERT_EQ(S_OK,
              m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pControl)));
    ASSERT_EQ(S_OK,
              m_pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&m_pEvents)));
    HRESULT hr;
    m_Factory.m_ProcessorOptions.m_eKind = m_pKind->m_eProcessor;
    // Exactly one of m_pFilter and m_pConverting is set, and the other stays null; later code
    // tells the kinds apart by that.
    if (m_pKind->m_eProcessor == KindInPlace)
    {
        m_pFilter = NewFilter(&m_Factory, &hr);
        ASSERT_NE(nullptr, m_pFilter) << std::hex << hr;
    }
    else
    {
        m_pConverting = m_pKind->m_pfnMake(&m_Factory, &hr, nullptr);
        ASSERT_NE(nullptr, m_pConverting) << std::hex << hr;
    }
    m_pProcessor = m_Factory.Last();
    if (m_pKind->m_eProcessor == KindAsync)
    {
        m_pDeliverer.reset(new CAsyncDeliverer(CPushSource::Format(m_SourceConfig).nBlockAlign));
        ASSERT_EQ(S_OK, m_pDeliverer->Attach(m_pProcessor));
    }
    ASSERT_EQ(S_OK, CPushSource::Create(m_SourceConfig, &m_pSource));
    ASSERT_EQ(S_OK, CRecordingSink::Create(m_SinkConfig, &m_pSink));
    ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSource, L"source"));
    // GetPin belongs to CBaseFilter, not to the IBaseFilter that FilterUnderTest returns.
    CBaseFilter* pFilter =
        m_pFilter ? static_cast<CBaseFilter*>(m_pFilter) : m_pConverting->Filter();
    ASSERT_EQ(S_OK, m_pGraph->AddFilter(FilterUnderTest(), L"plug-in"));
    ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSink, L"sink"));
    // ConnectDirect inserts no intermediate filters, so pins that cannot agree on a type fail here
    // instead of gaining a converter between them.
    ASSERT_EQ(S_OK, m_pGraph->ConnectDirect(m_pSource->OutputPin(), pFilter->GetPin(0), nullptr));
    ASSERT_EQ(S_OK, m_pGraph->ConnectDirect(pFilter->GetPin(1), m_pSink->InputPin(), nullptr));
}

IBaseFilter* ReliabilityTest::FilterUnderTest()
{
    if (m_pFilter) return static_cast<IBaseFilter*>(m_pFilter);
    return m_pConverting ? static_cast<IBaseFilter*>(m_pConverting->Filter()) : nullptr;
}

void ReliabilityKindTest::SetUp()
{
    m_pKind = &GetParam();
    ReliabilityTest::SetUp();
    const WAVEFORMATEX wfx = CPushSource::Format(m_SourceConfig);
    m_SinkConfig.m_wFormatTag = wfx.wFormatTag;
    m_SinkConfig.m_nChannels = wfx.nChannels;
    m_SinkConfig.m_nSamplesPerSec = wfx.nSamplesPerSec;
    m_SinkConfig.m_wBitsPerSample = wfx.wBitsPerSample;
}

INSTANTIATE_FOR_EVERY_WRAPPER(ReliabilityKindTest);

void ReliabilityTest::ReleaseGraph()
{
    if (m_pControl)
    {
        CallWithin("the final Stop", [this] { m_pControl->Stop(); });
        m_pControl->Release();
        m_pControl = nullptr;
    }
    // The thread works with the processor, which goes with its filter, so it must end before the
    // filter is released below.
    if (m_pDeliverer)
        CallWithin("the delivery thread's end",
                   [this] { EXPECT_TRUE(m_pDeliverer->Shutdown(kWatchdogMs)); });
    if (m_pEvents)
    {
        m_pEvents->Release();
        m_pEvents = nullptr;
    }
    if (m_pGraph)
    {
        // The control and event interfaces count as references to the graph, so they are released
        // first; with one still held this would return 1, not 0.
        ULONG cRef = 1;
        CallWithin("the graph's release", [&] { cRef = m_pGraph->Release(); });
        EXPECT_EQ(0u, cRef);
        m_pGraph = nullptr;
    }
    if (m_pSource)
    {
        // The graph has dropped its own references by now, leaving the test's as the last one on
        // each filter.
        EXPECT_EQ(0u, m_pSource->Release());
        m_pSource = nullptr;
    }
    if (m_pSink)
    {
        EXPECT_EQ(0u, m_pSink->Release());
        m_pSink = nullptr;
    }
    if (m_pFilter)
    {
        EXPECT_EQ(0u, m_pFilter->Release());
        m_pFilter = nullptr;
    }
    if (m_pConverting)
    {
        EXPECT_EQ(0u, m_pConverting->Filter()->Release());
        m_pConverting = nullptr;
    }
    m_pDeliverer.reset();
    // Never released here: the factory's processor is only borrowed, and the pointer would dangle
    // once its filter is gone.
    m_pProcessor = nullptr;
}

// Run and Pause may return S_FALSE while the change is still under way, so callers test them with
// SUCCEEDED.
HRESULT ReliabilityTest::ChangeState(OAFilterState eTarget)
{
    HRESULT hr = E_UNEXPECTED;
    CallWithin("a state change",
               [&]
               {
                   if (eTarget == State_Stopped)
                       hr = m_pControl->Stop();
                   else if (eTarget == State_Paused)
                       hr = m_pControl->Pause();
                   else
                       hr = m_pControl->Run();
               });
    return hr;
}

HRESULT ReliabilityTest::GetState(OAFilterState* peState)
{
    HRESULT hr = E_UNEXPECTED;
    CallWithin("GetState", [&] { hr = m_pControl->GetState(10000, peState); });
    return hr;
}

// Goes straight to the source's pin, bypassing the graph's own seeking. SetPositions may write to
// the position, which is this method's copy.
HRESULT ReliabilityTest::SeekSourceTo(LONGLONG llPosition)
{
    HRESULT hr = E_UNEXPECTED;
    CallWithin("a seek that flushes",
               [&]
               {
                   hr = m_pSource->OutputPin()->SetPositions(&llPosition,
                                                             AM_SEEKING_AbsolutePositioning,
                                                             nullptr, AM_SEEKING_NoPositioning);
               });
    return hr;
}

LONG ReliabilityTest::DrainErrors()
{
    return DrainEvents(m_pEvents, EC_ERRORABORT);
}

// Begin, sample, end, sample yields one fault, at event 1; the sample at event 3 follows the end
// and passes. A flush left open covers every later sample.
std::vector<std::string> SamplesInsideFlushes(const std::vector<CRecordingSink::Event>& events)
{
    std::vector<std::string> faults;
    bool bFlushing = false;
    for (size_t i = 0; i < events.size(); ++i)
    {
        switch (events[i].m_eKind)
        {
            case CRecordingSink::EventBeginFlush:
                bFlushing = true;
                break;
            case CRecordingSink::EventEndFlush:
                bFlushing = false;
                break;
            case CRecordingSink::EventSample:
                if (bFlushing)
                    faults.push_back("sample inside a flush at event " + std::to_string(i));
                break;
            default:
                break;
        }
    }
    return faults;
}
