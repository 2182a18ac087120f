// Lifecycle: whole graphs built, run, stopped and released, one after another.
#include <gtest/gtest.h>

#include "ReliabilityGraph.h"

namespace
{
const int kLifetimes = 50;
}  // namespace

TEST_P(ReliabilityKindTest, FiftyGraphLifetimesEachReturnEveryObjectAndProcessorToBaseline)
{
    for (int i = 0; i < kLifetimes; ++i)
    {
        SCOPED_TRACE(i);
        BuildGraph();
        // A fatal assertion inside BuildGraph returns only from BuildGraph, so the test has to
        // stop itself here.
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(m_cProcessorsBefore + 1, CProcessorDouble::Live());
        ASSERT_TRUE(SUCCEEDED(ChangeState(State_Running)));
        // Stopping before a sample arrives could leave nothing processed and fail the m_cProcessed
        // check below.
        ASSERT_EQ(S_OK, m_pSink->WaitForSamples(1, kWatchdogMs));
        ASSERT_EQ(S_OK, ChangeState(State_Stopped));

        // The call record is read before ReleaseGraph, which takes the processor with it.
        const ProcessingStory story = TellStory(m_pProcessor->Calls());
        EXPECT_EQ(std::vector<std::string>{}, story.m_Faults);
        EXPECT_EQ(1u, story.m_cStarts);
        EXPECT_EQ(1u, story.m_cStops);
        EXPECT_LE(1u, story.m_cProcessed);
        EXPECT_EQ(0, DrainErrors());

        ReleaseGraph();
        // Fatal, so a leak stops at the round that SCOPED_TRACE names.
        ASSERT_EQ(m_cObjectsBefore, CBaseObject::ObjectsActive());
        ASSERT_EQ(m_cProcessorsBefore, CProcessorDouble::Live());
    }
}
