// Flush storm: seeks on the source while the graph runs, each one flushing through the
// plug-in filter of every kind, which stops and restarts its processor.
#include <gtest/gtest.h>

#include "ReliabilityGraph.h"

namespace
{
const int kSeeks = 200;

// True when a sample follows the last EndFlush.
bool HasSampleAfterFlush(const std::vector<CRecordingSink::Event>& events)
{
    for (size_t i = events.size(); i-- > 0;)
    {
        if (events[i].m_eKind == CRecordingSink::EventEndFlush) return false;
        if (events[i].m_eKind == CRecordingSink::EventSample) return true;
    }
    return false;
}

// Waits for the restarted stream's first sample, which may already be there. The count
// is read before the records, so a sample missing from them comes after that count.
HRESULT WaitForSampleAfterFlush(CRecordingSink* pSink)
{
    const LONG cSamples = pSink->Count(CRecordingSink::EventSample);
    if (HasSampleAfterFlush(pSink->Events())) return S_OK;
    return pSink->WaitForSamples(cSamples + 1, kWatchdogMs);
}
}  // namespace

TEST_P(ReliabilityKindTest,
       TwoHundredSeeksWhileRunningPairEveryStartWithAStopAndDeliverNothingInsideAFlush)
{
    m_SinkConfig.m_bCheckSizes = true;
    BuildGraph();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(SUCCEEDED(ChangeState(State_Running)));
    OAFilterState eState = State_Stopped;
    ASSERT_EQ(S_OK, GetState(&eState));
    ASSERT_EQ(State_Running, eState);

    for (int i = 0; i < kSeeks; ++i)
    {
        const LONGLONG llFrame = (i % 10) * m_SourceConfig.m_cFramesPerBuffer;
        ASSERT_EQ(S_OK, SeekSourceTo(CPushSource::FrameToTime(m_SourceConfig, llFrame)))
            << "seek " << i;
        // Every other seek lets the restarted stream reach the sink before the next.
        if (i % 2 == 0)
        {
            ASSERT_EQ(S_OK, WaitForSampleAfterFlush(m_pSink)) << "seek " << i;
        }
        DrainErrors();
    }
    ASSERT_EQ(S_OK, ChangeState(State_Stopped));

    const ProcessingStory story = TellStory(m_pProcessor->Calls());
    EXPECT_EQ(std::vector<std::string>{}, story.m_Faults);
    EXPECT_EQ(static_cast<size_t>(kSeeks + 1), story.m_cStarts);
    EXPECT_EQ(static_cast<size_t>(kSeeks + 1), story.m_cStops);
    EXPECT_FALSE(story.m_bRunning);
    EXPECT_LE(static_cast<size_t>(kSeeks / 2), story.m_cProcessed);
    EXPECT_EQ(kSeeks, m_pSink->Count(CRecordingSink::EventBeginFlush));
    EXPECT_EQ(kSeeks, m_pSink->Count(CRecordingSink::EventEndFlush));
    EXPECT_EQ(std::vector<std::string>{}, SamplesInsideFlushes(m_pSink->Events()));
    EXPECT_EQ(std::vector<std::string>{}, m_pSink->Violations());
    EXPECT_EQ(0, DrainErrors());

    ReleaseGraph();
    EXPECT_EQ(m_cObjectsBefore, CBaseObject::ObjectsActive());
    EXPECT_EQ(m_cProcessorsBefore, CProcessorDouble::Live());
}
