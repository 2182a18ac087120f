// The flush shape every wrapper kind shares, through the input pin of a filter connected
// pin to pin: the processor stops and restarts, the flush goes downstream, failures are
// reported, and no processing call falls between the stop and the restart.
#include <gtest/gtest.h>

#include <evcode.h>

#include "FilterTestSupport.h"
#include "RecordingSinkPin.h"

namespace
{
const LONG_PTR kEFail = static_cast<LONG_PTR>(E_FAIL);

class FlushShapeTest : public WrapperTest
{
protected:
    void ConfigureFactory(CInPlaceFactoryDouble& factory) override
    {
        factory.m_ProcessorOptions.m_bOffersTimed = true;
    }
    void SetUp() override
    {
        WrapperTest::SetUp();
        if (HasFatalFailure()) return;
        CPushSource::Config source;
        source.m_llTotalFrames = 0;
        m_pChain = new CDirectChain(m_pFilter, source, CRecordingSink::Config());
        ASSERT_EQ(S_OK, m_pChain->Connect());
        m_pProcessor->ClearCalls();
        m_pChain->Sink()->ClearRecords();
    }
    void TearDown() override
    {
        delete m_pChain;
        WrapperTest::TearDown();
    }
    // What each kind calls to start its processor.
    std::vector<int> StartSlots() const
    {
        switch (GetParam().m_eProcessor)
        {
            case KindInPlace:
                return {SlotQueryInterface, SlotStartProcessing};
            case KindAsync:
                return {SlotSetOutputPin, SlotStartProcessing};
            default:
                return {SlotStartProcessing};
        }
    }
    std::vector<int> StopThenStart() const
    {
        std::vector<int> slots{SlotStopProcessing};
        for (int nSlot : StartSlots()) slots.push_back(nSlot);
        return slots;
    }
    std::vector<LONG_PTR> ChainAborts()
    {
        std::vector<LONG_PTR> params;
        for (const CFakeGraph::Event& e : m_pChain->Graph().Events())
        {
            if (e.m_lCode == EC_ERRORABORT) params.push_back(e.m_lParam1);
        }
        return params;
    }
    // Processing calls of any kind.
    size_t ProcessingCalls()
    {
        return m_pProcessor->CountOf(SlotProcessInPlace) +
               m_pProcessor->CountOf(SlotProcessInPlaceAt) +
               m_pProcessor->CountOf(SlotProcessBuffers) + m_pProcessor->CountOf(SlotProcessSample);
    }

    CDirectChain* m_pChain = nullptr;
};

TEST_P(FlushShapeTest, AFlushStopsAndRestartsTheProcessorAndPassesDownstream)
{
    EXPECT_EQ(S_OK, m_pChain->FilterInput()->BeginFlush());
    EXPECT_EQ((std::vector<int>{SlotStopProcessing}), m_pProcessor->Slots());
    EXPECT_EQ(1, m_pChain->Sink()->Count(CRecordingSink::EventBeginFlush));
    EXPECT_EQ(S_OK, m_pChain->FilterInput()->EndFlush());
    EXPECT_EQ(StopThenStart(), m_pProcessor->Slots());
    EXPECT_EQ(1, m_pChain->Sink()->Count(CRecordingSink::EventEndFlush));
    EXPECT_TRUE(ChainAborts().empty());

    // Stopped but started by the flush: the next pause starts it again without a stop.
    m_pProcessor->ClearCalls();
    m_pChain->Sink()->Pause();
    ASSERT_EQ(S_OK, m_pFilter->Pause());
    EXPECT_EQ(StartSlots(), m_pProcessor->Slots());
    m_pChain->Sink()->Stop();
    ASSERT_EQ(S_OK, m_pFilter->Stop());
    EXPECT_EQ(SlotStopProcessing, m_pProcessor->Slots().back());
}

TEST_P(FlushShapeTest, EveryStartHandsTheSamePinOverFirstWhenTheKindTakesOne)
{
    m_pChain->Sink()->Pause();
    ASSERT_EQ(S_OK, m_pFilter->Pause());
    EXPECT_EQ(S_OK, m_pChain->FilterInput()->BeginFlush());
    EXPECT_EQ(S_OK, m_pChain->FilterInput()->EndFlush());
    EXPECT_EQ(S_OK, m_pChain->FilterInput()->BeginFlush());
    EXPECT_EQ(S_OK, m_pChain->FilterInput()->EndFlush());
    m_pChain->Sink()->Stop();
    ASSERT_EQ(S_OK, m_pFilter->Stop());

    std::vector<int> expected = StartSlots();
    for (int i = 0; i < 2; ++i)
    {
        const std::vector<int> again = StopThenStart();
        expected.insert(expected.end(), again.begin(), again.end());
    }
    expected.push_back(SlotStopProcessing);
    EXPECT_EQ(expected, m_pProcessor->Slots());
    if (GetParam().m_eProcessor != KindAsync) return;
    IPin* pOutput = m_pChain->FilterOutput();
    for (const ProcessorCall& call : m_pProcessor->Calls())
    {
        if (call.m_nSlot == SlotSetOutputPin)
        {
            EXPECT_EQ(static_cast<IPin*>(static_cast<CTransformOutputPin*>(call.m_pObject)),
                      pOutput);
        }
    }
}

TEST_P(FlushShapeTest, AFailingStopInBeginFlushIsReportedTwice)
{
    m_pProcessor->SetAnswer(SlotStopProcessing, FALSE);
    EXPECT_EQ(E_FAIL, m_pChain->FilterInput()->BeginFlush());
    EXPECT_EQ((std::vector<LONG_PTR>{kEFail, kEFail}), ChainAborts());
    // The flush has already gone downstream: that is what released any blocked delivery.
    EXPECT_EQ(1, m_pChain->Sink()->Count(CRecordingSink::EventBeginFlush));
    m_pProcessor->SetAnswer(SlotStopProcessing, TRUE);
    EXPECT_EQ(S_OK, m_pChain->FilterInput()->EndFlush());
}

TEST_P(FlushShapeTest, AFailingStartInEndFlushIsReportedAndEndsTheFlushHere)
{
    EXPECT_EQ(S_OK, m_pChain->FilterInput()->BeginFlush());
    m_pProcessor->SetAnswer(SlotStartProcessing, FALSE);
    EXPECT_EQ(E_FAIL, m_pChain->FilterInput()->EndFlush());
    EXPECT_EQ((std::vector<LONG_PTR>{kEFail, kEFail}), ChainAborts());
    EXPECT_EQ(0, m_pChain->Sink()->Count(CRecordingSink::EventEndFlush));
}

// Downstream refuses the flush (the output is not connected): the processor is stopped
// all the same, so the restart in EndFlush follows a stop.
TEST_P(FlushShapeTest, AFlushDownstreamRefusedStillStopsTheProcessorAndReportsThatFailure)
{
    ASSERT_EQ(S_OK, m_pChain->FilterOutput()->Disconnect());
    ASSERT_EQ(S_OK, m_pChain->Sink()->InputPin()->Disconnect());
    EXPECT_EQ(VFW_E_NOT_CONNECTED, m_pFilter->BeginFlush());
    EXPECT_EQ((std::vector<int>{SlotStopProcessing}), m_pProcessor->Slots());
    EXPECT_EQ((std::vector<LONG_PTR>{static_cast<LONG_PTR>(VFW_E_NOT_CONNECTED)}), ChainAborts());

    // Both failing: the downstream failure comes first, then the stop's own report.
    m_pProcessor->SetAnswer(SlotStopProcessing, FALSE);
    EXPECT_EQ(VFW_E_NOT_CONNECTED, m_pFilter->BeginFlush());
    EXPECT_EQ((std::vector<LONG_PTR>{static_cast<LONG_PTR>(VFW_E_NOT_CONNECTED), kEFail,
                                     static_cast<LONG_PTR>(VFW_E_NOT_CONNECTED)}),
              ChainAborts());
}

// A sample that arrives while EndFlush restarts the processor is turned away by the
// input pin, which is still flushing: nothing reaches the processor between its stop and
// its start.
TEST_P(FlushShapeTest, ASampleArrivingDuringTheRestartIsTurnedAwayWithoutProcessing)
{
    m_pChain->Sink()->Pause();
    ASSERT_EQ(S_OK, m_pFilter->Pause());
    IMemInputPin* pMemInput = nullptr;
    ASSERT_EQ(S_OK, m_pChain->FilterInput()->QueryInterface(IID_IMemInputPin,
                                                            reinterpret_cast<void**>(&pMemInput)));
    CSamplePool pool(1764);
    IMediaSample* pSample = pool.Sample(1764);
    ASSERT_NE(nullptr, pSample);
    HRESULT hrDuringRestart = kPoisonHr;
    size_t cProcessedDuringRestart = 0;
    m_pProcessor->SetCallHook(SlotStartProcessing,
                              [&]()
                              {
                                  hrDuringRestart = pMemInput->Receive(pSample);
                                  cProcessedDuringRestart = ProcessingCalls();
                              });

    EXPECT_EQ(S_OK, m_pChain->FilterInput()->BeginFlush());
    EXPECT_EQ(S_OK, m_pChain->FilterInput()->EndFlush());
    EXPECT_EQ(S_FALSE, hrDuringRestart);
    EXPECT_EQ(0u, cProcessedDuringRestart);
    // The end of the flush went downstream before the pin took samples again.
    EXPECT_EQ(1, m_pChain->Sink()->Count(CRecordingSink::EventEndFlush));

    m_pProcessor->SetCallHook(SlotStartProcessing, nullptr);
    pSample->Release();
    pMemInput->Release();
    m_pChain->Sink()->Stop();
    ASSERT_EQ(S_OK, m_pFilter->Stop());
}

INSTANTIATE_FOR_EVERY_WRAPPER(FlushShapeTest);
}  // namespace
