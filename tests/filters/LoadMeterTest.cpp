// The load meter: its arithmetic, the switch and reset rules, and how processing calls
// are timed and counted.
#include <gtest/gtest.h>

#include "FilterTestSupport.h"

namespace
{
// Checks a filter's load meter through its IPerformanceMonitor interface. The load is processing
// time over audio time, worked out from four values that SetMeter can plant directly: clock
// frequency, ticks, frames and sample rate. The remaining tests turn the meter on and off and run
// samples through Transform to see when the totals grow. The monitor pointer holds a reference on
// the filter, so it has to be released before the filter's own count can reach 0.
class LoadMeterTest : public FilterTest
{
protected:
    void SetUp() override
    {
        FilterTest::SetUp();
        HRESULT hr;
        m_pFilter = NewFilter(&m_Factory, &hr);
        ASSERT_NE(nullptr, m_pFilter);
        m_pProcessor = m_Factory.Last();
        ASSERT_EQ(S_OK, m_pFilter->QueryInterface(IID_IPerformanceMonitor,
                                                  reinterpret_cast<void**>(&m_pMonitor)));
    }
    void TearDown() override
    {
        if (m_pMonitor) m_pMonitor->Release();
        if (m_pFilter)
        {
            EXPECT_EQ(0u, m_pFilter->Release());
        }
        EXPECT_EQ(0u, m_Factory.ReleaseObjects());
        FilterTest::TearDown();
    }

    CInPlaceFactoryDouble m_Factory{kClsidTestFilter, L"Metered filter"};
    CInPlaceFilterProbe* m_pFilter = nullptr;
    CProcessorDouble* m_pProcessor = nullptr;
    IPerformanceMonitor* m_pMonitor = nullptr;
};

// One set of meter values, in the order SetMeter takes them, and the load they must give.
struct LoadCase
{
    const char* m_pLabel;
    LONGLONG m_llFrequency;
    LONGLONG m_llTicks;
    LONGLONG m_llFrames;
    LONG m_nSamplesPerSec;
    float m_fExpected;
};

// Load is (ticks / frequency) / (frames / rate). In the second row 0.1 s of work over 22050 /
// 44100 = 0.5 s of audio gives 0.2. With no frames or no rate the answer is 0 instead of a
// division by zero.
const LoadCase kLoads[] = {
    {"a quarter second per second of audio", 10000000, 2500000, 44100, 44100, 0.25f},
    {"22050 input frames divided by a recorded 44100 Hz", 10000000, 1000000, 22050, 44100, 0.2f},
    {"twice as long as the audio", 1000, 4000, 96000, 48000, 2.0f},
    {"no frames yet", 10000000, 2500000, 0, 44100, 0.0f},
    {"no format recorded", 10000000, 2500000, 44100, 0, 0.0f},
    {"rounded to float only at the end", 3, 1, 7, 11,
     static_cast<float>((1.0 / 3.0) / (7.0 / 11.0))},
};

TEST_F(LoadMeterTest, TheLoadIsProcessingTimeOverAudioTime)
{
    EXPECT_EQ(0.0f, m_pMonitor->GetLoad());
    for (const LoadCase& c : kLoads)
    {
        SCOPED_TRACE(c.m_pLabel);
        m_pFilter->SetMeter(c.m_llFrequency, c.m_llTicks, c.m_llFrames, c.m_nSamplesPerSec);
        // An exact comparison: a calculation that rounded to float at each step could miss the
        // last row by its final bit.
        EXPECT_EQ(c.m_fExpected, m_pMonitor->GetLoad());
    }
}

TEST_F(LoadMeterTest, EnableReadsTheFrequencyOnlyWhenTheSwitchChanges)
{
    // Kept as returned, since only a nonzero value is expected and not TRUE itself.
    const BOOL bOn = m_pMonitor->Enable(TRUE);
    EXPECT_NE(FALSE, bOn);
    EXPECT_LT(0, m_pFilter->Frequency());

    // A marker frequency survives a second Enable(TRUE): nothing is read again.
    m_pFilter->SetMeter(12345, 2500000, 44100, 44100);
    EXPECT_EQ(bOn, m_pMonitor->Enable(bOn));
    EXPECT_EQ(12345, m_pFilter->Frequency());

    // Off keeps the totals, and the load still reads them.
    m_pFilter->SetMeter(10000000, 2500000, 44100, 44100);
    // The first call changes the switch and the second finds it off already. Both answer FALSE.
    EXPECT_EQ(FALSE, m_pMonitor->Enable(FALSE));
    EXPECT_EQ(FALSE, m_pMonitor->Enable(FALSE));
    EXPECT_EQ(0.25f, m_pMonitor->GetLoad());

    // Reset clears both totals and nothing else.
    EXPECT_NE(FALSE, m_pMonitor->Enable(TRUE));
    const LONGLONG llFrequency = m_pFilter->Frequency();
    // Uses the frequency just read, so the check after Reset can tell that it was left alone.
    m_pFilter->SetMeter(llFrequency, 2500000, 44100, 44100);
    EXPECT_EQ(S_OK, m_pMonitor->Reset());
    EXPECT_EQ(0, m_pFilter->Ticks());
    EXPECT_EQ(0, m_pFilter->Frames());
    EXPECT_EQ(llFrequency, m_pFilter->Frequency());
    EXPECT_EQ(0.0f, m_pMonitor->GetLoad());
    // Still on: Reset did not touch the switch.
    EXPECT_EQ(bOn, m_pMonitor->Enable(TRUE));
}

TEST_F(LoadMeterTest, ProcessingCallsAreTimedAndCountedOnlyWhileTheMeterIsOn)
{
    const CMediaType mt = AudioType(PcmFormat(2, 44100, 16));
    ASSERT_EQ(S_OK, m_pFilter->SetMediaType(PINDIR_INPUT, &mt));
    CSamplePool pool(4410);
    ASSERT_NE(nullptr, pool.Allocator());

    IMediaSample* pSample = pool.Sample(4410);
    ASSERT_NE(nullptr, pSample);
    // The meter is off in a new filter, so this call leaves both totals at 0.
    EXPECT_EQ(S_OK, m_pFilter->Transform(pSample));
    EXPECT_EQ(0, m_pFilter->Ticks());
    EXPECT_EQ(0, m_pFilter->Frames());

    ASSERT_NE(FALSE, m_pMonitor->Enable(TRUE));
    EXPECT_EQ(S_OK, m_pFilter->Transform(pSample));
    EXPECT_EQ(1102, m_pFilter->Frames());
    // Zero is allowed, as a call this short may end within one tick of the clock.
    EXPECT_LE(0, m_pFilter->Ticks());

    // A failing call counts like a successful one.
    m_pProcessor->SetAnswer(SlotProcessInPlace, FALSE);
    EXPECT_EQ(E_FAIL, m_pFilter->Transform(pSample));
    // 1102 frames from the good call and 1102 from the failed one.
    EXPECT_EQ(2204, m_pFilter->Frames());

    m_pMonitor->Enable(FALSE);
    m_pProcessor->SetAnswer(SlotProcessInPlace, TRUE);
    EXPECT_EQ(S_OK, m_pFilter->Transform(pSample));
    // Unchanged by the last call, which succeeded with the meter off.
    EXPECT_EQ(2204, m_pFilter->Frames());
    pSample->Release();
}
}  // namespace
