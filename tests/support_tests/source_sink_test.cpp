// The push source connected pin to pin to the recording sink, without a graph: streams,
// timing options, allocators and end of stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SourceToSinkFixture.h"

namespace
{

// Streams from the source straight into the sink's pin and compares what arrived, down to times
// and bytes, with values computed from the same settings. The usual test connects the pair,
// pauses, runs, waits for end of stream and reads the sink's records; pausing already starts the
// source's thread. Others stop short of running, or call the sink's pin by hand, to reach the
// rules on allocators, refusal, completion and flushing. With no graph present, completion is read
// from the sink's own counter.
struct StreamCase
{
    const char* m_pLabel;
    CPushSource::SampleFormat m_eFormat;
    CPushSource::Signal m_eSignal;
    WORD m_nChannels;
    DWORD m_nSamplesPerSec;
    LONG m_cFramesPerBuffer;
    LONGLONG m_llTotalFrames;
};

// The stream either divides into whole buffers or leaves a short last one: 1000 frames in buffers
// of 480 give 480, 480 and 40. The six-channel row has 12 bytes a frame. The empty stream must
// yield an end of stream and no sample.
const StreamCase kStreams[] = {
    {"Pcm16StereoInWholeBuffers", CPushSource::FormatPcm16, CPushSource::SignalRamp, 2, 44100, 441,
     4410},
    {"FloatMonoWithAShortLastBuffer", CPushSource::FormatFloat32, CPushSource::SignalSine, 1, 48000,
     480, 1000},
    {"Pcm16SixChannelSine", CPushSource::FormatPcm16, CPushSource::SignalSine, 6, 22050, 100, 250},
    {"FloatStereoRampOfOneFrameBuffers", CPushSource::FormatFloat32, CPushSource::SignalRamp, 2,
     8000, 1, 5},
    {"EmptyStream", CPushSource::FormatPcm16, CPushSource::SignalRamp, 2, 44100, 441, 0},
};

class SourceToSinkStreams : public SourceToSink, public ::testing::WithParamInterface<StreamCase>
{
};

TEST_P(SourceToSinkStreams, DeliverEveryFrameWithExactTimesThenEndTheStream)
{
    const StreamCase& c = GetParam();
    CPushSource::Config config = SourceOf(c.m_cFramesPerBuffer, c.m_llTotalFrames);
    config.m_eFormat = c.m_eFormat;
    config.m_eSignal = c.m_eSignal;
    config.m_nChannels = c.m_nChannels;
    config.m_nSamplesPerSec = c.m_nSamplesPerSec;
    Connect(config, CheckingSink());
    Pause();
    Run();
    ASSERT_EQ(S_OK, m_pSink->WaitForEndOfStream(kWaitMs));
    // Stopping before the checks ends the source's thread, so its result and counts are final when
    // they are read.
    Stop();

    const size_t cExpected = ExpectedSamples(config, 0, c.m_llTotalFrames).size();
    EXPECT_EQ(std::string(cExpected, 'S') + "E", EventLetters(m_pSink->Events()));
    ExpectSamples(m_pSink->Samples(), 0, config, 0, c.m_llTotalFrames, 0);
    EXPECT_TRUE(ExpectedBytes(config, 0, c.m_llTotalFrames) == m_pSink->Data());
    EXPECT_TRUE(m_pSink->Violations().empty());
    EXPECT_EQ(1, m_pSink->CompletesSent());
    EXPECT_EQ(E_NOTIMPL, m_pSink->LastNotifyResult());  // no graph to tell
    EXPECT_EQ(c.m_llTotalFrames, m_pSource->OutputPin()->FramesDelivered());
    EXPECT_EQ(S_OK, m_pSource->OutputPin()->LastThreadResult());
}

INSTANTIATE_TEST_SUITE_P(Formats, SourceToSinkStreams, ::testing::ValuesIn(kStreams),
                         [](const ::testing::TestParamInfo<StreamCase>& p)
                         { return p.param.m_pLabel; });

// The sink keeps the result codes of reading the stamps, so a missing time shows as an error code
// and not as time zero.
TEST_F(SourceToSink, SamplesCarryNoTimesWhenTheSourceIsToldSo)
{
    CPushSource::Config config = SourceOf(441, 1323);
    config.m_eTiming = CPushSource::TimesNone;
    Connect(config, CheckingSink());
    Pause();
    Run();
    ASSERT_EQ(S_OK, m_pSink->WaitForEndOfStream(kWaitMs));

    const std::vector<CRecordingSink::Event> samples = m_pSink->Samples();
    ASSERT_EQ(3u, samples.size());
    for (const CRecordingSink::Event& e : samples)
    {
        EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, e.m_hrTime);
        EXPECT_EQ(VFW_E_MEDIA_TIME_NOT_SET, e.m_hrMediaTime);
    }
}

// Media times here count frames, not 100-nanosecond units, and each stop is the next start. The
// last sample ends with the stream at 1000, so it is 118 frames long.
TEST_F(SourceToSink, MediaTimesAreTheFrameIndicesOfEachSample)
{
    CPushSource::Config config = SourceOf(441, 1000);
    config.m_bMediaTimes = true;
    Connect(config, CheckingSink());
    Pause();
    Run();
    ASSERT_EQ(S_OK, m_pSink->WaitForEndOfStream(kWaitMs));

    const std::vector<CRecordingSink::Event> samples = m_pSink->Samples();
    const LONGLONG kBounds[][2] = {{0, 441}, {441, 882}, {882, 1000}};
    ASSERT_EQ(3u, samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
    {
        EXPECT_EQ(S_OK, samples[i].m_hrMediaTime);
        EXPECT_EQ(kBounds[i][0], samples[i].m_llMediaStart);
        EXPECT_EQ(kBounds[i][1], samples[i].m_llMediaStop);
    }
}

// Without this option a start sends no N. The segment spans the whole stream: 882 frames at 44100
// Hz are 20 ms, or 200000 units.
TEST_F(SourceToSink, NewSegmentPrecedesTheFirstSampleWhenTheSourceIsToldSo)
{
    CPushSource::Config config = SourceOf(441, 882);
    config.m_bNewSegmentOnStart = true;
    Connect(config, CheckingSink());
    Pause();
    Run();
    ASSERT_EQ(S_OK, m_pSink->WaitForEndOfStream(kWaitMs));

    const std::vector<CRecordingSink::Event> events = m_pSink->Events();
    ASSERT_EQ("NSSE", EventLetters(events));
    EXPECT_EQ(0, events[0].m_tSegmentStart);
    EXPECT_EQ(200000, events[0].m_tSegmentStop);
    EXPECT_EQ(1.0, events[0].m_dRate);
}

// Each pass starts a new source thread and begins again at frame 0. ClearRecords empties the
// events and bytes but not the completion count, which therefore reaches 3.
TEST_F(SourceToSink, EachRunFromStoppedDeliversTheSameStreamAgain)
{
    const CPushSource::Config config = SourceOf(441, 1000);
    Connect(config, CheckingSink());
    for (int iRun = 0; iRun < 3; ++iRun)
    {
        SCOPED_TRACE(testing::Message() << "run " << iRun);
        m_pSink->ClearRecords();
        Pause();
        Run();
        ASSERT_EQ(S_OK, m_pSink->WaitForEndOfStream(kWaitMs));
        Stop();
        EXPECT_EQ("SSSE", EventLetters(m_pSink->Events()));
        ExpectSamples(m_pSink->Samples(), 0, config, 0, 1000, 0);
        EXPECT_TRUE(ExpectedBytes(config, 0, 1000) == m_pSink->Data());
    }
    EXPECT_EQ(3, m_pSource->OutputPin()->ThreadStarts());
    EXPECT_EQ(3, m_pSink->CompletesSent());
}

class SourceToSinkReadOnly : public SourceToSink, public ::testing::WithParamInterface<bool>
{
};

// The source must settle on the allocator that the sink's pin holds and announce it exactly once.
// GetAllocator hands out a counted reference, so the test releases it.
TEST_P(SourceToSinkReadOnly, NotifyAllocatorGetsTheSinksAllocatorAndTheReadOnlyFlag)
{
    CPushSource::Config config = SourceOf(441, 441);
    config.m_bReadOnlyAllocator = GetParam();
    Connect(config, CheckingSink());

    IMemAllocator* pAllocator = nullptr;
    ASSERT_EQ(S_OK, m_pSink->InputPin()->GetAllocator(&pAllocator));
    EXPECT_EQ(static_cast<const void*>(pAllocator), m_pSink->NotifiedAllocator());
    EXPECT_EQ(GetParam(), m_pSink->NotifiedReadOnly());
    EXPECT_EQ(1, m_pSink->NotifyAllocatorCalls());
    EXPECT_EQ(GetParam() ? TRUE : FALSE, m_pSink->InputPin()->IsReadOnly());
    pAllocator->Release();
}

INSTANTIATE_TEST_SUITE_P(Flags, SourceToSinkReadOnly, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p)
                         { return std::string(p.param ? "ReadOnly" : "Writable"); });

// The source needs only 441 * 4 = 1764 bytes a buffer, so the sink's larger demand decides. The
// size check is a lower bound, since an allocator may grant more than was asked. The samples'
// actual length still follows their frames, not the buffer.
TEST_F(SourceToSink, AllocatorGrantsWhatTheSinkRequiresAndSamplesKeepTheirSize)
{
    CRecordingSink::Config sink = CheckingSink();
    sink.m_bHasRequirements = true;
    sink.m_Requirements.cBuffers = 7;
    sink.m_Requirements.cbBuffer = 65536;
    sink.m_Requirements.cbAlign = 16;
    Connect(SourceOf(441, 882), sink);

    IMemAllocator* pAllocator = nullptr;
    ASSERT_EQ(S_OK, m_pSink->InputPin()->GetAllocator(&pAllocator));
    ALLOCATOR_PROPERTIES props = {};
    ASSERT_EQ(S_OK, pAllocator->GetProperties(&props));
    pAllocator->Release();
    EXPECT_EQ(7, props.cBuffers);
    EXPECT_GE(props.cbBuffer, 65536);
    EXPECT_EQ(16, props.cbAlign);

    Pause();
    Run();
    ASSERT_EQ(S_OK, m_pSink->WaitForEndOfStream(kWaitMs));
    const std::vector<CRecordingSink::Event> samples = m_pSink->Samples();
    ASSERT_EQ(2u, samples.size());
    EXPECT_EQ(441 * 4, samples[0].m_cbData);
    EXPECT_EQ(441 * 4, samples[1].m_cbData);
}

// The filters are made here and joined with the pin's own Connect, so that its error code can be
// checked. The null type leaves the source to propose its own types; with none accepted, the
// connection fails before any allocator is announced.
TEST_F(SourceToSink, RefusingSinkLeavesBothPinsUnconnected)
{
    CRecordingSink::Config sink;
    sink.m_bRefuseAll = true;
    ASSERT_EQ(S_OK, CPushSource::Create(SourceOf(441, 441), &m_pSource));
    ASSERT_EQ(S_OK, CRecordingSink::Create(sink, &m_pSink));
    EXPECT_EQ(VFW_E_NO_ACCEPTABLE_TYPES,
              m_pSource->OutputPin()->Connect(m_pSink->InputPin(), nullptr));
    EXPECT_FALSE(m_pSource->OutputPin()->IsConnected());
    EXPECT_FALSE(m_pSink->InputPin()->IsConnected());
    EXPECT_EQ(0, m_pSink->NotifyAllocatorCalls());
}

// This sink does not hold samples while paused, so the whole stream arrives before Run. A renderer
// reports completion only while running, so the notice is kept back until then.
TEST_F(SourceToSink, EndOfStreamWhilePausedCompletesOnlyOnRun)
{
    Connect(SourceOf(441, 882), CheckingSink());
    Pause();
    ASSERT_EQ(S_OK, m_pSink->WaitForEndOfStream(kWaitMs));
    EXPECT_EQ(0, m_pSink->CompletesSent());

    ASSERT_EQ(S_OK, m_pSink->Run(0));
    EXPECT_EQ(1, m_pSink->CompletesSent());  // sent inside Run
}

// Takes over the source's part by hand once the real stream is done. The first E comes from that
// stream, the second from the direct EndOfStream call.
TEST_F(SourceToSink, SampleAfterEndOfStreamIsRefusedUntilAFlush)
{
    Connect(SourceOf(441, 441), CheckingSink());
    Pause();
    Run();
    ASSERT_EQ(S_OK, m_pSink->WaitForEndOfStream(kWaitMs));
    Stop();  // the source is done; restart only the sink
    ASSERT_EQ(S_OK, m_pSink->Pause());
    ASSERT_EQ(S_OK, m_pSink->InputPin()->EndOfStream());

    IMemAllocator* pAllocator = nullptr;
    ASSERT_EQ(S_OK, m_pSink->InputPin()->GetAllocator(&pAllocator));
    // An allocator must be committed before GetBuffer can hand out a sample, and with the source
    // stopped the test does this itself.
    ASSERT_EQ(S_OK, pAllocator->Commit());
    IMediaSample* pSample = nullptr;
    ASSERT_EQ(S_OK, pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0));
    ASSERT_EQ(S_OK, pSample->SetActualDataLength(4));
    // The same sample is offered three times: refused after end of stream, turned away with
    // S_FALSE during the flush, and accepted once the flush is over. Only the last is recorded as
    // an S. The first leaves a violation, which the flush does not erase.
    EXPECT_EQ(VFW_E_SAMPLE_REJECTED_EOS, m_pSink->InputPin()->Receive(pSample));
    EXPECT_EQ(S_OK, m_pSink->InputPin()->BeginFlush());
    EXPECT_EQ(S_FALSE, m_pSink->InputPin()->Receive(pSample));
    EXPECT_EQ(S_OK, m_pSink->InputPin()->EndFlush());
    EXPECT_EQ(S_OK, m_pSink->InputPin()->Receive(pSample));
    pSample->Release();
    pAllocator->Release();

    EXPECT_EQ("SEEBFS", EventLetters(m_pSink->Events()));
    EXPECT_EQ(std::vector<std::string>{"sample received after end of stream"},
              m_pSink->Violations());
}

}  // namespace
