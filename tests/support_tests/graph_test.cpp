// The push source and the recording sink in the platform's filter graph: connection
// through ConnectDirect and IGraphBuilder::Connect, completion, and teardown.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <string>

#include "CheckingSink.h"
#include "PushSource.h"
#include "PushSourcePin.h"
#include "RecordingSink.h"
#include "RecordingSinkPin.h"
#include "SupportTestHelpers.h"

namespace
{

// Builds a filter graph around a push source and a recording sink, then compares what the sink
// recorded with a stream computed from the source's settings. SetUp makes the graph, a test adds
// and connects the filters, RunToCompletion plays the stream and ExpectWholeStream checks the
// records. TearDown demands that each last Release returns zero and that the count of live
// base-class objects is back where it began, so a leaked reference fails the test that caused it.
class SourceSinkGraph : public ::testing::Test
{
protected:
    // The object count is read before anything is created, because TearDown compares against it.
    // If an assertion fails here, googletest skips the test body but still calls TearDown, so that
    // method has to check each pointer for null.
    void SetUp() override
    {
        m_lObjects = CBaseObject::ObjectsActive();
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, reinterpret_cast<void**>(&m_pGraph)));
        ASSERT_EQ(S_OK, m_pGraph->QueryInterface(IID_IMediaControl,
                                                 reinterpret_cast<void**>(&m_pControl)));
        ASSERT_EQ(S_OK,
                  m_pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&m_pEvent)));
    }

    // Release order matters. The control and event pointers hold references to the graph object,
    // so they go first or the graph's Release could not return zero. The end of the graph drops
    // its references to the filters, which leaves the fixture with the last one on each.
    void TearDown() override
    {
        if (m_pControl) m_pControl->Release();
        if (m_pEvent) m_pEvent->Release();
        if (m_pGraph)
        {
            EXPECT_EQ(0u, m_pGraph->Release());
        }
        if (m_pSource)
        {
            EXPECT_EQ(0u, m_pSource->Release());
        }
        if (m_pSink)
        {
            EXPECT_EQ(0u, m_pSink->Release());
        }
        EXPECT_EQ(m_lObjects, CBaseObject::ObjectsActive());
    }

    void AddFilters(const CPushSource::Config& source, const CRecordingSink::Config& sink)
    {
        ASSERT_EQ(S_OK, CPushSource::Create(source, &m_pSource));
        ASSERT_EQ(S_OK, CRecordingSink::Create(sink, &m_pSink));
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSource, L"Source"));
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSink, L"Sink"));
    }

    // Runs the graph until the graph reports EC_COMPLETE, then empties the event queue
    // and stops, as an application does.
    void RunToCompletion()
    {
        // Run can answer S_FALSE while filters are still changing state, so any success code is
        // accepted.
        ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
        LONG lCode = 0;
        ASSERT_EQ(S_OK, m_pEvent->WaitForCompletion(kWaitMs, &lCode));
        EXPECT_EQ(EC_COMPLETE, lCode);
        DrainEvents(m_pEvent);
        EXPECT_EQ(S_OK, m_pControl->Stop());
    }

    // Needs four bytes a frame, because frames become bytes by a fixed factor. For 22050 frames in
    // buffers of 1000 it expects 23 samples: 22 of 4000 bytes and a last one of 50 frames, or 200
    // bytes. Each start time is computed from the sample's first frame index, so rounding does not
    // build up along the stream.
    void ExpectWholeStream(const CPushSource::Config& config)
    {
        const std::vector<ExpectedSample> expected =
            ExpectedSamples(config, 0, config.m_llTotalFrames);
        const std::vector<CRecordingSink::Event> samples = m_pSink->Samples();
        ASSERT_EQ(expected.size(), samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
        {
            SCOPED_TRACE(testing::Message() << "sample " << i);
            EXPECT_EQ(expected[i].m_cFrames * 4, samples[i].m_cbData);
            EXPECT_EQ(CPushSource::FrameToTime(config, expected[i].m_llFirstFrame),
                      samples[i].m_tStart);
        }
        EXPECT_TRUE(ExpectedBytes(config, 0, config.m_llTotalFrames) == m_pSink->Data());
        EXPECT_TRUE(m_pSink->Violations().empty());
        EXPECT_EQ(S_OK, m_pSink->LastNotifyResult());
    }

    IGraphBuilder* m_pGraph = nullptr;
    IMediaControl* m_pControl = nullptr;
    IMediaEvent* m_pEvent = nullptr;
    CPushSource* m_pSource = nullptr;
    CRecordingSink* m_pSink = nullptr;
    LONG m_lObjects = 0;
    // Built with the fixture, before SetUp calls CoCreateInstance, and destroyed after TearDown
    // has released the interfaces.
    CComScope m_Com;
};

CPushSource::Config HalfSecondSource()
{
    CPushSource::Config config;
    config.m_cFramesPerBuffer = 1000;
    config.m_llTotalFrames = 22050;
    return config;
}

TEST_F(SourceSinkGraph, GraphBuilderConnectAndRunReachCompletionWithEveryFrame)
{
    const CPushSource::Config config = HalfSecondSource();
    AddFilters(config, CheckingSink());
    ASSERT_EQ(S_OK, m_pGraph->Connect(m_pSource->OutputPin(), m_pSink->InputPin()));
    RunToCompletion();
    ExpectWholeStream(config);
    EXPECT_EQ(1, m_pSink->CompletesSent());
}

TEST_F(SourceSinkGraph, ConnectDirectWithTheSourceTypeReachesCompletion)
{
    const CPushSource::Config config = HalfSecondSource();
    AddFilters(config, CheckingSink());
    CMediaType mt;
    ASSERT_EQ(S_OK, m_pSource->OutputPin()->GetMediaType(0, &mt));
    ASSERT_EQ(S_OK, m_pGraph->ConnectDirect(m_pSource->OutputPin(), m_pSink->InputPin(), &mt));

    AM_MEDIA_TYPE connected = {};
    ASSERT_EQ(S_OK, m_pSink->InputPin()->ConnectionMediaType(&connected));
    // The temporary CMediaType copies the format block, so the block returned by
    // ConnectionMediaType still has to be freed by this test.
    EXPECT_TRUE(CMediaType(connected) == mt);
    FreeMediaType(connected);

    RunToCompletion();
    ExpectWholeStream(config);
}

TEST_F(SourceSinkGraph, SecondRunAfterStopStreamsAndCompletesAgain)
{
    const CPushSource::Config config = HalfSecondSource();
    AddFilters(config, CheckingSink());
    ASSERT_EQ(S_OK, m_pGraph->Connect(m_pSource->OutputPin(), m_pSink->InputPin()));
    RunToCompletion();
    // Drops the recorded samples and bytes so that the second stream is compared alone. The count
    // of completions survives, so the wait below asks for 2.
    m_pSink->ClearRecords();

    // Wine's graph runs its filters asynchronously and, on a second run, WaitForCompletion
    // may answer with the first run's completion before they run; so wait on the sink.
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_EQ(S_OK, m_pSink->WaitForCompletesSent(2, kWaitMs));
    LONG lCode = 0;
    ASSERT_EQ(S_OK, m_pEvent->WaitForCompletion(kWaitMs, &lCode));
    EXPECT_EQ(EC_COMPLETE, lCode);
    EXPECT_EQ(S_OK, m_pControl->Stop());
    ExpectWholeStream(config);
}

// With two buffers, both retained by the sink, the source's streaming thread blocks on its third
// request. Dropping the last graph reference at that moment must still stop both filters and
// disconnect their pins. The fixture's own references keep the filters alive for the checks.
TEST_F(SourceSinkGraph, ReleasingARunningGraphStopsAndDisconnectsTheFilters)
{
    CRecordingSink::Config sink = CheckingSink();
    sink.m_bRetainSamples = true;  // keeps the source blocked while the graph runs
    CPushSource::Config source = HalfSecondSource();
    source.m_cBuffers = 2;
    AddFilters(source, sink);
    ASSERT_EQ(S_OK, m_pGraph->Connect(m_pSource->OutputPin(), m_pSink->InputPin()));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_EQ(S_OK, m_pSink->WaitForSamples(2, kWaitMs));

    // Both references must go before the graph's, and each pointer is cleared so TearDown does not
    // release it again.
    m_pControl->Release();
    m_pControl = nullptr;
    m_pEvent->Release();
    m_pEvent = nullptr;
    EXPECT_EQ(0u, m_pGraph->Release());
    m_pGraph = nullptr;

    EXPECT_FALSE(m_pSource->OutputPin()->IsConnected());
    EXPECT_FALSE(m_pSink->InputPin()->IsConnected());
    FILTER_STATE state = State_Running;
    EXPECT_EQ(S_OK, m_pSource->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);
    EXPECT_EQ(S_OK, m_pSink->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);
}

TEST_F(SourceSinkGraph, SinkAnswersAsARendererAndOnlyTheSourcePinSeeks)
{
    AddFilters(HalfSecondSource(), CheckingSink());
    IAMFilterMiscFlags* pFlags = nullptr;
    ASSERT_EQ(S_OK,
              m_pSink->QueryInterface(IID_IAMFilterMiscFlags, reinterpret_cast<void**>(&pFlags)));
    EXPECT_EQ(static_cast<ULONG>(AM_FILTER_MISC_FLAGS_IS_RENDERER), pFlags->GetMiscFlags());
    pFlags->Release();

    // Seeking lives on the source's output pin only, never on a filter.
    IMediaSeeking* pSeeking = reinterpret_cast<IMediaSeeking*>(static_cast<uintptr_t>(0xdeadbeef));
    // The non-null preset shows that a refused QueryInterface writes null to its output.
    EXPECT_EQ(E_NOINTERFACE,
              m_pSource->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pSeeking)));
    EXPECT_EQ(nullptr, pSeeking);
    ASSERT_EQ(S_OK, m_pSource->OutputPin()->QueryInterface(IID_IMediaSeeking,
                                                           reinterpret_cast<void**>(&pSeeking)));
    pSeeking->Release();
}

}  // namespace
