// State matrix: a seeded random walk over Stopped, Paused and Running through the graph.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "ReliabilityGraph.h"

namespace
{
// Drives the graph through a seeded random series of states and compares it with a small model
// kept alongside. After each step GetState must confirm the target; at the end, the processor's
// recorded calls must show the starts and stops the model counted. Printing the seed ties a
// failure to its walk.
const int kSteps = 300;
const unsigned kSeed = 20261218u;
const OAFilterState kStates[] = {State_Stopped, State_Paused, State_Running};
}  // namespace

TEST_P(ReliabilityKindTest,
       ThreeHundredRandomStateStepsKeepGetStateTrueAndStartsAndStopsAlternating)
{
    std::printf("state matrix seed %u\n", kSeed);
    BuildGraph();
    ASSERT_FALSE(HasFatalFailure());
    std::mt19937 rng(kSeed);
    std::uniform_int_distribution<int> pick(0, 2);
    OAFilterState eModel = State_Stopped;
    size_t cStarts = 0;
    size_t cStops = 0;
    int cRunFromStopped = 0;
    int cStopFromRunning = 0;
    for (int i = 0; i < kSteps; ++i)
    {
        const OAFilterState eTarget = kStates[pick(rng)];
        ASSERT_TRUE(SUCCEEDED(ChangeState(eTarget))) << "step " << i;
        // No valid state has this value, so a GetState that succeeds without writing its result
        // fails the comparison.
        OAFilterState eState = -1;
        ASSERT_EQ(S_OK, GetState(&eState)) << "step " << i;
        ASSERT_EQ(eTarget, eState) << "step " << i;
        // Only leaving or entering Stopped counts: Stopped, Paused, Running, Stopped is one start
        // and one stop. Repeating a state adds nothing.
        if (eModel == State_Stopped && eTarget != State_Stopped) ++cStarts;
        if (eModel != State_Stopped && eTarget == State_Stopped) ++cStops;
        cRunFromStopped += eModel == State_Stopped && eTarget == State_Running;
        cStopFromRunning += eModel == State_Running && eTarget == State_Stopped;
        eModel = eTarget;
        DrainErrors();
    }
    // Proves that the walk covered the direct jumps between Stopped and Running, which skip an
    // explicit Pause.
    EXPECT_LT(0, cRunFromStopped);
    EXPECT_LT(0, cStopFromRunning);

    const ProcessingStory story = TellStory(m_pProcessor->Calls());
    EXPECT_EQ(std::vector<std::string>{}, story.m_Faults);
    EXPECT_EQ(cStarts, story.m_cStarts);
    EXPECT_EQ(cStops, story.m_cStops);
    EXPECT_EQ(eModel != State_Stopped, story.m_bRunning);
    EXPECT_EQ(0, DrainErrors());
    EXPECT_EQ(std::vector<std::string>{}, m_pSink->Violations());
}
