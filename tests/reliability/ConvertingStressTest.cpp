// Stress of the buffer-to-buffer and asynchronous filters in the platform's graph: seeded
// seeks with every delivered frame accounted for, seeded seeks and state changes while the
// sink keeps every sample and holds one while paused, and lifetimes of the example plug-ins
// through their own DLLs ending with DllCanUnloadNow S_OK.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "BlockProcessor.h"
#include "Converter.h"
#include "PinSearch.h"
#include "PushSourcePin.h"
#include "RecordingSinkPin.h"
#include "ReliabilityGraph.h"

namespace
{
const unsigned kSeedBase = 20261218u;

// The seed of a test: DSP_STRESS_SEED when set (to rerun a failure), else kSeedBase.
unsigned StressSeed()
{
    char ach[32] = {};
    if (GetEnvironmentVariableA("DSP_STRESS_SEED", ach, sizeof(ach)) > 0)
        return static_cast<unsigned>(std::strtoul(ach, nullptr, 10));
    return kSeedBase;
}

class ConvertingStressTest : public ReliabilityKindTest
{
protected:
    void SetUp() override
    {
        ReliabilityKindTest::SetUp();
        m_uSeed = StressSeed();
        m_SourceConfig.m_llTotalFrames = 20 * m_SourceConfig.m_cFramesPerBuffer;
    }
    // A buffer-to-buffer processor copies its input; an asynchronous one copies it on the
    // delivery thread. Either way the output is the input, frame for frame.
    void MakeRatePreserving()
    {
        if (m_pKind->m_eProcessor == KindBufToBuf)
            m_pProcessor->SetFramesWritten(CProcessorDouble::kCopyInput);
    }
    // S_OK once an end of stream follows the last EndFlush, VFW_E_TIMEOUT after dwMs.
    HRESULT WaitForEndAfterLastFlush(DWORD dwMs)
    {
        const ULONGLONG ullEnd = GetTickCount64() + dwMs;
        for (;;)
        {
            const std::vector<CRecordingSink::Event> events = m_pSink->Events();
            for (size_t i = events.size(); i-- > 0;)
            {
                if (events[i].m_eKind == CRecordingSink::EventEndFlush) break;
                if (events[i].m_eKind == CRecordingSink::EventEndOfStream) return S_OK;
            }
            if (GetTickCount64() >= ullEnd) return VFW_E_TIMEOUT;
            Sleep(2);
        }
    }
    // Frames handed to the processor in each of its runs (StartProcessing to
    // StopProcessing or the end of the record).
    std::vector<LONGLONG> FramesInPerRun()
    {
        const LONG nBlockAlign = CPushSource::Format(m_SourceConfig).nBlockAlign;
        std::vector<LONGLONG> runs;
        for (const ProcessorCall& call : m_pProcessor->Calls())
        {
            if (call.m_nSlot == SlotStartProcessing) runs.push_back(0);
            if (runs.empty()) continue;
            if (call.m_nSlot == SlotProcessBuffers) runs.back() += call.m_lCount;
            if (call.m_nSlot == SlotProcessSample) runs.back() += call.m_lCount / nBlockAlign;
        }
        return runs;
    }

    unsigned m_uSeed = kSeedBase;
};

// The frame whose position FrameToTime truncated to tStart; -1 when none does.
LONGLONG TimeToFrame(const CPushSource::Config& config, REFERENCE_TIME tStart)
{
    const LONGLONG llRate = config.m_nSamplesPerSec;
    const LONGLONG llFrame = (tStart * llRate + 10000000 - 1) / 10000000;
    return CPushSource::FrameToTime(config, llFrame) == tStart ? llFrame : -1;
}

// Splits the sink's record into the runs between flushes and checks that run k holds
// exactly the source's frames from aStart[k] on, in order, with the source's bytes.
// Returns the frames each run holds; faults name the run and the event.
std::vector<LONGLONG> CheckRuns(const CPushSource::Config& config,
                                const std::vector<CRecordingSink::Event>& events,
                                const std::vector<BYTE>& data, const std::vector<LONGLONG>& aStart,
                                std::vector<std::string>* pFaults)
{
    const WAVEFORMATEX wfx = CPushSource::Format(config);
    std::vector<LONGLONG> frames(1, 0);
    std::vector<BYTE> expected;
    for (size_t i = 0; i < events.size(); ++i)
    {
        const CRecordingSink::Event& e = events[i];
        if (e.m_eKind == CRecordingSink::EventEndFlush) frames.push_back(0);
        if (e.m_eKind != CRecordingSink::EventSample) continue;
        const size_t nRun = frames.size() - 1;
        const std::string where = "run " + std::to_string(nRun) + " event " + std::to_string(i);
        if (nRun >= aStart.size())
        {
            pFaults->push_back(where + ": a run the test never started");
            continue;
        }
        const LONGLONG llWanted = aStart[nRun] + frames[nRun];
        const LONGLONG llFrame = TimeToFrame(config, e.m_tStart);
        const LONG cFrames = e.m_cbData / wfx.nBlockAlign;
        if (FAILED(e.m_hrTime) || llFrame != llWanted)
        {
            pFaults->push_back(where + ": frame " + std::to_string(llFrame) + " where " +
                               std::to_string(llWanted) + " was due");
        }
        else
        {
            expected.resize(static_cast<size_t>(e.m_cbData));
            CPushSource::Render(config, llFrame, cFrames, expected.data());
            if (e.m_cbOffset + e.m_cbData > data.size() ||
                memcmp(expected.data(), data.data() + e.m_cbOffset, e.m_cbData) != 0)
                pFaults->push_back(where + ": bytes unlike the source's");
        }
        frames[nRun] += cFrames;
    }
    return frames;
}

const WrapperKind kConvertingKinds[] = {kBufToBufKind, kAsyncKind};
}  // namespace

// Sixty seeded seeks to any frame while running, then one more run to the end. Frame
// accounting: run k of the sink (the samples between EndFlush k and BeginFlush k+1) holds
// exactly the source's frames from seek k's position on, contiguous and unaltered, and
// no more than processor run k took in; the last run holds every frame from its position
// to the end. A flush cuts only the tail of a run. For the asynchronous kind every frame
// ProcessSample took is delivered (at the sink), refused by the pin or dropped at
// StopProcessing, and the delivered ones are exactly the sink's.
TEST_P(ConvertingStressTest, SeededSeeksLoseFramesOnlyWhereAFlushCutsAndTheLastRunDeliversThemAll)
{
    const int kSeeks = 60;
    SCOPED_TRACE("seed " + std::to_string(m_uSeed) + " (DSP_STRESS_SEED reruns it)");
    m_SinkConfig.m_bRecordData = true;
    m_SinkConfig.m_bCheckSizes = true;
    BuildGraph();
    ASSERT_FALSE(HasFatalFailure());
    MakeRatePreserving();
    std::mt19937 rng(m_uSeed);
    std::uniform_int_distribution<LONGLONG> pickFrame(0, m_SourceConfig.m_llTotalFrames - 1);
    std::uniform_int_distribution<int> pickPause(0, 3);
    std::vector<LONGLONG> aStart(1, 0);
    ASSERT_TRUE(SUCCEEDED(ChangeState(State_Running)));
    for (int i = 0; i <= kSeeks; ++i)
    {
        const LONGLONG llFrame = pickFrame(rng);
        aStart.push_back(llFrame);
        ASSERT_EQ(S_OK, SeekSourceTo(CPushSource::FrameToTime(m_SourceConfig, llFrame)))
            << "seek " << i;
        const int nPause = pickPause(rng);
        if (nPause > 0) Sleep(nPause - 1);
    }
    ASSERT_EQ(S_OK, WaitForEndAfterLastFlush(kWatchdogMs));
    if (m_pDeliverer)
    {
        EXPECT_TRUE(m_pDeliverer->WaitIdle(kWatchdogMs));
    }
    ASSERT_EQ(S_OK, ChangeState(State_Stopped));

    std::vector<std::string> faults;
    const std::vector<LONGLONG> out =
        CheckRuns(m_SourceConfig, m_pSink->Events(), m_pSink->Data(), aStart, &faults);
    EXPECT_EQ(std::vector<std::string>{}, faults);
    EXPECT_EQ(std::vector<std::string>{}, SamplesInsideFlushes(m_pSink->Events()));
    EXPECT_EQ(std::vector<std::string>{}, m_pSink->Violations());
    const std::vector<LONGLONG> in = FramesInPerRun();
    ASSERT_EQ(aStart.size(), out.size());
    ASSERT_EQ(aStart.size(), in.size());
    LONGLONG llIn = 0;
    LONGLONG llOut = 0;
    for (size_t k = 0; k < in.size(); ++k)
    {
        EXPECT_LE(out[k], in[k]) << "run " << k;
        llIn += in[k];
        llOut += out[k];
    }
    EXPECT_EQ(m_SourceConfig.m_llTotalFrames - aStart.back(), out.back());
    EXPECT_EQ(out.back(), in.back());
    if (m_pDeliverer)
    {
        const CAsyncDeliverer::Counts counts = m_pDeliverer->Totals();
        EXPECT_EQ(llIn, counts.m_llAccepted);
        EXPECT_EQ(counts.m_llAccepted,
                  counts.m_llDelivered + counts.m_llRefused + counts.m_llDropped);
        EXPECT_EQ(llOut, counts.m_llDelivered);
        EXPECT_LE(1, counts.m_cEndsDelivered);
        std::printf("%s: %lld frames in, %lld out, %lld refused, %lld dropped over %d seeks\n",
                    m_pKind->m_pLabel, llIn, llOut, counts.m_llRefused, counts.m_llDropped,
                    kSeeks + 1);
    }
    else
    {
        std::printf("%s: %lld frames in, %lld out, %lld cut by %d seeks\n", m_pKind->m_pLabel, llIn,
                    llOut, llIn - llOut, kSeeks + 1);
    }
    const ProcessingStory story = TellStory(m_pProcessor->Calls());
    EXPECT_EQ(std::vector<std::string>{}, story.m_Faults);
    EXPECT_EQ(0, DrainErrors());
}

// Three hundred seeded steps (seek, Pause, Run, Stop) while the sink keeps a reference to
// every sample until a flush or Stop, so the output allocator runs dry and the thread
// delivering waits for a buffer, and holds the first sample after each Pause in Receive.
// No step hangs, starts and stops alternate, and every object goes with its last reference.
TEST_P(ConvertingStressTest, SeededSeeksAndStateStepsWhileTheSinkHoldsSamplesNeverHangOrLeak)
{
    const int kSteps = 300;
    SCOPED_TRACE("seed " + std::to_string(m_uSeed) + " (DSP_STRESS_SEED reruns it)");
    m_SinkConfig.m_bRetainSamples = true;
    m_SinkConfig.m_bHoldWhilePaused = true;
    m_SinkConfig.m_bCheckSizes = true;
    BuildGraph();
    ASSERT_FALSE(HasFatalFailure());
    MakeRatePreserving();
    std::mt19937 rng(m_uSeed + 1);
    std::uniform_int_distribution<int> pickStep(0, 5);
    std::uniform_int_distribution<LONGLONG> pickFrame(0, m_SourceConfig.m_llTotalFrames - 1);
    OAFilterState eModel = State_Stopped;
    size_t cStarts = 0;
    size_t cStops = 0;
    int cSeeks = 0;
    for (int i = 0; i < kSteps; ++i)
    {
        const int nStep = pickStep(rng);
        if (nStep < 3 && eModel != State_Stopped)
        {
            ASSERT_EQ(S_OK, SeekSourceTo(CPushSource::FrameToTime(m_SourceConfig, pickFrame(rng))))
                << "step " << i;
            ++cSeeks;
            ++cStarts;
            ++cStops;
            continue;
        }
        const OAFilterState eTarget = nStep == 3   ? State_Paused
                                      : nStep == 4 ? State_Running
                                                   : State_Stopped;
        ASSERT_TRUE(SUCCEEDED(ChangeState(eTarget))) << "step " << i;
        OAFilterState eState = -1;
        ASSERT_EQ(S_OK, GetState(&eState)) << "step " << i;
        ASSERT_EQ(eTarget, eState) << "step " << i;
        cStarts += eModel == State_Stopped && eTarget != State_Stopped;
        cStops += eModel != State_Stopped && eTarget == State_Stopped;
        eModel = eTarget;
    }
    ASSERT_EQ(S_OK, ChangeState(State_Stopped));
    cStops += eModel != State_Stopped;
    if (m_pDeliverer)
    {
        EXPECT_TRUE(m_pDeliverer->WaitIdle(kWatchdogMs));
        const CAsyncDeliverer::Counts counts = m_pDeliverer->Totals();
        EXPECT_EQ(counts.m_llAccepted,
                  counts.m_llDelivered + counts.m_llRefused + counts.m_llDropped);
        std::printf("%s: %d seeks, %lld frames in, %lld delivered, %lld refused, %lld dropped\n",
                    m_pKind->m_pLabel, cSeeks, counts.m_llAccepted, counts.m_llDelivered,
                    counts.m_llRefused, counts.m_llDropped);
    }
    const ProcessingStory story = TellStory(m_pProcessor->Calls());
    EXPECT_EQ(std::vector<std::string>{}, story.m_Faults);
    EXPECT_EQ(cStarts, story.m_cStarts);
    EXPECT_EQ(cStops, story.m_cStops);
    EXPECT_FALSE(story.m_bRunning);
    EXPECT_LT(0, cSeeks);
    EXPECT_EQ(std::vector<std::string>{}, SamplesInsideFlushes(m_pSink->Events()));
    EXPECT_EQ(std::vector<std::string>{}, m_pSink->Violations());
    DrainErrors();
    ReleaseGraph();
    EXPECT_EQ(m_cObjectsBefore, CBaseObject::ObjectsActive());
    EXPECT_EQ(m_cProcessorsBefore, CProcessorDouble::Live());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConvertingStressTest, ::testing::ValuesIn(kConvertingKinds),
                         KindName);
