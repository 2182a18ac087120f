// The push source and the recording sink connected pin to pin: hold mode, seeking while
// streaming, and stopping while the streaming thread is blocked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SourceToSinkFixture.h"

namespace
{

// Brings a connected source and sink to a chosen point in the stream, often one where the
// streaming thread is blocked, then checks what a run, stop, flush or seek does there. The thread
// blocks either inside the sink, which holds a sample while paused, or in the allocator, when the
// sink keeps the buffers. The sink's events are read as letters: S for a sample, E for end of
// stream, B and F for the start and end of a flush, N for a new segment.
CRecordingSink::Config HoldingSink()
{
    CRecordingSink::Config config = CheckingSink();
    config.m_bHoldWhilePaused = true;
    return config;
}

// The sample is recorded before the sink blocks, so the sink counts one while the source still
// counts none delivered. The stream is 44100 frames in buffers of 4410, hence ten S before the E.
TEST_F(SourceToSink, PausedSinkHoldsTheFirstSampleUntilRun)
{
    Connect(SourceOf(4410, 44100), HoldingSink());
    Pause();
    ASSERT_EQ(S_OK, m_pSink->WaitForHold(kWaitMs));
    EXPECT_EQ(1, m_pSink->Count(CRecordingSink::EventSample));
    EXPECT_EQ(0, m_pSource->OutputPin()->SamplesDelivered());  // Deliver has not returned

    Run();
    ASSERT_EQ(S_OK, m_pSink->WaitForEndOfStream(kWaitMs));
    EXPECT_FALSE(m_pSink->IsHolding());
    EXPECT_EQ("SSSSSSSSSSE", EventLetters(m_pSink->Events()));
    EXPECT_EQ(S_OK, m_pSink->WaitForCompletesSent(1, kWaitMs));
    EXPECT_TRUE(m_pSink->Violations().empty());
}

// Stop makes the blocked delivery fail with VFW_E_WRONG_STATE, and the source's thread ends with
// that code without sending end of stream.
TEST_F(SourceToSink, StoppingTheSinkReleasesAHeldSampleAndEndsTheSourceThread)
{
    Connect(SourceOf(4410, 44100), HoldingSink());
    Pause();
    ASSERT_EQ(S_OK, m_pSink->WaitForHold(kWaitMs));

    Stop();
    EXPECT_FALSE(m_pSink->IsHolding());
    EXPECT_EQ(VFW_E_WRONG_STATE, m_pSource->OutputPin()->LastThreadResult());
    EXPECT_EQ("S", EventLetters(m_pSink->Events()));
    EXPECT_EQ(0, m_pSink->CompletesSent());
}

// A flush is not an error: the held delivery returns S_FALSE, and the source's thread ends on it,
// so no further S and no E follow.
TEST_F(SourceToSink, BeginFlushReleasesAHeldSampleWithSFalse)
{
    Connect(SourceOf(4410, 44100), HoldingSink());
    Pause();
    ASSERT_EQ(S_OK, m_pSink->WaitForHold(kWaitMs));

    EXPECT_EQ(S_OK, m_pSink->InputPin()->BeginFlush());
    EXPECT_FALSE(m_pSink->IsHolding());
    EXPECT_EQ(S_OK, m_pSink->InputPin()->EndFlush());
    Stop();
    EXPECT_EQ(S_FALSE, m_pSource->OutputPin()->LastThreadResult());
    EXPECT_EQ("SBF", EventLetters(m_pSink->Events()));
}

TEST_F(SourceToSink, SeekWhileHeldFlushesThenHoldsTheNewPositionUntilRun)
{
    const CPushSource::Config config = SourceOf(4410, 44100);
    Connect(config, HoldingSink());
    Pause();
    ASSERT_EQ(S_OK, m_pSink->WaitForHold(kWaitMs));

    // Times are in 100-nanosecond units: 5000000 is half a second, or frame 22050 at 44100 Hz.
    ASSERT_EQ(S_OK, SeekTo(5000000));
    ASSERT_EQ(S_OK, m_pSink->WaitForHold(kWaitMs));
    EXPECT_EQ("SBFNS", EventLetters(m_pSink->Events()));

    Run();
    ASSERT_EQ(S_OK, m_pSink->WaitForEndOfStream(kWaitMs));
    const std::vector<CRecordingSink::Event> events = m_pSink->Events();
    EXPECT_EQ("SBFNSSSSSE", EventLetters(events));
    EXPECT_EQ(5000000, events[3].m_tSegmentStart);
    EXPECT_EQ(10000000, events[3].m_tSegmentStop);
    ExpectSamples(m_pSink->Samples(), 1, config, 22050, 44100, 0);
    // The sink's bytes still include the flushed sample, so its 4410 frames are skipped before
    // comparing. The rest is 22050 / 4410 = 5 samples.
    const std::vector<BYTE> data = m_pSink->Data();
    ASSERT_EQ(static_cast<size_t>((4410 + 22050) * 4), data.size());
    EXPECT_TRUE(ExpectedBytes(config, 22050, 44100) ==
                std::vector<BYTE>(data.begin() + 4410 * 4, data.end()));
}

// The segment after the seek starts at frame 22050. With times from the stream position that frame
// keeps time 5000000; with times from the segment start it gets 0.
struct SeekCase
{
    const char* m_pLabel;
    CPushSource::Timing m_eTiming;
    LONGLONG m_llTimeBase;  // frame whose time is 0 after the seek
};

const SeekCase kSeeks[] = {
    {"TimesFromTheStreamPosition", CPushSource::TimesFromStreamPosition, 0},
    {"TimesFromTheSegmentStart", CPushSource::TimesFromSegmentStart, 22050},
};

class SourceToSinkSeeks : public SourceToSink, public ::testing::WithParamInterface<SeekCase>
{
};

TEST_P(SourceToSinkSeeks, SeekAfterTheEndWhileRunningFlushesAndStreamsTheNewSegment)
{
    CPushSource::Config config = SourceOf(4410, 44100);
    config.m_eTiming = GetParam().m_eTiming;
    Connect(config, CheckingSink());
    Pause();
    Run();
    ASSERT_EQ(S_OK, m_pSink->WaitForEndOfStream(kWaitMs));

    ASSERT_EQ(S_OK, SeekTo(5000000));
    // The first end of stream is still on record, so the wait has to be for two.
    ASSERT_EQ(S_OK, m_pSink->WaitForEvents(CRecordingSink::EventEndOfStream, 2, kWaitMs));
    const std::vector<CRecordingSink::Event> events = m_pSink->Events();
    ASSERT_EQ("SSSSSSSSSSEBFNSSSSSE", EventLetters(events));
    // Index 13 is the N: ten S, then E, B and F come before it.
    EXPECT_EQ(5000000, events[13].m_tSegmentStart);
    EXPECT_EQ(10000000, events[13].m_tSegmentStop);
    EXPECT_EQ(1.0, events[13].m_dRate);
    ExpectSamples(m_pSink->Samples(), 10, config, 22050, 44100, GetParam().m_llTimeBase);
    EXPECT_EQ(S_OK, m_pSink->WaitForCompletesSent(2, kWaitMs));
    LONGLONG llPosition = 0;
    EXPECT_EQ(S_OK, m_pSource->OutputPin()->GetCurrentPosition(&llPosition));
    EXPECT_EQ(10000000, llPosition);
}

INSTANTIATE_TEST_SUITE_P(Timing, SourceToSinkSeeks, ::testing::ValuesIn(kSeeks),
                         [](const ::testing::TestParamInfo<SeekCase>& p)
                         { return p.param.m_pLabel; });

CRecordingSink::Config RetainingSink()
{
    CRecordingSink::Config config = CheckingSink();
    config.m_bRetainSamples = true;
    return config;
}

// Against a sink that keeps its samples, two buffers starve the source after 8820 frames, when its
// third request finds none free.
CPushSource::Config TwoBufferSource()
{
    CPushSource::Config config = SourceOf(4410, 44100);
    config.m_cBuffers = 2;
    return config;
}

// The flush makes the sink let go of both retained samples, which frees two buffers: the source
// delivers frames 22050 up to 30870 and starves again.
TEST_F(SourceToSink, SeekWhileStarvedFlushesTheRetainedSamplesAndRestartsAtThePosition)
{
    const CPushSource::Config config = TwoBufferSource();
    Connect(config, RetainingSink());
    Pause();
    Run();
    ASSERT_EQ(S_OK, m_pSink->WaitForSamples(2, kWaitMs));

    ASSERT_EQ(S_OK, SeekTo(5000000));
    ASSERT_EQ(S_OK, m_pSink->WaitForSamples(4, kWaitMs));
    EXPECT_EQ("SSBFNSS", EventLetters(m_pSink->Events()));
    ExpectSamples(m_pSink->Samples(), 2, config, 22050, 22050 + 8820, 0);
    EXPECT_TRUE(m_pSink->Violations().empty());
}

TEST_F(SourceToSink, StoppingTheSourceWhileStarvedReleasesGetDeliveryBuffer)
{
    Connect(TwoBufferSource(), RetainingSink());
    Pause();
    Run();
    ASSERT_EQ(S_OK, m_pSink->WaitForSamples(2, kWaitMs));
    // Two received samples only show that two requests were met; the third is the one that blocks.
    ASSERT_EQ(S_OK, m_pSource->OutputPin()->WaitForBufferRequests(3, kWaitMs));

    EXPECT_EQ(S_OK, m_pSource->Stop());  // upstream first: only decommit can free the thread
    // Decommit fails a waiting GetBuffer (Wine answers VFW_E_TIMEOUT) and a later one
    // (VFW_E_NOT_COMMITTED).
    const HRESULT hr = m_pSource->OutputPin()->LastThreadResult();
    EXPECT_TRUE(hr == VFW_E_TIMEOUT || hr == VFW_E_NOT_COMMITTED) << std::hex << hr;
    EXPECT_EQ(2, m_pSink->Count(CRecordingSink::EventSample));
    EXPECT_EQ(S_OK, m_pSink->Stop());
}

}  // namespace
