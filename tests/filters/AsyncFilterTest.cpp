// The asynchronous filter connected pin to pin: samples and the end of stream go to the
// processor only, output goes downstream only when the processor delivers it, and
// deliveries outside streaming come back with an error without reaching downstream,
// from the processor's own thread too.
#include <gtest/gtest.h>

#include <process.h>

#include <atomic>

#include "FilterTestSupport.h"

namespace
{
// Drives an asynchronous filter connected between a push source and a recording sink, with a
// processor double whose answers and hooks each test chooses. SetUp builds and connects the chain;
// the tests then call the filter's input pin directly and compare the processor's recorded calls
// with the sink's recorded events. The helpers Pause and Stop bracket the streaming part. One test
// repeats the same output calls while stopped and while flushing, and the last lets a second
// thread deliver across flushes and a stop.
class AsyncFilterTest : public FilterTest
{
protected:
    void SetUp() override
    {
        FilterTest::SetUp();
        m_Factory.m_ProcessorOptions.m_eKind = KindAsync;
        HRESULT hr;
        m_pFilter = NewFilter<CAsyncFilter>(&m_Factory, &hr);
        ASSERT_NE(nullptr, m_pFilter);
        m_pProcessor = m_Factory.Last();
        CPushSource::Config source;
        // The source is asked for no frames, and Pause below starts only the sink and the filter,
        // so samples come from the tests' own calls.
        source.m_llTotalFrames = 0;
        m_pChain = new CDirectChain(m_pFilter, source, CRecordingSink::Config());
        ASSERT_EQ(S_OK, m_pChain->Connect());
        ASSERT_EQ(S_OK, m_pChain->FilterInput()->QueryInterface(
                            IID_IMemInputPin, reinterpret_cast<void**>(&m_pMemInput)));
        // Whatever was recorded while connecting is dropped, so the exact call lists and counts in
        // the tests cover only their own actions.
        m_pProcessor->ClearCalls();
        m_pChain->Sink()->ClearRecords();
    }
    void TearDown() override
    {
        // The input pin's interface and the chain go before the filter, because a reference still
        // held would make the filter's last Release return more than 0. The null checks serve a
        // SetUp that stopped at a failed assertion.
        if (m_pMemInput) m_pMemInput->Release();
        delete m_pChain;
        if (m_pFilter)
        {
            EXPECT_EQ(0u, m_pFilter->Release());
        }
        EXPECT_EQ(0u, m_Factory.ReleaseObjects());
        FilterTest::TearDown();
    }
    void Pause()
    {
        // Downstream is paused first, so the sink is ready before the processor starts and could
        // deliver.
        ASSERT_EQ(S_OK, m_pChain->Sink()->Pause());
        ASSERT_EQ(S_OK, m_pFilter->Pause());
        // The processor must be given its output pin before it is started, and the exact list
        // checks that order too.
        EXPECT_EQ((std::vector<int>{SlotSetOutputPin, SlotStartProcessing}), m_pProcessor->Slots());
        m_pProcessor->ClearCalls();
    }
    void Stop()
    {
        // The sink stops before the filter, in the downstream-to-upstream order a filter graph
        // uses.
        ASSERT_EQ(S_OK, m_pChain->Sink()->Stop());
        ASSERT_EQ(S_OK, m_pFilter->Stop());
    }
    CTransformOutputPin* Pin() { return static_cast<CTransformOutputPin*>(m_pFilter->GetPin(1)); }
    CInPlaceFactoryDouble m_Factory{kClsidTestFilter, L"Asynchronous filter"};
    CAsyncFilterProbe* m_pFilter = nullptr;
    CProcessorDouble* m_pProcessor = nullptr;
    CDirectChain* m_pChain = nullptr;
    IMemInputPin* m_pMemInput = nullptr;
};

TEST_F(AsyncFilterTest, EachSampleGoesWholeToTheProcessorAndOnlyItsDeliveriesGoDownstream)
{
    Pause();
    CSamplePool pool(1764);
    IMediaSample* pSample = pool.Sample(1764);
    ASSERT_NE(nullptr, pSample);

    EXPECT_EQ(S_OK, m_pMemInput->Receive(pSample));
    std::vector<ProcessorCall> calls = m_pProcessor->Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(SlotProcessSample, calls[0].m_nSlot);
    // The processor gets the very sample passed to Receive, not a copy, and its full length in one
    // call.
    EXPECT_EQ(static_cast<void*>(pSample), calls[0].m_pObject);
    EXPECT_EQ(1764, calls[0].m_lCount);
    // Without a hook the processor delivers nothing, so a successful Receive alone must leave the
    // sink empty.
    EXPECT_EQ(0, m_pChain->Sink()->Count(CRecordingSink::EventSample));

    // Two outputs for one input, delivered from inside ProcessSample.
    m_pProcessor->SetSampleHook(
        [](IMediaSample*, CTransformOutputPin* pPin)
        {
            // The two sizes differ so the checks below can tell the order of delivery. Both
            // results of each DeliverOne must be S_OK for the hook to report success.
            return DeliverOne(pPin, 800) == std::make_pair(S_OK, S_OK) &&
                   DeliverOne(pPin, 16) == std::make_pair(S_OK, S_OK);
        });
    EXPECT_EQ(S_OK, m_pMemInput->Receive(pSample));
    const std::vector<CRecordingSink::Event> samples = m_pChain->Sink()->Samples();
    // The first Receive added nothing, so these two are the sink's total for both inputs.
    ASSERT_EQ(2u, samples.size());
    EXPECT_EQ(800, samples[0].m_cbData);
    EXPECT_EQ(16, samples[1].m_cbData);

    // A zero answer fails the sample, with no event.
    m_pProcessor->SetSampleHook(nullptr);
    m_pProcessor->SetAnswer(SlotProcessSample, FALSE);
    EXPECT_EQ(E_FAIL, m_pMemInput->Receive(pSample));
    EXPECT_TRUE(m_pChain->Graph().Events().empty());
    pSample->Release();
    Stop();
}

TEST_F(AsyncFilterTest, EndOfStreamReachesDownstreamOnlyWhenTheProcessorDeliversIt)
{
    Pause();
    EXPECT_EQ(S_OK, m_pChain->FilterInput()->EndOfStream());
    EXPECT_EQ((std::vector<int>{SlotNotifyEndOfStream}), m_pProcessor->Slots());
    // The input call succeeded and the processor was notified once, yet the filter must not
    // forward the end of stream itself.
    EXPECT_EQ(0, m_pChain->Sink()->Count(CRecordingSink::EventEndOfStream));
    EXPECT_EQ(0, m_pChain->Sink()->Count(CRecordingSink::EventSample));

    m_pProcessor->SetEndOfStreamHook(
        [](IMediaSample*, CTransformOutputPin* pPin) {
            // Remaining output goes out before the end of stream, as a processor draining its tail
            // would do.
            return DeliverOne(pPin, 40).second == S_OK &&
                   CAsyncOutput::DeliverEndOfStream(pPin) == S_OK;
        });
    EXPECT_EQ(S_OK, m_pChain->FilterInput()->EndOfStream());
    EXPECT_EQ(1, m_pChain->Sink()->Count(CRecordingSink::EventSample));
    EXPECT_EQ(1, m_pChain->Sink()->Count(CRecordingSink::EventEndOfStream));

    // The hook is removed so that the preset zero answer decides the result.
    m_pProcessor->SetEndOfStreamHook(nullptr);
    m_pProcessor->SetAnswer(SlotNotifyEndOfStream, FALSE);
    EXPECT_EQ(E_FAIL, m_pChain->FilterInput()->EndOfStream());
    EXPECT_TRUE(m_pChain->Graph().Events().empty());
    Stop();
}

// Expected refusals for one state of the pin. Buffer requests have their own field because they
// fail differently: when stopped, VFW_E_NOT_COMMITTED against VFW_E_WRONG_STATE, and when
// flushing, VFW_E_WRONG_STATE against S_FALSE.
struct GateCase
{
    const char* m_pLabel;
    HRESULT m_hrBuffer;  // GetDeliveryBuffer
    HRESULT m_hrOthers;  // Deliver, DeliverEndOfStream, flush and segment calls
};

// Every output operation, through the exports and through the pin's own methods.
void ExpectGate(CTransformOutputPin* pPin, IMediaSample* pSample, const GateCase& c)
{
    SCOPED_TRACE(c.m_pLabel);
    // Starting from a poison value shows that a refused request really writes null. It is poisoned
    // again before the second call, since the first has already cleared it.
    IMediaSample* pOut = static_cast<IMediaSample*>(kPoisonPtr);
    EXPECT_EQ(c.m_hrBuffer, CAsyncOutput::GetDeliveryBuffer(pPin, &pOut, nullptr, nullptr, 0));
    EXPECT_EQ(nullptr, pOut);
    pOut = static_cast<IMediaSample*>(kPoisonPtr);
    EXPECT_EQ(c.m_hrBuffer, pPin->GetDeliveryBuffer(&pOut, nullptr, nullptr, 0));
    EXPECT_EQ(nullptr, pOut);
    EXPECT_EQ(c.m_hrOthers, CAsyncOutput::Deliver(pPin, pSample));
    EXPECT_EQ(c.m_hrOthers, pPin->Deliver(pSample));
    EXPECT_EQ(c.m_hrOthers, CAsyncOutput::DeliverEndOfStream(pPin));
    EXPECT_EQ(c.m_hrOthers, pPin->DeliverEndOfStream());
    EXPECT_EQ(c.m_hrOthers, CAsyncOutput::DeliverBeginFlush(pPin));
    EXPECT_EQ(c.m_hrOthers, CAsyncOutput::DeliverEndFlush(pPin));
    EXPECT_EQ(c.m_hrOthers, CAsyncOutput::DeliverNewSegment(pPin, 0, 10000000, 1.0));
}

TEST_F(AsyncFilterTest, DeliveriesOutsideStreamingReturnAnErrorAndReachNothingDownstream)
{
    CSamplePool pool(64);
    IMediaSample* pSample = pool.Sample(64);
    ASSERT_NE(nullptr, pSample);
    const GateCase stopped = {"stopped", VFW_E_NOT_COMMITTED, VFW_E_WRONG_STATE};
    const GateCase flushing = {"flushing", VFW_E_WRONG_STATE, S_FALSE};
    CTransformOutputPin* pPin = Pin();

    ExpectGate(pPin, pSample, stopped);
    Pause();
    // The same operations succeed while streaming, which shows that the refusals come from the
    // state and not from the pin or sample.
    EXPECT_EQ(std::make_pair(S_OK, S_OK), DeliverOne(pPin, 64));
    EXPECT_EQ(S_OK, CAsyncOutput::DeliverNewSegment(pPin, 0, 10000000, 1.0));

    ASSERT_EQ(S_OK, m_pChain->FilterInput()->BeginFlush());
    ExpectGate(pPin, pSample, flushing);
    ASSERT_EQ(S_OK, m_pChain->FilterInput()->EndFlush());
    EXPECT_EQ(std::make_pair(S_OK, S_OK), DeliverOne(pPin, 64));
    Stop();
    // After StopProcessing too.
    EXPECT_EQ(SlotStopProcessing, m_pProcessor->Slots().back());
    ExpectGate(pPin, pSample, stopped);

    // A flush on a stopped filter restarts the processor but does not open the pin.
    ASSERT_EQ(S_OK, m_pChain->FilterInput()->BeginFlush());
    ASSERT_EQ(S_OK, m_pChain->FilterInput()->EndFlush());
    ExpectGate(pPin, pSample, stopped);

    // The totals count only what was let through: one sample after Pause and one after EndFlush,
    // one new segment, and the two flushes begun at the input pin. The calls made in ExpectGate
    // add nothing.
    EXPECT_EQ(2, m_pChain->Sink()->Count(CRecordingSink::EventSample));
    EXPECT_EQ(0, m_pChain->Sink()->Count(CRecordingSink::EventEndOfStream));
    EXPECT_EQ(1, m_pChain->Sink()->Count(CRecordingSink::EventNewSegment));
    EXPECT_EQ(2, m_pChain->Sink()->Count(CRecordingSink::EventBeginFlush));
    pSample->Release();
}

// The processor's own thread: delivers as fast as it can until told to end.
struct CDeliveringThread
{
    CTransformOutputPin* m_pPin = nullptr;
    // The test thread sets this flag and reads the counters while the loop runs, hence the
    // atomics.
    std::atomic<bool> m_bQuit{false};
    std::atomic<LONG> m_cDelivered{0};
    std::atomic<LONG> m_cRefused{0};
    HANDLE m_hThread = nullptr;

    static unsigned __stdcall Run(void* pv)
    {
        CDeliveringThread* p = static_cast<CDeliveringThread*>(pv);
        while (!p->m_bQuit)
        {
            const std::pair<HRESULT, HRESULT> hr = DeliverOne(p->m_pPin, 8);
            // Both steps must return exactly S_OK; a delivery answered with S_FALSE during a flush
            // counts as refused.
            if (hr.first == S_OK && hr.second == S_OK)
                ++p->m_cDelivered;
            else
                ++p->m_cRefused;
            // Without a buffer the call had nothing to wait for, so the thread yields instead of
            // spinning through its time slice.
            if (hr.first != S_OK) Sleep(0);
        }
        return 0;
    }
    void Start(CTransformOutputPin* pPin)
    {
        m_pPin = pPin;
        m_hThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, Run, this, 0, nullptr));
    }
    // True when the thread ended within the watchdog's time.
    bool End(DWORD dwMs)
    {
        // The flag is read once per pass, so the thread ends after the delivery it is in.
        m_bQuit = true;
        const bool bEnded = WaitForSingleObject(m_hThread, dwMs) == WAIT_OBJECT_0;
        if (bEnded) CloseHandle(m_hThread);
        return bEnded;
    }
};

TEST_F(AsyncFilterTest, AThreadDeliveringThroughFlushesAndAStopNeverReachesAStoppedSink)
{
    Pause();
    CDeliveringThread thread;
    thread.Start(Pin());
    ASSERT_NE(nullptr, thread.m_hThread);
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_EQ(S_OK, m_pChain->FilterInput()->BeginFlush());
        ASSERT_EQ(S_OK, m_pChain->FilterInput()->EndFlush());
    }
    // The unsigned difference of tick counts stays right when the counter wraps. Both wait loops
    // measure from this start, with limits of 5 and 10 seconds.
    const DWORD dwStart = GetTickCount();
    while (thread.m_cDelivered < 10 && GetTickCount() - dwStart < 5000) Sleep(1);
    // Deliveries must have got through first, or the silence after Stop would prove nothing.
    EXPECT_GE(thread.m_cDelivered, 10);
    // The filter stops first here (the sink stays paused and would take anything): once
    // Stop has returned and a delivery that had passed the pin just before it has ended,
    // nothing more reaches the sink.
    ASSERT_EQ(S_OK, m_pFilter->Stop());
    Sleep(50);
    const LONG cSamples = m_pChain->Sink()->Count(CRecordingSink::EventSample);
    const LONG cRefused = thread.m_cRefused;
    while (thread.m_cRefused < cRefused + 100 && GetTickCount() - dwStart < 10000) Sleep(1);
    // A hundred further refusals show that the thread kept trying after the count was taken; an
    // idle thread would also leave the sink's count unchanged.
    EXPECT_GE(thread.m_cRefused, cRefused + 100);
    EXPECT_EQ(cSamples, m_pChain->Sink()->Count(CRecordingSink::EventSample));
    ASSERT_TRUE(thread.End(5000)) << "the delivering thread hung";
    // The filter is already stopped, so only the sink remains, and it stops after the delivering
    // thread has ended.
    ASSERT_EQ(S_OK, m_pChain->Sink()->Stop());
}
}  // namespace
