// The load meter of every filter kind, as a caller reads it: the switch, the reset, and
// the load after processing calls whose length the test itself measures. Each kind
// counts the frames of its input: the converting kinds' output runs at another rate and
// holds another number of frames, so a meter counting the output misses the bounds.
#include <gtest/gtest.h>

#include "FilterTestSupport.h"

namespace
{
const DWORD kInputRate = 22050;  // the catalogue's first output format runs at 11025 Hz
const LONG kInputFrames = 2205;  // a tenth of a second per sample
const LONG kInputBytes = kInputFrames * 4;
const double kAudioSeconds = static_cast<double>(kInputFrames) / kInputRate;

LONGLONG Now()
{
    LARGE_INTEGER li;
    QueryPerformanceCounter(&li);
    return li.QuadPart;
}

// The counter's frequency, or 0 where there is none.
LONGLONG Frequency()
{
    LARGE_INTEGER li;
    li.QuadPart = 0;
    return QueryPerformanceFrequency(&li) ? li.QuadPart : 0;
}

class LoadMeterTest : public WrapperTest
{
protected:
    void SetUp() override
    {
        WrapperTest::SetUp();
        if (HasFatalFailure()) return;
        m_llFrequency = Frequency();
        ASSERT_LT(0, m_llFrequency);
        // Ten milliseconds a call: a load near 0.1, far from half or twice that.
        m_llSpinTicks = m_llFrequency / 100;
        ASSERT_EQ(S_OK, m_pFilter->QueryInterface(IID_IPerformanceMonitor,
                                                  reinterpret_cast<void**>(&m_pMonitor)));
        // The converting kinds write three times the input's frames at another rate.
        m_pProcessor->SetOutputBufferFrames(3 * kInputFrames);
        m_pProcessor->SetFramesWritten(CProcessorDouble::kWriteCapacity);
        m_pProcessor->SetCallHook(ProcessingSlot(), [this] { SpinInsideTheCall(); });

        CPushSource::Config source;
        source.m_nSamplesPerSec = kInputRate;
        source.m_cFramesPerBuffer = kInputFrames;
        source.m_llTotalFrames = 0;
        m_pChain = new CDirectChain(m_pFilter, source, CRecordingSink::Config());
        ASSERT_EQ(S_OK, m_pChain->Connect());
        ASSERT_EQ(S_OK, m_pChain->FilterInput()->QueryInterface(
                            IID_IMemInputPin, reinterpret_cast<void**>(&m_pMemInput)));
        m_pChain->Sink()->Pause();
        ASSERT_EQ(S_OK, m_pFilter->Pause());
        m_pPool = new CSamplePool(kInputBytes);
        ASSERT_NE(nullptr, m_pPool->Allocator());
    }
    void TearDown() override
    {
        if (m_pChain)
        {
            m_pChain->Sink()->Stop();
            EXPECT_EQ(S_OK, m_pFilter->Stop());
        }
        if (m_pProcessor) m_pProcessor->SetCallHook(ProcessingSlot(), nullptr);
        if (m_pMemInput) m_pMemInput->Release();
        if (m_pMonitor) m_pMonitor->Release();
        delete m_pPool;
        delete m_pChain;
        WrapperTest::TearDown();
    }

    // The slot that hands the kind's audio to the plug-in.
    int ProcessingSlot() const
    {
        switch (GetParam().m_eProcessor)
        {
            case KindBufToBuf:
                return SlotProcessBuffers;
            case KindAsync:
                return SlotProcessSample;
            default:
                return SlotProcessInPlace;
        }
    }

    // [streaming call, on the test's thread] Keeps the processing call busy for
    // m_llSpinTicks and adds what it spent, read inside the call, to m_llInsideTicks.
    void SpinInsideTheCall()
    {
        const LONGLONG llStart = Now();
        LONGLONG llNow = llStart;
        while (llNow - llStart < m_llSpinTicks) llNow = Now();
        m_llInsideTicks += llNow - llStart;
        if (m_bEnableInsideTheCall) m_pMonitor->Enable(TRUE);
    }

    // One input sample through the filter's input pin; the time the whole Receive took,
    // read around it, goes to m_llAroundTicks.
    HRESULT ReceiveOne()
    {
        IMediaSample* pSample = m_pPool->Sample(kInputBytes);
        if (!pSample) return E_OUTOFMEMORY;
        const LONGLONG llStart = Now();
        const HRESULT hr = m_pMemInput->Receive(pSample);
        m_llAroundTicks += Now() - llStart;
        pSample->Release();
        return hr;
    }

    // Forgets the times measured so far, as the meter's Reset forgets its totals.
    void RestartMeasuring()
    {
        m_llInsideTicks = 0;
        m_llAroundTicks = 0;
    }

    // A correct meter spent at least the time measured inside the processing calls and
    // at most the time around them, over cSamples tenths of a second of input.
    void ExpectLoadOfTheMeasuredCalls(int cSamples)
    {
        const double dAudio = cSamples * kAudioSeconds;
        const double dLow = static_cast<double>(m_llInsideTicks) / m_llFrequency / dAudio;
        const double dHigh = static_cast<double>(m_llAroundTicks) / m_llFrequency / dAudio;
        const double dLoad = m_pMonitor->GetLoad();
        EXPECT_LE(dLow * (1 - 1e-5), dLoad) << "inside " << m_llInsideTicks;
        EXPECT_GE(dHigh * (1 + 1e-5), dLoad) << "around " << m_llAroundTicks;
    }

    CDirectChain* m_pChain = nullptr;
    IMemInputPin* m_pMemInput = nullptr;
    IPerformanceMonitor* m_pMonitor = nullptr;
    CSamplePool* m_pPool = nullptr;  // made once COM is up
    LONGLONG m_llFrequency = 0;
    LONGLONG m_llSpinTicks = 0;
    LONGLONG m_llInsideTicks = 0;
    LONGLONG m_llAroundTicks = 0;
    bool m_bEnableInsideTheCall = false;
};

TEST_P(LoadMeterTest, TheLoadIsTheTimeSpentInProcessingOverTheInputsAudioTime)
{
    EXPECT_NE(FALSE, m_pMonitor->Enable(TRUE));
    EXPECT_EQ(0.0f, m_pMonitor->GetLoad()) << "no frames yet";

    for (int i = 0; i < 3; ++i) ASSERT_EQ(S_OK, ReceiveOne());
    ASSERT_EQ(3u, m_pProcessor->CountOf(ProcessingSlot()));
    ExpectLoadOfTheMeasuredCalls(3);
    if (GetParam().m_eProcessor == KindBufToBuf)
    {
        // The output this kind wrote is not the input's frame count.
        EXPECT_EQ(3 * kInputFrames, m_pProcessor->Calls().back().m_lCapacity);
    }
}

TEST_P(LoadMeterTest, AFailingProcessingCallCountsLikeASuccessfulOne)
{
    ASSERT_NE(FALSE, m_pMonitor->Enable(TRUE));
    ASSERT_EQ(S_OK, ReceiveOne());
    m_pProcessor->SetAnswer(ProcessingSlot(), FALSE);
    EXPECT_TRUE(FAILED(ReceiveOne()));
    ASSERT_EQ(2u, m_pProcessor->CountOf(ProcessingSlot()));
    ExpectLoadOfTheMeasuredCalls(2);
}

TEST_P(LoadMeterTest, OnlyCallsMadeWhileTheMeterIsOnAreCountedAndResetForgetsThem)
{
    ASSERT_EQ(S_OK, ReceiveOne());
    EXPECT_EQ(0.0f, m_pMonitor->GetLoad()) << "off from the start";

    // Switched on during a call: that call is not counted, the next one is.
    m_bEnableInsideTheCall = true;
    ASSERT_EQ(S_OK, ReceiveOne());
    m_bEnableInsideTheCall = false;
    EXPECT_EQ(0.0f, m_pMonitor->GetLoad()) << "switched on inside the call";
    EXPECT_NE(FALSE, m_pMonitor->Enable(TRUE)) << "already on";
    RestartMeasuring();
    ASSERT_EQ(S_OK, ReceiveOne());
    ExpectLoadOfTheMeasuredCalls(1);

    // Off keeps the totals, the load still reads them, and calls add nothing.
    const float fLoad = m_pMonitor->GetLoad();
    EXPECT_LT(0.0f, fLoad);
    EXPECT_EQ(FALSE, m_pMonitor->Enable(FALSE));
    EXPECT_EQ(FALSE, m_pMonitor->Enable(FALSE));
    ASSERT_EQ(S_OK, ReceiveOne());
    EXPECT_EQ(fLoad, m_pMonitor->GetLoad());

    // Reset empties the totals and leaves the switch as it was.
    EXPECT_NE(FALSE, m_pMonitor->Enable(TRUE));
    EXPECT_EQ(S_OK, m_pMonitor->Reset());
    EXPECT_EQ(0.0f, m_pMonitor->GetLoad());
    RestartMeasuring();
    ASSERT_EQ(S_OK, ReceiveOne());
    ExpectLoadOfTheMeasuredCalls(1);
}

INSTANTIATE_FOR_EVERY_WRAPPER(LoadMeterTest);
}  // namespace
