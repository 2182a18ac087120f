// The asynchronous filter where a fault would go unseen: a plug-in that throws from
// SetOutputPin, ProcessSample or NotifyEndOfStream, the load meter, and a delivery from
// the processor's own thread that is still inside downstream's Receive when the filter
// is stopped and disconnected.
#include <gtest/gtest.h>

#include <float.h>
#include <evcode.h>
#include <process.h>

#include <memory>

#include "FilterTestSupport.h"

namespace
{
// Provokes failures inside an asynchronous filter and checks what its callers, the graph and the
// sink see of them. The fixture creates the filter, but each test connects it through Connect,
// since one needs its own sink configuration and another a fresh chain per case. Hooks on the
// processor double throw or sleep, and a callback in the sink holds a delivery in place. The
// constant bounds the waits on events and threads, so a hang ends as a failed check.
const DWORD kWaitMs = 10000;

class AsyncHazardsTest : public FilterTest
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
    }
    void TearDown() override
    {
        // The interface and the chain are let go before the filter, whose last Release is expected
        // to return 0.
        if (m_pMemInput) m_pMemInput->Release();
        m_pChain.reset();
        if (m_pFilter)
        {
            EXPECT_EQ(0u, m_pFilter->Release());
        }
        EXPECT_EQ(0u, m_Factory.ReleaseObjects());
        FilterTest::TearDown();
    }
    // May run more than once in a test, provided m_pMemInput was released and cleared first,
    // because the pointer is overwritten here.
    void Connect(const CRecordingSink::Config& sink = CRecordingSink::Config())
    {
        CPushSource::Config source;
        source.m_llTotalFrames = 0;
        m_pChain.reset(new CDirectChain(m_pFilter, source, sink));
        ASSERT_EQ(S_OK, m_pChain->Connect());
        ASSERT_EQ(S_OK, m_pChain->FilterInput()->QueryInterface(
                            IID_IMemInputPin, reinterpret_cast<void**>(&m_pMemInput)));
        m_pProcessor->ClearCalls();
    }
    CTransformOutputPin* Pin() { return static_cast<CTransformOutputPin*>(m_pFilter->GetPin(1)); }
    // The EC_ERRORABORT events the filter sent, with their first parameters.
    std::vector<LONG_PTR> ErrorAborts()
    {
        std::vector<LONG_PTR> results;
        for (const CFakeGraph::Event& e : m_pChain->Graph().Events())
            if (e.m_lCode == EC_ERRORABORT) results.push_back(e.m_lParam1);
        return results;
    }

    CInPlaceFactoryDouble m_Factory{kClsidTestFilter, L"Asynchronous filter"};
    CAsyncFilterProbe* m_pFilter = nullptr;
    CProcessorDouble* m_pProcessor = nullptr;
    std::unique_ptr<CDirectChain> m_pChain;
    IMemInputPin* m_pMemInput = nullptr;
};

TEST_F(AsyncHazardsTest, ASetOutputPinThatThrowsStillMasksAndStartsTheProcessor)
{
    Connect();
    // An int is thrown, not a std::exception, so a handler for standard exceptions alone would
    // miss it.
    m_pProcessor->SetCallHook(SlotSetOutputPin, [] { throw 7; });
    const unsigned int uSaved = _control87(0, 0);
    // Clearing these bits unmasks the floating-point exceptions. If the processor then finds them
    // masked, the filter must have done it, not the thread's default. The call above with a zero
    // mask only reads the control word.
    _control87(0, _MCW_EM);
    ASSERT_EQ(S_OK, m_pChain->Sink()->Pause());
    const HRESULT hrPause = m_pFilter->Pause();
    // The saved mask is restored before the result is checked, so the rest of the test runs with
    // the thread's usual setting.
    _control87(uSaved, _MCW_EM);
    EXPECT_EQ(S_OK, hrPause);
    const std::vector<ProcessorCall> calls = m_pProcessor->Calls();
    // The call that threw is recorded as well, so exactly two calls show that start followed it
    // without a retry.
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(SlotSetOutputPin, calls[0].m_nSlot);
    EXPECT_EQ(SlotStartProcessing, calls[1].m_nSlot);
    EXPECT_EQ(static_cast<unsigned int>(_MCW_EM), calls[1].m_uControl87 & _MCW_EM);
    // A throw from SetOutputPin is absorbed without an event, unlike one from the sample or
    // end-of-stream calls tested next.
    EXPECT_TRUE(ErrorAborts().empty());
    ASSERT_EQ(S_OK, m_pChain->Sink()->Stop());
    ASSERT_EQ(S_OK, m_pFilter->Stop());
}

// One way for the processor to fail and what must follow: the result at the input pin and the
// codes of the abort events. A throw expects one event carrying the same code that the caller
// gets, a zero answer expects none.
struct ThrowCase
{
    const char* m_pLabel;
    bool m_bEndOfStream;  // NotifyEndOfStream, else ProcessSample
    bool m_bThrows;       // else a zero answer
    HRESULT m_hrExpected;
    std::vector<LONG_PTR> m_ErrorAborts;
};

TEST_F(AsyncHazardsTest, AThrowFromTheSampleOrEndOfStreamCallRaisesErrorAbortAndAZeroDoesNot)
{
    const ThrowCase cases[] = {
        {"ProcessSample throws", false, true, RPC_E_SERVERFAULT, {RPC_E_SERVERFAULT}},
        {"ProcessSample answers zero", false, false, E_FAIL, {}},
        {"NotifyEndOfStream throws", true, true, RPC_E_SERVERFAULT, {RPC_E_SERVERFAULT}},
        {"NotifyEndOfStream answers zero", true, false, E_FAIL, {}},
    };
    CSamplePool pool(1764);
    for (const ThrowCase& c : cases)
    {
        SCOPED_TRACE(c.m_pLabel);
        // The events are read from the chain's own graph, so a new chain per case keeps one case's
        // abort out of the next.
        Connect();
        ASSERT_EQ(S_OK, m_pChain->Sink()->Pause());
        ASSERT_EQ(S_OK, m_pFilter->Pause());
        const int nSlot = c.m_bEndOfStream ? SlotNotifyEndOfStream : SlotProcessSample;
        if (c.m_bThrows)
            m_pProcessor->SetCallHook(nSlot, [] { throw 3; });
        else
            m_pProcessor->SetAnswer(nSlot, FALSE);
        IMediaSample* pSample = pool.Sample(1764);
        ASSERT_NE(nullptr, pSample);
        const HRESULT hr = c.m_bEndOfStream ? m_pChain->FilterInput()->EndOfStream()
                                            : m_pMemInput->Receive(pSample);
        EXPECT_EQ(c.m_hrExpected, hr);
        EXPECT_EQ(c.m_ErrorAborts, ErrorAborts());
        // The filter stays in its state: the next call reaches the processor as usual.
        m_pProcessor->SetCallHook(nSlot, nullptr);
        // Hook and answer are both put back, whichever of them the case used, so the repeated call
        // can succeed.
        m_pProcessor->SetAnswer(nSlot, TRUE);
        EXPECT_EQ(S_OK, c.m_bEndOfStream ? m_pChain->FilterInput()->EndOfStream()
                                         : m_pMemInput->Receive(pSample));
        pSample->Release();
        ASSERT_EQ(S_OK, m_pChain->Sink()->Stop());
        ASSERT_EQ(S_OK, m_pFilter->Stop());
        m_pMemInput->Release();
        // Cleared so that TearDown does not release it a second time if a later step stops the
        // test.
        m_pMemInput = nullptr;
        m_pChain.reset();
    }
}

TEST_F(AsyncHazardsTest, TheLoadMeterTimesProcessSampleAndCountsInputFrames)
{
    Connect();
    IPerformanceMonitor* pMeter = nullptr;
    ASSERT_EQ(S_OK, m_pFilter->QueryInterface(IID_IPerformanceMonitor,
                                              reinterpret_cast<void**>(&pMeter)));
    ASSERT_TRUE(pMeter->Enable(TRUE));
    ASSERT_EQ(S_OK, m_pChain->Sink()->Pause());
    ASSERT_EQ(S_OK, m_pFilter->Pause());
    // 4410 bytes of 44.1 kHz stereo 16-bit input (1102 frames, 25 ms) take 5 ms each.
    m_pProcessor->SetSampleHook(
        [](IMediaSample*, CTransformOutputPin*)
        {
            Sleep(5);
            return TRUE;
        });
    CSamplePool pool(4410);
    const int cSamples = 8;
    for (int i = 0; i < cSamples; ++i)
    {
        IMediaSample* pSample = pool.Sample(4410);
        ASSERT_NE(nullptr, pSample);
        EXPECT_EQ(S_OK, m_pMemInput->Receive(pSample));
        pSample->Release();
    }
    // A stereo 16-bit frame has 4 bytes, so 4410 bytes hold 1102 whole frames with 2 bytes left
    // over. Eight samples give 8816 frames.
    EXPECT_EQ(cSamples * 1102LL, m_pFilter->Frames());
    EXPECT_EQ(44100, m_pFilter->SamplesPerSec());
    // The frequency is the divisor below, so the test stops here if it is not positive.
    ASSERT_GT(m_pFilter->Frequency(), 0);
    const double dBusy = static_cast<double>(m_pFilter->Ticks()) / m_pFilter->Frequency();
    const double dAudio = static_cast<double>(m_pFilter->Frames()) / 44100;
    const float fLoad = pMeter->GetLoad();
    // Load is processing time divided by the duration of the audio processed. 8816 frames last
    // about 200 ms and eight sleeps of 5 ms take about 40 ms, so a value near 0.2 is the least to
    // expect; longer sleeps raise it.
    EXPECT_NEAR(dBusy / dAudio, fLoad, 0.01);
    // The bound sits below 0.2 to leave room for sleeps that end slightly early.
    EXPECT_GT(fLoad, 0.15f);  // at least 5 ms of every 25 ms
    // Off, nothing more is counted.
    pMeter->Enable(FALSE);
    IMediaSample* pSample = pool.Sample(4410);
    EXPECT_EQ(S_OK, m_pMemInput->Receive(pSample));
    pSample->Release();
    // The ninth sample still reached the processor and succeeded, but the total stays at 8816.
    EXPECT_EQ(cSamples * 1102LL, m_pFilter->Frames());
    pMeter->Release();
    ASSERT_EQ(S_OK, m_pChain->Sink()->Stop());
    ASSERT_EQ(S_OK, m_pFilter->Stop());
}

// One delivery from a thread of the processor's own, as a plug-in makes it.
struct LateDelivery
{
    CTransformOutputPin* m_pPin = nullptr;
    // The poison values show which call was made: when no buffer is had, m_hrDeliver keeps its
    // earlier value.
    HRESULT m_hrBuffer = kPoisonHr;
    HRESULT m_hrDeliver = kPoisonHr;
};

unsigned __stdcall DeliverFromOwnThread(void* pv)
{
    LateDelivery* p = static_cast<LateDelivery*>(pv);
    IMediaSample* pSample = nullptr;
    p->m_hrBuffer = CAsyncOutput::GetDeliveryBuffer(p->m_pPin, &pSample, nullptr, nullptr, 0);
    if (FAILED(p->m_hrBuffer)) return 0;
    // Four bytes are one stereo 16-bit frame, enough for the sink to report a sample.
    pSample->SetActualDataLength(4);
    p->m_hrDeliver = CAsyncOutput::Deliver(p->m_pPin, pSample);
    pSample->Release();
    return 0;
}

// Reads a reference count by raising it and returning what Release reports. The number is
// meaningful only while no other thread changes it, as when the delivering thread is blocked or
// has ended.
LONG References(IUnknown* pUnknown)
{
    pUnknown->AddRef();
    return static_cast<LONG>(pUnknown->Release());
}

TEST_F(AsyncHazardsTest, ADeliveryStillInsideDownstreamHoldsThePinItUsesAcrossADisconnection)
{
    // Both events are manual-reset and start unsignalled, so once set they stay set for any later
    // wait.
    HANDLE hInReceive = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE hGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, hInReceive);
    ASSERT_NE(nullptr, hGo);
    CRecordingSink::Config sink;
    sink.m_fnWhileStreaming = [=](CRecordingSink::EventKind eKind, IPin*)
    {
        // Other events pass straight through; only a sample may block, since the test pauses and
        // stops the same sink on its own thread.
        if (eKind != CRecordingSink::EventSample) return;
        SetEvent(hInReceive);
        WaitForSingleObject(hGo, kWaitMs);
    };
    Connect(sink);
    ASSERT_EQ(S_OK, m_pChain->Sink()->Pause());
    ASSERT_EQ(S_OK, m_pFilter->Pause());

    LateDelivery delivery;
    delivery.m_pPin = Pin();
    HANDLE hThread = reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, 0, DeliverFromOwnThread, &delivery, 0, nullptr));
    ASSERT_NE(nullptr, hThread);
    // Once this wait succeeds the delivery is known to be inside the sink, past the filter's own
    // checks, so what follows does not depend on timing.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hInReceive, kWaitMs));

    // Stopped and disconnected while the delivery is inside the sink's Receive.
    EXPECT_EQ(S_OK, m_pFilter->Stop());
    EXPECT_EQ(S_OK, m_pChain->FilterOutput()->Disconnect());
    // Taken before hGo is set, while the delivery still sits in the sink; the second count follows
    // only after its thread has ended.
    const LONG cDuring = References(static_cast<IBaseFilter*>(m_pChain->Sink()));
    SetEvent(hGo);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hThread, kWaitMs));
    CloseHandle(hThread);
    const LONG cAfter = References(static_cast<IBaseFilter*>(m_pChain->Sink()));
    // The delivery held the downstream pin (the sink's reference count) until it
    // returned, and let go of it then.
    EXPECT_GT(cDuring, cAfter);
    // The delivery was let in before the stop, so it still completes with success.
    EXPECT_EQ(S_OK, delivery.m_hrBuffer);
    EXPECT_EQ(S_OK, delivery.m_hrDeliver);
    // A delivery after the disconnection reaches nothing.
    DeliverFromOwnThread(&delivery);
    // This time the function ran on the test's own thread and returned at the refused buffer
    // request, so Deliver was not called.
    EXPECT_EQ(VFW_E_NOT_COMMITTED, delivery.m_hrBuffer);
    ASSERT_EQ(S_OK, m_pChain->Sink()->Stop());
    // The events are closed last because the sink's callback holds copies of both handles.
    CloseHandle(hGo);
    CloseHandle(hInReceive);
}
}  // namespace
