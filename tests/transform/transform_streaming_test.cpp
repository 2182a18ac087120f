// Streaming through both transform shapes with both pins connected: the streaming hooks
// at each state change, samples, drops, other streams, end of stream, flush and new
// segment. The test thread is the source's streaming thread.
#include <gtest/gtest.h>

#include <memory>

#include "PcmTypes.h"
#include "FilterKinds.h"
#include "FilterRig.h"
#include "AllocatorDouble.h"

namespace
{

// Drives one connected filter step by step from the test thread and checks its hooks, its results
// and what the sink recorded after each step. SetUp builds a rig of source, filter and sink with
// both connections made, and a test wanting drops or another sink calls Build again. Samples,
// flushes and segments go in through Source() and come out in the sink's records, while quality
// messages travel the other way. The counters from Counts() also hold the results the hooks
// return, so a test can make a hook fail. Since pushes are synchronous, results can be checked as
// soon as a call returns.
CTestSource::Config StereoSource()
{
    CTestSource::Config config;
    config.m_mt = PcmType(2, 44100);
    return config;
}

// The stop time is 100000 units (10 ms) after the start, whatever cSamples is, so starts of i *
// 100000 give samples that follow each other without a gap.
SampleSpec TimedRamp(long cSamples, REFERENCE_TIME tStart)
{
    SampleSpec sample;
    sample.m_Data = RampData(cSamples);
    sample.m_bTime = true;
    sample.m_bStopTime = true;
    sample.m_tStart = tStart;
    sample.m_tStop = tStart + 100000;
    return sample;
}

class TransformStreaming : public ::testing::TestWithParam<FilterKind>
{
protected:
    // Zero means that no sample is dropped.
    void SetUp() override { Build(0); }

    // May be called again within a test to replace the rig. References got earlier from Counts()
    // or the pin helpers belong to the old rig and must be fetched anew.
    void Build(LONG nDropEvery, const CTestSink::Config& sink = CTestSink::Config())
    {
        // The old rig goes before the baseline is taken. Otherwise its objects would be counted as
        // present beforehand, and the final comparison would be wrong.
        m_pRig.reset();
        m_cObjectsBefore = CBaseObject::ObjectsActive();
        m_pRig = std::make_unique<CFilterRig>(GetParam().m_pfnMake(nullptr, nDropEvery),
                                              StereoSource(), sink);
        ASSERT_EQ(S_OK, m_pRig->Ready());
        ASSERT_EQ(S_OK, m_pRig->ConnectInput());
        ASSERT_EQ(S_OK, m_pRig->ConnectOutput());
    }

    // Stop comes first so that nothing is streaming during the teardown checks, and the rig is
    // destroyed before the objects are counted. A rig that never became ready skips the graph
    // steps.
    void TearDown() override
    {
        if (m_pRig && m_pRig->Ready() == S_OK)
        {
            m_pRig->m_Graph.Control()->Stop();
            m_pRig->ExpectCleanTeardown();
        }
        m_pRig.reset();
        EXPECT_EQ(m_cObjectsBefore, CBaseObject::ObjectsActive());
    }

    StreamingCounters& Counts() { return GetParam().m_pfnCounts(m_pRig->m_pObject); }
    CTestSourcePin* Source() { return m_pRig->m_pSource->OutputPin(); }
    // Cast to the class because the tests read state, such as the flushing flag and the notified
    // allocator, that the IPin interface does not offer.
    CTestSinkPin* SinkPin() { return static_cast<CTestSinkPin*>(m_pRig->m_pSink->GetPin(0)); }
    CBaseInputPin* InputPin() { return static_cast<CBaseInputPin*>(m_pRig->m_pObject->GetPin(0)); }

    FILTER_STATE FilterState()
    {
        // No valid state has this value, so a GetState that leaves its output unwritten is
        // noticed.
        FILTER_STATE state = static_cast<FILTER_STATE>(0xdeadbeef);
        EXPECT_EQ(S_OK, m_pRig->m_pFilter->GetState(0, &state));
        return state;
    }

    // S_OK when a buffer of the downstream allocator can be had without waiting.
    HRESULT DownstreamAllocatorCommitted()
    {
        IMemInputPin* pMemInput = nullptr;
        HRESULT hr = m_pRig->m_pSinkIn->QueryInterface(IID_IMemInputPin,
                                                       reinterpret_cast<void**>(&pMemInput));
        if (FAILED(hr)) return hr;
        IMemAllocator* pAllocator = nullptr;
        hr = pMemInput->GetAllocator(&pAllocator);
        // The allocator has its own reference by now, so the pin interface can go before the
        // result is checked, and the early return leaks nothing.
        pMemInput->Release();
        if (FAILED(hr)) return hr;
        IMediaSample* pSample = nullptr;
        // With NOWAIT the probe cannot hang when all buffers are in use. An allocator that is not
        // committed answers VFW_E_NOT_COMMITTED, which the tests compare against.
        hr = pAllocator->GetBuffer(&pSample, nullptr, nullptr, AM_GBF_NOWAIT);
        // The buffer goes straight back, so the probe does not use up one that the stream needs.
        if (pSample) pSample->Release();
        pAllocator->Release();
        return hr;
    }

    // Declared first and so destroyed last, after the rig.
    CComScope m_com;
    LONG m_cObjectsBefore = 0;
    std::unique_ptr<CFilterRig> m_pRig;
};

TEST_P(TransformStreaming, PauseFromStoppedStartsStreamingOnceAndStopStopsItOnce)
{
    IMediaControl* pControl = m_pRig->m_Graph.Control();
    EXPECT_EQ(S_OK, pControl->Pause());
    EXPECT_EQ(State_Paused, FilterState());
    EXPECT_EQ(1, Counts().m_cStartStreaming);
    EXPECT_EQ(S_OK, pControl->Run());
    EXPECT_EQ(S_OK, pControl->Pause());
    // Going from paused to running and back is not a new start. Only leaving the stopped state
    // calls the hook.
    EXPECT_EQ(1, Counts().m_cStartStreaming);
    EXPECT_EQ(0, Counts().m_cStopStreaming);
    EXPECT_EQ(S_OK, pControl->Stop());
    EXPECT_EQ(State_Stopped, FilterState());
    EXPECT_EQ(1, Counts().m_cStartStreaming);
    EXPECT_EQ(1, Counts().m_cStopStreaming);
}

TEST_P(TransformStreaming, RunFromStoppedStartsStreamingAsPauseDoes)
{
    // The filters are run directly, because a graph would normally pause them first and Run from
    // the stopped state would not be tested. The sink goes first so that it is ready when the
    // filter starts.
    EXPECT_EQ(S_OK, m_pRig->m_pSinkFilter->Run(0));
    EXPECT_EQ(S_OK, m_pRig->m_pFilter->Run(0));
    EXPECT_EQ(State_Running, FilterState());
    EXPECT_EQ(1, Counts().m_cStartStreaming);
    // Run from stopped has to activate the output pin too, which shows in the committed allocator.
    EXPECT_EQ(S_OK, DownstreamAllocatorCommitted());
    EXPECT_EQ(S_OK, m_pRig->m_pFilter->Stop());
    EXPECT_EQ(S_OK, m_pRig->m_pSinkFilter->Stop());
    EXPECT_EQ(1, Counts().m_cStopStreaming);
}

TEST_P(TransformStreaming, FailedStartFailsThePauseAndLeavesTheFilterStoppedAndInactive)
{
    // The hook returns this value from now on, until the test sets another.
    Counts().m_hrStartStreaming = E_ACCESSDENIED;
    EXPECT_EQ(E_ACCESSDENIED, m_pRig->m_pFilter->Pause());
    EXPECT_EQ(State_Stopped, FilterState());
    // The failed start must leave the output pin inactive, so the downstream allocator was not
    // committed.
    EXPECT_EQ(VFW_E_NOT_COMMITTED, DownstreamAllocatorCommitted());
    EXPECT_EQ(E_ACCESSDENIED, m_pRig->m_pFilter->Run(0));
    EXPECT_EQ(State_Stopped, FilterState());

    Counts().m_hrStartStreaming = S_OK;
    EXPECT_EQ(S_OK, m_pRig->m_pFilter->Pause());
    EXPECT_EQ(State_Paused, FilterState());
    EXPECT_EQ(S_OK, DownstreamAllocatorCommitted());
    // Two refused attempts and one that succeeded. The hook counts its calls, whatever it returns.
    EXPECT_EQ(3, Counts().m_cStartStreaming);
    EXPECT_EQ(S_OK, m_pRig->m_pFilter->Stop());
}

// A converting output offers its own allocator first and keeps it when the sink takes
// it; an in-place output keeps the allocator its input side shares. A sink that insists
// on its own allocator gets it from either, and samples flow through it.
TEST_P(TransformStreaming, OutputAllocatorIsItsOwnUnlessInPlaceOrTheSinkInsistsOnItsOwn)
{
    for (const bool bGateOnly : {false, true})
    {
        SCOPED_TRACE(bGateOnly ? "sink insists on its own allocator" : "sink takes any");
        CTestSink::Config sink;
        sink.m_bGatedAllocator = true;
        sink.m_bGateOnly = bGateOnly;
        // An ASSERT failing inside Build returns from Build alone. The wrapper ends this test as
        // well.
        ASSERT_NO_FATAL_FAILURE(Build(0, sink));
        IMemAllocator* const pGate = m_pRig->m_pSink->GatedAllocator();
        // Of the four combinations, only the converting filter with an undemanding sink goes
        // without the gate: it offers its own allocator and the sink takes it.
        const bool bThroughGate = bGateOnly || GetParam().m_bInPlace;
        ASSERT_NE(nullptr, SinkPin()->NotifiedAllocator());
        EXPECT_EQ(bThroughGate, SinkPin()->NotifiedAllocator() == pGate);

        ASSERT_EQ(S_OK, m_pRig->m_Graph.Control()->Run());
        // When the filter's own allocator is in use, nobody commits the sink's gated one, so the
        // probe is refused even though the graph is running.
        EXPECT_EQ(bThroughGate ? S_OK : VFW_E_NOT_COMMITTED, DownstreamAllocatorCommitted());
        EXPECT_EQ(S_OK, Source()->Push(TimedRamp(800, 0)));
        EXPECT_EQ(1u, m_pRig->m_pSink->Records().size());
        EXPECT_EQ(S_OK, m_pRig->m_Graph.Control()->Stop());
    }
}

// The output pin's Active commits the downstream allocator, after StartStreaming; when
// that fails the filter stays stopped, and what StartStreaming began is stopped again.
TEST_P(TransformStreaming, PauseWhoseOutputCannotCommitStopsTheStreamingItStarted)
{
    CTestSink::Config sink;
    sink.m_bGatedAllocator = true;
    sink.m_bGateOnly = true;
    ASSERT_NO_FATAL_FAILURE(Build(0, sink));
    CAllocatorDouble* const pGate = m_pRig->m_pSink->GatedAllocator();
    ASSERT_NE(nullptr, pGate);
    pGate->SetCommitResult(E_OUTOFMEMORY);
    // The hook itself succeeds here. The error comes from the later commit and must reach the
    // caller unchanged.
    EXPECT_EQ(E_OUTOFMEMORY, m_pRig->m_pFilter->Pause());
    EXPECT_EQ(State_Stopped, FilterState());
    EXPECT_EQ(1, Counts().m_cStartStreaming);
    // The start is undone within the failed Pause, so starts and stops balance without a call to
    // Stop.
    EXPECT_EQ(1, Counts().m_cStopStreaming);
    EXPECT_EQ(E_OUTOFMEMORY, m_pRig->m_pFilter->Run(0));
    EXPECT_EQ(State_Stopped, FilterState());
    // Run from stopped takes the same path: one more start, one more stop, and the same error.
    EXPECT_EQ(2, Counts().m_cStartStreaming);
    EXPECT_EQ(2, Counts().m_cStopStreaming);
    EXPECT_EQ(VFW_E_NOT_COMMITTED, DownstreamAllocatorCommitted());

    pGate->SetCommitResult(S_OK);
    EXPECT_EQ(S_OK, m_pRig->m_pFilter->Pause());
    EXPECT_EQ(State_Paused, FilterState());
    EXPECT_EQ(S_OK, DownstreamAllocatorCommitted());
    EXPECT_EQ(3, Counts().m_cStartStreaming);
    // The successful Pause adds a start but no stop, giving 3 and 2. The Stop below brings both to
    // 3.
    EXPECT_EQ(2, Counts().m_cStopStreaming);
    EXPECT_EQ(S_OK, m_pRig->m_pFilter->Stop());
    EXPECT_EQ(3, Counts().m_cStopStreaming);
}

TEST_P(TransformStreaming, FailedStopKeepsTheStateUntilAStopSucceeds)
{
    EXPECT_EQ(S_OK, m_pRig->m_pFilter->Pause());
    Counts().m_hrStopStreaming = E_ACCESSDENIED;
    EXPECT_EQ(E_ACCESSDENIED, m_pRig->m_pFilter->Stop());
    // The filter still counts as paused after a failed stop, which is what allows the next Stop to
    // try again.
    EXPECT_EQ(State_Paused, FilterState());
    Counts().m_hrStopStreaming = S_OK;
    EXPECT_EQ(S_OK, m_pRig->m_pFilter->Stop());
    EXPECT_EQ(State_Stopped, FilterState());
    // The hook runs on both attempts, the refused one included.
    EXPECT_EQ(2, Counts().m_cStopStreaming);
}

TEST_P(TransformStreaming, ReceiveWhileStoppedIsRefusedWithWrongState)
{
    IMemAllocator* pAllocator = nullptr;
    // A separate allocator is needed because the test wants a real sample while the filter is
    // stopped, and this one can be committed independently of the connection.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IMemAllocator, reinterpret_cast<void**>(&pAllocator)));
    // One buffer of 4096 bytes, alignment 1, no prefix.
    ALLOCATOR_PROPERTIES request = {1, 4096, 1, 0};
    ALLOCATOR_PROPERTIES actual = {};
    ASSERT_EQ(S_OK, pAllocator->SetProperties(&request, &actual));
    ASSERT_EQ(S_OK, pAllocator->Commit());
    IMediaSample* pSample = nullptr;
    ASSERT_EQ(S_OK, pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0));

    IMemInputPin* pMemInput = nullptr;
    ASSERT_EQ(S_OK, m_pRig->m_pIn->QueryInterface(IID_IMemInputPin,
                                                  reinterpret_cast<void**>(&pMemInput)));
    EXPECT_EQ(VFW_E_WRONG_STATE, pMemInput->Receive(pSample));
    // This query does not depend on the state, so it succeeds although Receive has just been
    // refused.
    EXPECT_EQ(S_OK, pMemInput->ReceiveCanBlock());
    EXPECT_EQ(VFW_E_WRONG_STATE, m_pRig->m_pIn->EndOfStream());
    // The refusal comes before any hook runs, so neither the filter's counters nor the sink's
    // records change.
    EXPECT_EQ(0, Counts().m_cTransform);
    EXPECT_EQ(0, Counts().m_cEndOfStream);
    EXPECT_EQ(0u, m_pRig->m_pSink->Records().size());
    pMemInput->Release();
    // The sample goes back before Decommit, so the allocator can free its memory. The final count
    // of zero then shows that the filter kept no reference to either.
    pSample->Release();
    pAllocator->Decommit();
    EXPECT_EQ(0u, pAllocator->Release());
}

TEST_P(TransformStreaming, EachSampleIsTransformedOnceAndDeliveredWithItsTimes)
{
    ASSERT_EQ(S_OK, m_pRig->m_Graph.Control()->Run());
    // The spans are 0 to 100000, 100000 to 200000 and 200000 to 300000. Different times for each
    // sample make a swapped or repeated one visible.
    for (int i = 0; i < 3; i++) EXPECT_EQ(S_OK, Source()->Push(TimedRamp(800, i * 100000)));
    EXPECT_EQ(3, Counts().m_cTransform);
    const std::vector<SampleRecord> records = m_pRig->m_pSink->Records();
    ASSERT_EQ(3u, records.size());
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(S_OK, records[i].m_hrTime);
        EXPECT_EQ(i * 100000, records[i].m_tStart);
        EXPECT_EQ(i * 100000 + 100000, records[i].m_tStop);
    }
}

TEST_P(TransformStreaming, DroppedSamplesAreNotDeliveredAndOnlyTheFirstDropIsReported)
{
    // Every second sample is dropped. The rig from SetUp drops none, so a new one is built.
    Build(2);
    ASSERT_EQ(S_OK, m_pRig->m_Graph.Control()->Run());
    // The result is ignored on purpose. Reading the queue takes out events left from starting the
    // graph, so the later count covers the pushes alone.
    m_pRig->m_Graph.CountQueuedEvents(EC_QUALITY_CHANGE);
    // A dropped sample still returns S_OK to the source. An error or S_FALSE would tell it to stop
    // sending.
    for (int i = 0; i < 6; i++) EXPECT_EQ(S_OK, Source()->Push(TimedRamp(800, i * 100000)));
    EXPECT_EQ(6, Counts().m_cTransform);
    const std::vector<SampleRecord> records = m_pRig->m_pSink->Records();
    // Six samples start at 0 to 500000. The second, fourth and sixth are dropped, leaving those at
    // 0, 200000 and 400000.
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ(0, records[0].m_tStart);
    EXPECT_EQ(200000, records[1].m_tStart);
    EXPECT_EQ(400000, records[2].m_tStart);
    // Three samples were dropped but one event was sent, so a long run of drops does not flood the
    // application.
    EXPECT_EQ(1, m_pRig->m_Graph.CountQueuedEvents(EC_QUALITY_CHANGE));
}

TEST_P(TransformStreaming, SampleOfAnotherStreamIsPassedOnWithoutTransform)
{
    ASSERT_EQ(S_OK, m_pRig->m_Graph.Control()->Run());
    SampleSpec sample = TimedRamp(800, 0);
    // Any stream id other than the media stream's marks data that is not audio, which the filter
    // must leave alone.
    sample.m_dwStreamId = AM_STREAM_CONTROL;
    const void* pDelivered = nullptr;
    EXPECT_EQ(S_OK, Source()->Push(sample, &pDelivered));
    EXPECT_EQ(0, Counts().m_cTransform);
    const std::vector<SampleRecord> records = m_pRig->m_pSink->Records();
    ASSERT_EQ(1u, records.size());
    // The very same sample object arrives, not a copy. The pointer is compared for identity and is
    // not followed, since the sample may already be back in its allocator.
    EXPECT_EQ(pDelivered, records[0].m_pSample);
    EXPECT_EQ(sample.m_Data, records[0].m_Data);
}

TEST_P(TransformStreaming, EndOfStreamIsPassedDownstreamOnlyWhileStreaming)
{
    // The filter is still stopped here. The count of 1 below shows that this refused call did not
    // reach the hook.
    EXPECT_EQ(VFW_E_WRONG_STATE, Source()->DeliverEndOfStream());
    ASSERT_EQ(S_OK, m_pRig->m_Graph.Control()->Run());
    EXPECT_EQ(S_OK, Source()->DeliverEndOfStream());
    EXPECT_EQ(1, Counts().m_cEndOfStream);
    EXPECT_EQ(1, m_pRig->m_pSink->EndOfStreamCount());
}

TEST_P(TransformStreaming, FlushPassesDownstreamAndRejectsSamplesUntilItEnds)
{
    ASSERT_EQ(S_OK, m_pRig->m_Graph.Control()->Run());
    EXPECT_EQ(S_OK, Source()->DeliverBeginFlush());
    EXPECT_TRUE(InputPin()->IsFlushing());
    EXPECT_TRUE(SinkPin()->IsFlushing());
    // S_FALSE, not an error, tells the source that the data is not wanted at the moment.
    EXPECT_EQ(S_FALSE, Source()->Push(TimedRamp(800, 0)));
    EXPECT_EQ(S_FALSE, Source()->DeliverEndOfStream());
    EXPECT_EQ(0, Counts().m_cTransform);

    EXPECT_EQ(S_OK, Source()->DeliverEndFlush());
    EXPECT_FALSE(InputPin()->IsFlushing());
    EXPECT_FALSE(SinkPin()->IsFlushing());
    EXPECT_EQ(S_OK, Source()->Push(TimedRamp(800, 0)));
    // One record, from the push just made: the sample sent during the flush was discarded, not
    // kept for later.
    EXPECT_EQ(1u, m_pRig->m_pSink->Records().size());
    // The end of stream sent during the flush is lost in the same way and does not turn up after
    // EndFlush.
    EXPECT_EQ(0, m_pRig->m_pSink->EndOfStreamCount());
    EXPECT_EQ(1, Counts().m_cBeginFlush);
    EXPECT_EQ(1, Counts().m_cEndFlush);
}

TEST_P(TransformStreaming, NewSegmentIsRecordedAndPassedDownstream)
{
    ASSERT_EQ(S_OK, m_pRig->m_Graph.Control()->Run());
    EXPECT_EQ(S_OK, Source()->DeliverNewSegment(1000, 50000, 1.5));
    EXPECT_EQ(1, Counts().m_cNewSegment);
    // The casts give the list one element type. Checking both ends shows that the filter recorded
    // the segment and sent it on with its three values unchanged.
    for (CBasePin* pPin : {static_cast<CBasePin*>(InputPin()), static_cast<CBasePin*>(SinkPin())})
    {
        EXPECT_EQ(1000, pPin->CurrentStartTime());
        EXPECT_EQ(50000, pPin->CurrentStopTime());
        EXPECT_EQ(1.5, pPin->CurrentRate());
    }
}

// Quality messages from downstream go to AlterQuality; its S_FALSE sends them upstream.
TEST_P(TransformStreaming, QualityMessageGoesToAlterQualityAndOnUpstreamWhenItDeclines)
{
    IQualityControl* pQuality = nullptr;
    ASSERT_EQ(S_OK, m_pRig->m_pOut->QueryInterface(IID_IQualityControl,
                                                   reinterpret_cast<void**>(&pQuality)));
    const Quality q = {Famine, 500, -10000, 0};
    // The filter's hook declines at first, so this message is counted and then forwarded to the
    // source.
    EXPECT_EQ(S_OK, pQuality->Notify(m_pRig->m_pSinkFilter, q));
    EXPECT_EQ(1, Counts().m_cAlterQuality);
    EXPECT_EQ(1, Source()->QualityMessages());
    // The source sees the filter as the sender, not the sink that raised the message.
    EXPECT_EQ(m_pRig->m_pFilter, Source()->LastQualitySender());

    // S_OK means the filter has dealt with the message itself, so it goes no further.
    Counts().m_hrAlterQuality = S_OK;
    EXPECT_EQ(S_OK, pQuality->Notify(m_pRig->m_pSinkFilter, q));
    Counts().m_hrAlterQuality = E_ACCESSDENIED;
    // A hook error goes back to the caller and is not taken as declining, so nothing is sent
    // upstream.
    EXPECT_EQ(E_ACCESSDENIED, pQuality->Notify(m_pRig->m_pSinkFilter, q));
    EXPECT_EQ(3, Counts().m_cAlterQuality);
    // Of the three messages, only the first was declined, so the source's count stays at 1.
    EXPECT_EQ(1, Source()->QualityMessages());
    pQuality->Release();
}

// A quality sink counting what reaches it; owned by the test, not by references.
class CCountingQualitySink : public IQualityControl
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid != IID_IUnknown && riid != IID_IQualityControl) return E_NOINTERFACE;
        *ppv = static_cast<IQualityControl*>(this);
        return S_OK;
    }
    // Fixed counts, because the object lives on the test's stack and must not delete itself when
    // released.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* pSelf, Quality q) override
    {
        ++m_cMessages;
        // Kept without a reference, as the test only compares it while the rig holds the filter.
        m_pLastSender = pSelf;
        m_LastQuality = q;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSink(IQualityControl*) override { return E_NOTIMPL; }

    int m_cMessages = 0;
    IBaseFilter* m_pLastSender = nullptr;
    Quality m_LastQuality = {};
};

// A quality sink set on the input pin takes the messages in place of the upstream pin,
// with the filter named as their sender; clearing it sends them upstream again.
TEST_P(TransformStreaming, QualityMessagesGoToTheInputPinsSinkWhenOneIsSet)
{
    IQualityControl* pInput = nullptr;
    IQualityControl* pOutput = nullptr;
    ASSERT_EQ(S_OK, m_pRig->m_pIn->QueryInterface(IID_IQualityControl,
                                                  reinterpret_cast<void**>(&pInput)));
    ASSERT_EQ(S_OK, m_pRig->m_pOut->QueryInterface(IID_IQualityControl,
                                                   reinterpret_cast<void**>(&pOutput)));
    CCountingQualitySink sink;
    ASSERT_EQ(S_OK, pInput->SetSink(&sink));
    // Proportion, lateness and time stamp all differ, so a field that was mixed up or lost would
    // show.
    const Quality q = {Famine, 700, 250000, 1234};
    EXPECT_EQ(S_OK, pOutput->Notify(m_pRig->m_pSinkFilter, q));
    EXPECT_EQ(1, sink.m_cMessages);
    EXPECT_EQ(m_pRig->m_pFilter, sink.m_pLastSender);
    EXPECT_EQ(700, sink.m_LastQuality.Proportion);
    EXPECT_EQ(250000, sink.m_LastQuality.Late);
    // The sink replaces the upstream pin as receiver. It does not get a copy in addition.
    EXPECT_EQ(0, Source()->QualityMessages());

    // Clearing it also matters for lifetime: the sink is a local object with no real reference
    // count, so the pin must not keep its address after this test.
    ASSERT_EQ(S_OK, pInput->SetSink(nullptr));
    EXPECT_EQ(S_OK, pOutput->Notify(m_pRig->m_pSinkFilter, q));
    // The old sink still has its single message, and the second one reached the source instead.
    EXPECT_EQ(1, sink.m_cMessages);
    EXPECT_EQ(1, Source()->QualityMessages());
    pOutput->Release();
    pInput->Release();
}

// Both shapes run every test above. Where they differ, the test asks the kind, as with m_bInPlace.
INSTANTIATE_TEST_SUITE_P(Shapes, TransformStreaming, ::testing::Values(kStereoToMono, kPassThrough),
                         KindName);

}  // namespace
