// The in-place filter without a real graph: per-sample processing and positions, the
// start and stop hooks with their failure reports, flushes, and the tail drain.
#include <gtest/gtest.h>

#include <float.h>
#include <evcode.h>

#include <string>

#include "DirectChain.h"
#include "FakeGraph.h"
#include "FilterTestSupport.h"
#include "PushSourcePin.h"
#include "RecordingSinkPin.h"

namespace
{
class InPlaceFilterTest : public FilterTest
{
protected:
    // A filter in a stand-in graph with a 44.1 kHz stereo 16-bit input type set, unless
    // bSetType is false.
    void MakeFilter(bool bTimed, bool bSetType = true)
    {
        // The option goes in before NewFilter, because the processor that Last() returns already
        // exists once NewFilter has run.
        m_Factory.m_ProcessorOptions.m_bOffersTimed = bTimed;
        HRESULT hr;
        m_pFilter = NewFilter(&m_Factory, &hr);
        ASSERT_NE(nullptr, m_pFilter);
        m_pProcessor = m_Factory.Last();
        ASSERT_EQ(S_OK, m_pFilter->JoinFilterGraph(&m_Graph, L"filter"));
        // Leaving here keeps the filter's initial state, in which a frame is one byte and there is
        // no rate. The processor's log then still holds the calls from creation, so such a test
        // must clear it before counting.
        if (!bSetType) return;
        // Two channels of 16 bits give frames of 4 bytes, the divisor behind the frame counts in
        // these tests.
        const CMediaType mt = AudioType(PcmFormat(2, 44100, 16));
        ASSERT_EQ(S_OK, m_pFilter->SetMediaType(PINDIR_INPUT, &mt));
        // Drops the calls made by creation and by setting the type, so that a test can read its
        // own first call at index 0.
        m_pProcessor->ClearCalls();
    }
    void TearDown() override
    {
        // Null in tests that work with local filters, and in the one that releases the filter
        // itself.
        if (m_pFilter)
        {
            EXPECT_EQ(S_OK, m_pFilter->JoinFilterGraph(nullptr, nullptr));
            EXPECT_EQ(0u, m_pFilter->Release());
        }
        // Comes after the filter's release, since the filter holds its own reference on the
        // processor and the count could not reach zero before.
        EXPECT_EQ(0u, m_Factory.ReleaseObjects());
        FilterTest::TearDown();
    }
    // [started, timed processor] One sample of cbData bytes from rtStart, 10 ms long,
    // through Transform: the one processing call it made, or a call of slot -1.
    ProcessorCall TransformTimedSample(CSamplePool* pPool, LONG cbData, REFERENCE_TIME rtStart)
    {
        // Reference times count units of 100 ns, so 100000 is 10 ms.
        const REFERENCE_TIME rtStop = rtStart + 100000;
        IMediaSample* pSample = pPool->Sample(cbData, &rtStart, &rtStop);
        EXPECT_NE(nullptr, pSample);
        if (!pSample) return ProcessorCall();
        m_pProcessor->ClearCalls();
        EXPECT_EQ(S_OK, m_pFilter->Transform(pSample));
        pSample->Release();
        const std::vector<ProcessorCall> calls = m_pProcessor->Calls();
        EXPECT_EQ(1u, calls.size());
        // The default call makes the caller's comparisons fail, where indexing an empty log would
        // be undefined behaviour.
        if (calls.size() != 1) return ProcessorCall();
        EXPECT_EQ(SlotProcessInPlaceAt, calls[0].m_nSlot);
        return calls[0];
    }
    // EC_ERRORABORT events with their first parameters.
    std::vector<LONG_PTR> Aborts()
    {
        std::vector<LONG_PTR> params;
        for (const CFakeGraph::Event& e : m_Graph.Events())
        {
            EXPECT_EQ(EC_ERRORABORT, e.m_lCode);
            EXPECT_EQ(0, e.m_lParam2);
            params.push_back(e.m_lParam1);
        }
        return params;
    }

    CFakeGraph m_Graph;
    CInPlaceFactoryDouble m_Factory{kClsidTestFilter, L"In-place filter"};
    CInPlaceFilterProbe* m_pFilter = nullptr;
    CProcessorDouble* m_pProcessor = nullptr;
};

// E_FAIL is a negative 32-bit HRESULT, so on 64-bit builds the cast extends its sign. The expected
// value must be widened this way to equal an event parameter made from the same HRESULT.
const LONG_PTR kEFail = static_cast<LONG_PTR>(E_FAIL);

TEST_F(InPlaceFilterTest, FramesComeFromTheBlockAlignmentAndTheTrailingBytesStayUntouched)
{
    MakeFilter(false);
    m_pProcessor->SetProcessAdd(1);
    // 4410 is chosen because it is not a multiple of the 4-byte frame: 4410 / 4 is 1102 frames, or
    // 4408 bytes, with 2 bytes over.
    CSamplePool pool(4410);
    IMediaSample* pSample = pool.Sample(4410);
    ASSERT_NE(nullptr, pSample);
    BYTE* pData = nullptr;
    ASSERT_EQ(S_OK, pSample->GetPointer(&pData));
    FillMemory(pData, 4410, 0x10);

    EXPECT_EQ(S_OK, m_pFilter->Transform(pSample));
    const std::vector<ProcessorCall> calls = m_pProcessor->Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(SlotProcessInPlace, calls[0].m_nSlot);
    EXPECT_EQ(1102, calls[0].m_lCount);
    EXPECT_EQ(pData, calls[0].m_pBuffer);
    // Byte 4407 is the last of frame 1102 and went from 0x10 to 0x11; bytes 4408 and 4409 belong
    // to no whole frame and keep their value.
    EXPECT_EQ(0x11, pData[4407]);
    EXPECT_EQ(0x10, pData[4408]);
    EXPECT_EQ(0x10, pData[4409]);
    // The length is not cut down to whole frames, so the odd bytes still travel downstream.
    EXPECT_EQ(4410, pSample->GetActualDataLength());

    // An empty sample is no error: the processor is still called, with 0 frames, and no event is
    // raised.
    pSample->SetActualDataLength(0);
    EXPECT_EQ(S_OK, m_pFilter->Transform(pSample));
    EXPECT_EQ(0, m_pProcessor->Calls().back().m_lCount);
    EXPECT_TRUE(m_Graph.Events().empty());
    pSample->Release();
}

// A start time in 100 ns units and the frame position expected for it at 44.1 kHz.
struct PositionCase
{
    REFERENCE_TIME m_rtStart;
    LONGLONG m_llPosition;
};

TEST_F(InPlaceFilterTest, TimedSamplesGoToProcessInPlaceAtWithTheirPositionInFrames)
{
    MakeFilter(true);
    ASSERT_EQ(S_OK, m_pFilter->StartStreaming());
    CSamplePool pool(1764);
    // The position is start * 44100 / 10000000, rounded. 113242 gives 499.397 and so 499, while
    // 113378 gives 499.997 and so 500. The negative case shows how the rounding works: -44100 plus
    // one half is -44099.5, which cut towards zero is -44099. A change to floor or to symmetric
    // rounding would break that case.
    const PositionCase cases[] = {
        {0, 0}, {113242, 499}, {113378, 500}, {10000000, 44100}, {-10000000, -44099},
    };
    for (const PositionCase& c : cases)
    {
        SCOPED_TRACE(c.m_rtStart);
        const ProcessorCall call = TransformTimedSample(&pool, 1764, c.m_rtStart);
        EXPECT_EQ(c.m_llPosition, call.m_llPosition);
        EXPECT_EQ(441, call.m_lCount);
    }
    EXPECT_EQ(S_OK, m_pFilter->StopStreaming());
}

// What the processor is given for one timed sample of 4000 bytes at 1 s after each type
// is set: the frames come from the block alignment and the position from the rate of the
// type set last, whichever pin it was for; a refused type changes neither.
TEST_F(InPlaceFilterTest, TheTypeSetLastGivesProcessingItsFramesAndPositions)
{
    // One step of a sequence run on a single filter. m_hrSet is the result expected from
    // SetMediaType; the direction, format and answer matter only when m_bSet is true.
    struct TypeStep
    {
        const char* m_pLabel;
        bool m_bSet;
        PIN_DIRECTION m_eDirection;
        WAVEFORMATEX m_Format;
        BOOL m_bPlugInAccepts;
        HRESULT m_hrSet;
        LONG m_cFrames;
        LONGLONG m_llPosition;
    };
    // The order matters, as each step starts from the state the one before left. 4000 bytes are
    // 1000 frames of 4 bytes, then 4000 frames of 1 byte. The refused type has 6 channels of 3
    // bytes, so taking it over would show as 222 frames at position 96000 in place of the 4000 and
    // 22050 kept from the output type.
    const TypeStep steps[] = {
        {"no type yet: bytes as frames, no rate", false, PINDIR_INPUT, {}, TRUE, S_OK, 4000, 0},
        {"input of 4-byte frames at 44.1 kHz", true, PINDIR_INPUT, PcmFormat(2, 44100, 16), TRUE,
         S_OK, 1000, 44100},
        {"output of 1-byte frames at 22.05 kHz", true, PINDIR_OUTPUT, PcmFormat(1, 22050, 8), TRUE,
         S_OK, 4000, 22050},
        {"a refused input of 18-byte frames at 96 kHz", true, PINDIR_INPUT, PcmFormat(6, 96000, 24),
         FALSE, E_INVALIDARG, 4000, 22050},
    };
    MakeFilter(true, false);
    CSamplePool pool(4000);
    for (const TypeStep& step : steps)
    {
        SCOPED_TRACE(step.m_pLabel);
        if (step.m_bSet)
        {
            m_pProcessor->SetAnswer(SlotSetInputFormat, step.m_bPlugInAccepts);
            const CMediaType mt = AudioType(step.m_Format);
            EXPECT_EQ(step.m_hrSet, m_pFilter->SetMediaType(step.m_eDirection, &mt));
        }
        ASSERT_EQ(S_OK, m_pFilter->StartStreaming());
        // At exactly 1 s the position equals the rate in use, so the expected position reads
        // directly as the rate; with no rate it is 0.
        const ProcessorCall call = TransformTimedSample(&pool, 4000, 10000000);
        EXPECT_EQ(step.m_cFrames, call.m_lCount);
        EXPECT_EQ(step.m_llPosition, call.m_llPosition);
        EXPECT_EQ(S_OK, m_pFilter->StopStreaming());
    }
}

TEST_F(InPlaceFilterTest, OnlySamplesWithAStartTimeUseTheTimedInterface)
{
    // Whether the processor offers the timed interface, which times the sample carries, and the
    // slot that must then be called.
    struct TimingCase
    {
        const char* m_pLabel;
        bool m_bTimed;
        bool m_bStart;
        bool m_bStop;
        int m_nSlot;
    };
    // The start without a stop is the case easily lost: IMediaSample::GetTime answers it with
    // VFW_S_NO_STOP_TIME, a success code that is not S_OK, so a test for S_OK alone would send the
    // sample to the untimed call.
    const TimingCase cases[] = {
        {"timed processor, start and stop", true, true, true, SlotProcessInPlaceAt},
        {"timed processor, start without stop", true, true, false, SlotProcessInPlaceAt},
        {"timed processor, no time", true, false, false, SlotProcessInPlace},
        {"untimed processor, start and stop", false, true, true, SlotProcessInPlace},
    };
    for (const TimingCase& c : cases)
    {
        SCOPED_TRACE(c.m_pLabel);
        CInPlaceFactoryDouble factory(kClsidTestFilter, L"In-place filter");
        factory.m_ProcessorOptions.m_bOffersTimed = c.m_bTimed;
        HRESULT hr;
        CInPlaceFilterProbe* pFilter = NewFilter(&factory, &hr);
        ASSERT_NE(nullptr, pFilter);
        CProcessorDouble* pProcessor = factory.Last();
        ASSERT_EQ(S_OK, pFilter->StartStreaming());
        CSamplePool pool(400);
        const REFERENCE_TIME rtStart = 20000000;
        const REFERENCE_TIME rtStop = 20100000;
        IMediaSample* pSample =
            pool.Sample(400, c.m_bStart ? &rtStart : nullptr, c.m_bStop ? &rtStop : nullptr);
        ASSERT_NE(nullptr, pSample);
        pProcessor->ClearCalls();
        EXPECT_EQ(S_OK, pFilter->Transform(pSample));
        // Comparing the whole list also proves that the sample was processed once and not through
        // both interfaces.
        ASSERT_EQ(std::vector<int>{c.m_nSlot}, pProcessor->Slots());
        pSample->Release();
        EXPECT_EQ(S_OK, pFilter->StopStreaming());
        EXPECT_EQ(0u, pFilter->Release());
        EXPECT_EQ(0u, factory.ReleaseObjects());
    }
}

// One sample sent again and again through the connected input pin, with a new length
// and start time each time. A writable upstream has its sample processed where it lies
// and passed on itself; a read-only one has each sample copied first, and the copy is
// what the processor rewrites and what goes downstream.
TEST_F(InPlaceFilterTest, EachReceivedSampleIsProcessedWithItsCurrentLengthTimeAndBuffer)
{
    // What is set on the sample before it is sent, then the call expected for it. m_llPosition is
    // checked only for the timed slot, since the untimed call takes no position.
    struct Step
    {
        LONG m_cbData;
        bool m_bStart;
        REFERENCE_TIME m_rtStart;
        int m_nSlot;
        LONG m_cFrames;
        LONGLONG m_llPosition;
    };
    // Lengths go down, up and down again, and an untimed sample sits between timed ones, so a
    // length or time kept from an earlier sample would show. Six bytes make one frame with 2 bytes
    // over, and the empty sample must still be processed and delivered.
    const Step steps[] = {
        {1764, true, 0, SlotProcessInPlaceAt, 441, 0},
        {400, true, 10000000, SlotProcessInPlaceAt, 100, 44100},
        {1000, false, 0, SlotProcessInPlace, 250, 0},
        {6, true, 113378, SlotProcessInPlaceAt, 1, 500},
        {0, true, -10000000, SlotProcessInPlaceAt, 0, -44099},
    };
    for (const bool bReadOnly : {false, true})
    {
        SCOPED_TRACE(bReadOnly ? "read-only upstream" : "writable upstream");
        CInPlaceFactoryDouble factory(kClsidTestFilter, L"In-place filter");
        factory.m_ProcessorOptions.m_bOffersTimed = true;
        HRESULT hr;
        CInPlaceFilterProbe* pFilter = NewFilter(&factory, &hr);
        ASSERT_NE(nullptr, pFilter);
        CProcessorDouble* pProcessor = factory.Last();
        pProcessor->SetProcessAdd(1);
        {
            // The inner block ends the chain's life before the filter's last reference is checked
            // below.
            CPushSource::Config source;
            // The source has no frames of its own to send; the test calls Receive itself and so
            // decides each sample.
            source.m_llTotalFrames = 0;
            source.m_bReadOnlyAllocator = bReadOnly;
            CRecordingSink::Config sink;
            sink.m_bRecordData = true;
            CDirectChain chain(pFilter, source, sink);
            // Output first: the input then settles on the downstream allocator, which the
            // stand-in graph could not reconnect the input to afterwards.
            const CMediaType mt = AudioType(PcmFormat(2, 44100, 16));
            ASSERT_EQ(S_OK, chain.FilterOutput()->Connect(chain.Sink()->InputPin(), &mt));
            ASSERT_EQ(S_OK, chain.Source()->OutputPin()->Connect(chain.FilterInput(), &mt));
            // The sink is ready before the filter, so that it can take what the filter passes on.
            // Pausing the connected filter also runs StartStreaming, without which there would be
            // no timed interface for the timed steps.
            chain.Sink()->Pause();
            ASSERT_EQ(S_OK, pFilter->Pause());
            IMemInputPin* pMemInput = nullptr;
            ASSERT_EQ(S_OK, chain.FilterInput()->QueryInterface(
                                IID_IMemInputPin, reinterpret_cast<void**>(&pMemInput)));
            CSamplePool pool(1764);
            IMediaSample* pSample = pool.Sample(1764);
            ASSERT_NE(nullptr, pSample);
            BYTE* pData = nullptr;
            ASSERT_EQ(S_OK, pSample->GetPointer(&pData));
            for (const Step& step : steps)
            {
                SCOPED_TRACE(step.m_cbData);
                // Refilled for each step, because with a writable upstream the step before has
                // changed these very bytes.
                FillMemory(pData, 1764, 0x40);
                ASSERT_EQ(S_OK, pSample->SetActualDataLength(step.m_cbData));
                REFERENCE_TIME rtStart = step.m_rtStart;
                REFERENCE_TIME rtStop = step.m_rtStart + 1;
                ASSERT_EQ(S_OK, pSample->SetTime(step.m_bStart ? &rtStart : nullptr,
                                                 step.m_bStart ? &rtStop : nullptr));
                pProcessor->ClearCalls();
                chain.Sink()->ClearRecords();
                EXPECT_EQ(S_OK, pMemInput->Receive(pSample));

                const std::vector<ProcessorCall> calls = pProcessor->Calls();
                ASSERT_EQ(1u, calls.size());
                EXPECT_EQ(step.m_nSlot, calls[0].m_nSlot);
                EXPECT_EQ(step.m_cFrames, calls[0].m_lCount);
                if (step.m_nSlot == SlotProcessInPlaceAt)
                {
                    EXPECT_EQ(step.m_llPosition, calls[0].m_llPosition);
                }
                const std::vector<CRecordingSink::Event> samples = chain.Sink()->Samples();
                ASSERT_EQ(1u, samples.size());
                EXPECT_EQ(step.m_cbData, samples[0].m_cbData);
                // The sink must see the very sample sent when it was writable, and another one
                // when it was read-only. The next check says the same of the buffer the processor
                // was given.
                EXPECT_EQ(bReadOnly, samples[0].m_pSample != pSample);
                EXPECT_EQ(bReadOnly, calls[0].m_pBuffer != pData);
                const std::vector<BYTE> delivered = chain.Sink()->Data();
                ASSERT_EQ(static_cast<size_t>(step.m_cbData), delivered.size());
                for (LONG i = 0; i < step.m_cbData; ++i)
                {
                    // Only whole frames are rewritten: of the 6-byte sample, bytes 0 to 3 arrive
                    // as 0x41 and bytes 4 and 5 as 0x40.
                    EXPECT_EQ(i < 4 * step.m_cFrames ? 0x41 : 0x40, delivered[i]) << i;
                    // The condition reads as (read-only or past the last whole frame): a read-only
                    // upstream finds its buffer unchanged throughout, a writable one finds the
                    // processed bytes in it.
                    EXPECT_EQ(bReadOnly || i >= 4 * step.m_cFrames ? 0x40 : 0x41, pData[i]) << i;
                }
            }
            pSample->Release();
            // A pin in the base classes counts its references on its filter, so keeping this
            // interface would leave the filter's final count above zero.
            pMemInput->Release();
            chain.Sink()->Stop();
            ASSERT_EQ(S_OK, pFilter->Stop());
        }
        EXPECT_EQ(0u, pFilter->Release());
        EXPECT_EQ(0u, factory.ReleaseObjects());
    }
}

TEST_F(InPlaceFilterTest, AFailingProcessingCallRaisesOneErrorAbortAndFailsTheSample)
{
    const int slots[] = {SlotProcessInPlace, SlotProcessInPlaceAt};
    for (int nSlot : slots)
    {
        SCOPED_TRACE(nSlot);
        CFakeGraph graph;
        CInPlaceFactoryDouble factory(kClsidTestFilter, L"In-place filter");
        // The sample below always has a start time, so offering the timed interface or not is what
        // picks the call under test.
        factory.m_ProcessorOptions.m_bOffersTimed = nSlot == SlotProcessInPlaceAt;
        HRESULT hr;
        CInPlaceFilterProbe* pFilter = NewFilter(&factory, &hr);
        ASSERT_NE(nullptr, pFilter);
        ASSERT_EQ(S_OK, pFilter->JoinFilterGraph(&graph, L"filter"));
        factory.Last()->SetAnswer(nSlot, FALSE);
        ASSERT_EQ(S_OK, pFilter->StartStreaming());
        CSamplePool pool(400);
        // Zero is a real start time; a sample without one is made by passing no pointer at all.
        const REFERENCE_TIME rtStart = 0;
        IMediaSample* pSample = pool.Sample(400, &rtStart);
        ASSERT_NE(nullptr, pSample);

        EXPECT_EQ(E_FAIL, pFilter->Transform(pSample));
        const std::vector<CFakeGraph::Event> events = graph.Events();
        // Exactly one event: a second report from further up the call would fail here. The count
        // of the slot below likewise rules out a retry.
        ASSERT_EQ(1u, events.size());
        EXPECT_EQ(EC_ERRORABORT, events[0].m_lCode);
        EXPECT_EQ(kEFail, events[0].m_lParam1);
        EXPECT_EQ(0, events[0].m_lParam2);
        EXPECT_EQ(1u, factory.Last()->CountOf(nSlot));

        pSample->Release();
        EXPECT_EQ(S_OK, pFilter->StopStreaming());
        EXPECT_EQ(S_OK, pFilter->JoinFilterGraph(nullptr, nullptr));
        EXPECT_EQ(0u, pFilter->Release());
        EXPECT_EQ(0u, factory.ReleaseObjects());
    }
}

TEST_F(InPlaceFilterTest, StartingQueriesTheTimedInterfaceThenStartsWithExceptionsMasked)
{
    MakeFilter(true);
    const LONG cRefBefore = m_pProcessor->RefCount();

    // Unmask everything and pick a rounding mode, so that the start must change the one
    // and keep the other.
    const unsigned int uSaved = _control87(0, 0);
    // A clear bit in the _MCW_EM field unmasks its exception, so this value unmasks them all and
    // rounds down.
    _control87(_RC_DOWN, _MCW_EM | _MCW_RC);
    const HRESULT hr = m_pFilter->StartStreaming();
    const unsigned int uAfter = _control87(0, 0);
    // Restored before the first check, so that neither the test framework nor later tests run with
    // exceptions unmasked or with the other rounding.
    _control87(uSaved, _MCW_EM | _MCW_RC);

    EXPECT_EQ(S_OK, hr);
    const std::vector<ProcessorCall> calls = m_pProcessor->Calls();
    ASSERT_EQ((std::vector<int>{SlotQueryInterface, SlotStartProcessing}), m_pProcessor->Slots());
    EXPECT_TRUE(calls[0].m_iid == IID_IPlugInTimedProcessor);
    // The control word recorded inside StartProcessing shows that the masking came before that
    // call. uAfter below shows that it is still in force once StartStreaming has returned.
    EXPECT_EQ(static_cast<unsigned int>(_MCW_EM), calls.back().m_uControl87 & _MCW_EM);
    EXPECT_EQ(static_cast<unsigned int>(_RC_DOWN), calls.back().m_uControl87 & _MCW_RC);
    EXPECT_EQ(static_cast<unsigned int>(_MCW_EM), uAfter & _MCW_EM);
    // The one extra reference is the timed interface, held for as long as the filter is started.
    EXPECT_EQ(cRefBefore + 1, m_pProcessor->RefCount());
    EXPECT_TRUE(m_Graph.Events().empty());

    m_pProcessor->ClearCalls();
    EXPECT_EQ(S_OK, m_pFilter->StopStreaming());
    // With true the list includes the reference counting calls. The processor must be told to stop
    // before its timed interface is released.
    EXPECT_EQ((std::vector<int>{SlotStopProcessing, SlotRelease}), m_pProcessor->Slots(true));
    EXPECT_EQ(cRefBefore, m_pProcessor->RefCount());
}

TEST_F(InPlaceFilterTest, StartAndStopFailuresReportErrorAbortAndStopStillReleases)
{
    MakeFilter(true);
    const LONG cRefBefore = m_pProcessor->RefCount();
    m_pProcessor->SetAnswer(SlotStartProcessing, FALSE);
    EXPECT_EQ(E_FAIL, m_pFilter->StartStreaming());
    EXPECT_EQ(std::vector<LONG_PTR>{kEFail}, Aborts());

    m_pProcessor->SetAnswer(SlotStopProcessing, FALSE);
    // The stop follows a start that failed, and fails itself, yet the reference count must come
    // back to where it began. The count is looked at only after the stop, so the test does not say
    // whether a failed start keeps the interface until then.
    EXPECT_EQ(E_FAIL, m_pFilter->StopStreaming());
    EXPECT_EQ((std::vector<LONG_PTR>{kEFail, kEFail}), Aborts());
    EXPECT_EQ(cRefBefore, m_pProcessor->RefCount());
}

TEST_F(InPlaceFilterTest, ASecondStartWithoutAStopKeepsOneTimedReference)
{
    MakeFilter(true);
    const LONG cRefBefore = m_pProcessor->RefCount();
    ASSERT_EQ(S_OK, m_pFilter->StartStreaming());
    ASSERT_EQ(S_OK, m_pFilter->StartStreaming());
    // Overwriting the held pointer in the second start without a release would leave the count one
    // higher, and the single stop could not bring it back. StartProcessing itself is still called
    // both times.
    EXPECT_EQ(cRefBefore + 1, m_pProcessor->RefCount());
    EXPECT_EQ(2u, m_pProcessor->CountOf(SlotStartProcessing));
    EXPECT_EQ(S_OK, m_pFilter->StopStreaming());
    EXPECT_EQ(cRefBefore, m_pProcessor->RefCount());
}

TEST_F(InPlaceFilterTest, AFilterDestroyedWhileStartedDropsTheTimedReference)
{
    MakeFilter(true);
    ASSERT_EQ(S_OK, m_pFilter->StartStreaming());
    EXPECT_EQ(3, m_pProcessor->RefCount());  // factory, filter, timed interface
    EXPECT_EQ(S_OK, m_pFilter->JoinFilterGraph(nullptr, nullptr));
    EXPECT_EQ(0u, m_pFilter->Release());
    // Tells TearDown that the filter is gone, which is also why the filter left the graph here.
    m_pFilter = nullptr;
    // Only the factory's reference is left, so destroying the filter dropped both its own and the
    // timed one without a StopStreaming.
    EXPECT_EQ(1, m_pProcessor->RefCount());
}

// An output pin that hands out buffers of a sample pool and records what the drain
// delivers, for DeliverTail alone.
class CTailPin : public CBaseOutputPin
{
public:
    CTailPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, CSamplePool* pPool)
        : CBaseOutputPin(L"tail pin", pFilter, pLock, phr, L"Tail"), m_pPool(pPool)
    {
    }

    // This override and the next exist because the base classes declare them pure virtual; the pin
    // is never connected.
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) override { return S_OK; }

    HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd,
                              DWORD dwFlags) override
    {
        m_Log.push_back("buffer");
        EXPECT_EQ(nullptr, pStart);
        EXPECT_EQ(nullptr, pEnd);
        EXPECT_EQ(0u, dwFlags);
        // The count is tested before it is lowered: with 1 left, the first request gets a buffer
        // and the second is refused. The refusal takes the count below zero, so a drain that asked
        // again would be given a buffer and betray itself in the log.
        if (m_cBuffersLeft-- == 0) return VFW_E_NOT_COMMITTED;
        // Without flags GetBuffer waits until a buffer is free, so a drain that failed to release
        // its buffers would in time block here.
        return m_pPool->Allocator()->GetBuffer(ppSample, nullptr, nullptr, 0);
    }
    HRESULT Deliver(IMediaSample* pSample) override
    {
        BYTE* pData = nullptr;
        pSample->GetPointer(&pData);
        m_Log.push_back("deliver " + std::to_string(pSample->GetActualDataLength()));
        // Noted even when the delivery is set to fail, so there is one entry for each "deliver" in
        // the log.
        m_FirstBytes.push_back(pData[0]);
        return m_hrDeliver;
    }
    HRESULT DeliverEndOfStream() override
    {
        m_Log.push_back("end of stream");
        return E_UNEXPECTED;  // ignored by the drain
    }

    // Borrowed, not owned: the pool has to outlive the pin.
    CSamplePool* const m_pPool;
    // More than any case asks for, so requests are refused only where a case lowers it.
    int m_cBuffersLeft = 100;
    HRESULT m_hrDeliver = S_OK;
    std::vector<std::string> m_Log;
    std::vector<BYTE> m_FirstBytes;
};

// One scripted drain. A step holds RenderTail's answer, the frames it claims (-1 for all that were
// offered) and the byte it fills them with; once the steps run out, the processor renders 0
// frames. The log gives the order of the calls on the pin.
struct TailCase
{
    const char* m_pLabel;
    bool m_bFormatSet;  // 4-byte frames; otherwise the initial 1
    std::vector<TailStep> m_Steps;
    int m_cBuffers;
    HRESULT m_hrDeliver;
    HRESULT m_hrExpected;
    std::vector<std::string> m_Log;
    std::vector<LONG> m_Capacities;  // offered to RenderTail, in order
};

TEST_F(InPlaceFilterTest, TheTailDrainDeliversEachRenderedBufferThenTheEndOfStream)
{
    // In the first case 1102 whole frames fit, so a full buffer is 4408 bytes, 5 frames are 20
    // bytes, and a third buffer is fetched only to learn that the tail is over. Every log closes
    // with the end of stream, failed drains included. With one buffer left there is a single
    // capacity, because RenderTail is not called when the request fails. S_FALSE is a success
    // code, yet it must stop the drain and be returned as it is.
    const TailCase cases[] = {
        {"4410 bytes of 4-byte frames offer 1102 frames",
         true,
         {{TRUE, -1, 0x21}, {TRUE, 5, 0x22}},
         100,
         S_OK,
         S_OK,
         {"buffer", "deliver 4408", "buffer", "deliver 20", "buffer", "end of stream"},
         {1102, 1102, 1102}},
        {"no format yet counts bytes as frames",
         false,
         {{TRUE, -1, 0x23}},
         100,
         S_OK,
         S_OK,
         {"buffer", "deliver 4410", "buffer", "end of stream"},
         {4410, 4410}},
        {"a zero answer at once delivers nothing",
         true,
         {},
         100,
         S_OK,
         S_OK,
         {"buffer", "end of stream"},
         {1102}},
        {"a failing delivery ends the drain",
         true,
         {{TRUE, -1, 0x24}, {TRUE, -1, 0x25}},
         100,
         VFW_E_WRONG_STATE,
         VFW_E_WRONG_STATE,
         {"buffer", "deliver 4408", "end of stream"},
         {1102}},
        {"a failing buffer request ends the drain",
         true,
         {{TRUE, -1, 0x26}, {TRUE, -1, 0x27}},
         1,
         S_OK,
         VFW_E_NOT_COMMITTED,
         {"buffer", "deliver 4408", "buffer", "end of stream"},
         {1102}},
        {"a flushing downstream ends the drain (a tail going on would hold the flush)",
         true,
         {{TRUE, 1, 0x28}},
         100,
         S_FALSE,
         S_FALSE,
         {"buffer", "deliver 4", "end of stream"},
         {1102}},
        {"a count beyond the offer fails as Transform's does, and delivers nothing",
         true,
         {{TRUE, 5000, 0x29}, {TRUE, -1, 0x2A}},
         100,
         S_OK,
         E_FAIL,
         {"buffer", "end of stream"},
         {1102}},
    };
    // Shared by all cases, so each drain has to give its buffers back for the next.
    CSamplePool pool(4410);
    ASSERT_NE(nullptr, pool.Allocator());
    for (const TailCase& c : cases)
    {
        SCOPED_TRACE(c.m_pLabel);
        CInPlaceFactoryDouble factory(kClsidTestFilter, L"Tail");
        HRESULT hr;
        CInPlaceFilterProbe* pFilter = NewFilter(&factory, &hr);
        ASSERT_NE(nullptr, pFilter);
        CProcessorDouble* pProcessor = factory.Last();
        if (c.m_bFormatSet)
        {
            const CMediaType mt = AudioType(PcmFormat(2, 44100, 16));
            ASSERT_EQ(S_OK, pFilter->SetMediaType(PINDIR_INPUT, &mt));
        }
        pProcessor->SetTail(c.m_Steps);
        pProcessor->ClearCalls();
        CCritSec lock;
        hr = S_OK;
        {
            // The pin's block ends before the filter is released, since the pin keeps plain
            // pointers to both the filter and the lock.
            CTailPin pin(pFilter, &lock, &hr, &pool);
            pin.m_cBuffersLeft = c.m_cBuffers;
            pin.m_hrDeliver = c.m_hrDeliver;
            EXPECT_EQ(c.m_hrExpected, pFilter->DeliverTail(&pin));
            EXPECT_EQ(c.m_Log, pin.m_Log);
            // Delivery i comes from step i, because each step renders one buffer; the step
            // claiming too many frames delivers none and adds no entry.
            for (size_t i = 0; i < pin.m_FirstBytes.size(); ++i)
                EXPECT_EQ(c.m_Steps[i].m_bFill, pin.m_FirstBytes[i]);
        }
        std::vector<LONG> capacities;
        for (const ProcessorCall& call : pProcessor->Calls())
        {
            // The log was cleared after the type was set, so the drain must call nothing on the
            // processor but RenderTail.
            EXPECT_EQ(SlotRenderTail, call.m_nSlot);
            EXPECT_EQ(call.m_lCount, call.m_llPosition);  // frames preset to the capacity
            capacities.push_back(call.m_lCount);
        }
        EXPECT_EQ(c.m_Capacities, capacities);
        EXPECT_EQ(0u, pFilter->Release());
        EXPECT_EQ(0u, factory.ReleaseObjects());
    }
}
}  // namespace
