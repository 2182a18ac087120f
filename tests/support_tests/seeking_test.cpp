// The push source on its own: creation checks and the output pin's IMediaSeeking while
// stopped.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include "PushSource.h"
#include "PushSourcePin.h"
#include "SupportTestHelpers.h"

namespace
{

// Checks a push source that is never connected or run: which settings its creation refuses, and
// how its output pin answers IMediaSeeking. Tables supply many of the cases, and a row's label
// becomes the test's name. The seeking fixture builds a fresh source for each test, so a position
// set by one never reaches the next. Rounding matters throughout, since times are in
// 100-nanosecond units while positions settle on whole frames.
struct ConfigCase
{
    const char* m_pLabel;
    void (*m_pfnChange)(CPushSource::Config* pConfig);
};

// Each row spoils one field of an otherwise default config, so a refusal can be traced to that
// field. A length of -1 is refused, while zero is a legal, empty stream. The value 7 is cast in to
// stand outside the named formats.
const ConfigCase kBadConfigs[] = {
    {"NoChannels", [](CPushSource::Config* p) { p->m_nChannels = 0; }},
    {"NoRate", [](CPushSource::Config* p) { p->m_nSamplesPerSec = 0; }},
    {"NoBufferFrames", [](CPushSource::Config* p) { p->m_cFramesPerBuffer = 0; }},
    {"NoBuffers", [](CPushSource::Config* p) { p->m_cBuffers = 0; }},
    {"NegativeLength", [](CPushSource::Config* p) { p->m_llTotalFrames = -1; }},
    {"UnknownFormat",
     [](CPushSource::Config* p) { p->m_eFormat = static_cast<CPushSource::SampleFormat>(7); }},
};

class PushSourceConfigs : public ::testing::TestWithParam<ConfigCase>
{
};

// The output pointer starts out non-null to show that Create clears it on failure. The object
// count must be unchanged too, so anything built before the refusal has to be gone again.
TEST_P(PushSourceConfigs, CreateRefusesTheConfigAndLeavesNoObject)
{
    const LONG lObjects = CBaseObject::ObjectsActive();
    CPushSource::Config config;
    GetParam().m_pfnChange(&config);
    CPushSource* pSource = reinterpret_cast<CPushSource*>(static_cast<uintptr_t>(0xdeadbeef));
    EXPECT_EQ(E_INVALIDARG, CPushSource::Create(config, &pSource));
    EXPECT_EQ(nullptr, pSource);
    EXPECT_EQ(lObjects, CBaseObject::ObjectsActive());
}

INSTANTIATE_TEST_SUITE_P(Configs, PushSourceConfigs, ::testing::ValuesIn(kBadConfigs),
                         [](const ::testing::TestParamInfo<ConfigCase>& p)
                         { return p.param.m_pLabel; });

// A stopped, unconnected source of 1000 frames at 48 kHz: 208333 units long.
class PushSourceSeeking : public ::testing::Test
{
protected:
    // The duration follows from 1000 * 10000000 / 48000 = 208333.3, cut to 208333.
    void SetUp() override
    {
        m_lObjects = CBaseObject::ObjectsActive();
        CPushSource::Config config;
        config.m_nSamplesPerSec = 48000;
        config.m_llTotalFrames = 1000;
        ASSERT_EQ(S_OK, CPushSource::Create(config, &m_pSource));
        ASSERT_EQ(S_OK, m_pSource->OutputPin()->QueryInterface(
                            IID_IMediaSeeking, reinterpret_cast<void**>(&m_pSeeking)));
    }

    // The seeking interface belongs to the pin, and holding it keeps the filter alive, so it is
    // released before the source's Release is expected to return zero.
    void TearDown() override
    {
        if (m_pSeeking) m_pSeeking->Release();
        if (m_pSource)
        {
            EXPECT_EQ(0u, m_pSource->Release());
        }
        EXPECT_EQ(m_lObjects, CBaseObject::ObjectsActive());
    }

    CPushSource* m_pSource = nullptr;
    IMediaSeeking* m_pSeeking = nullptr;
    LONG m_lObjects = 0;
};

// Asking about an unsupported time format gets S_FALSE, while trying to set one is an error. The
// rate may be set to the 1.0 it already has, but 2.0 is refused.
TEST_F(PushSourceSeeking, AnswersMediaTimeOnlyWithItsDurationAndCapabilities)
{
    DWORD dwCaps = 0xdeadbeef;
    EXPECT_EQ(S_OK, m_pSeeking->GetCapabilities(&dwCaps));
    EXPECT_EQ(CPushSourcePin::kCapabilities, dwCaps);
    EXPECT_EQ(S_OK, m_pSeeking->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME));
    EXPECT_EQ(S_FALSE, m_pSeeking->IsFormatSupported(&TIME_FORMAT_FRAME));
    EXPECT_EQ(S_OK, m_pSeeking->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME));
    EXPECT_EQ(S_OK, m_pSeeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME));
    EXPECT_EQ(E_INVALIDARG, m_pSeeking->SetTimeFormat(&TIME_FORMAT_SAMPLE));
    GUID format = GUID_NULL;
    EXPECT_EQ(S_OK, m_pSeeking->GetTimeFormat(&format));
    EXPECT_EQ(TIME_FORMAT_MEDIA_TIME, format);

    LONGLONG llValue = 0xdeadbeef;
    EXPECT_EQ(S_OK, m_pSeeking->GetDuration(&llValue));
    EXPECT_EQ(208333, llValue);
    EXPECT_EQ(S_OK, m_pSeeking->GetStopPosition(&llValue));
    EXPECT_EQ(208333, llValue);
    EXPECT_EQ(S_OK, m_pSeeking->GetCurrentPosition(&llValue));
    EXPECT_EQ(0, llValue);
    double dRate = 0.0;
    EXPECT_EQ(S_OK, m_pSeeking->GetRate(&dRate));
    EXPECT_EQ(1.0, dRate);
    EXPECT_EQ(S_OK, m_pSeeking->SetRate(1.0));
    EXPECT_EQ(E_INVALIDARG, m_pSeeking->SetRate(2.0));

    EXPECT_EQ(E_POINTER, m_pSeeking->GetCapabilities(nullptr));
    EXPECT_EQ(E_POINTER, m_pSeeking->GetDuration(nullptr));
    EXPECT_EQ(E_POINTER, m_pSeeking->GetCurrentPosition(nullptr));
}

// CheckCapabilities uses one DWORD for question and answer: it arrives with the wanted bits and
// leaves with the supported ones. The result tells whether all (S_OK), some (S_FALSE) or none
// (E_FAIL) of them were supported.
struct CapabilityCase
{
    const char* m_pLabel;
    DWORD m_dwAsked;
    HRESULT m_hr;
    DWORD m_dwAnswered;
};

const CapabilityCase kCapabilities[] = {
    {"AllSupported", AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetDuration, S_OK,
     AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetDuration},
    {"SomeSupported", AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanPlayBackwards, S_FALSE,
     AM_SEEKING_CanSeekAbsolute},
    {"NoneSupported", AM_SEEKING_CanPlayBackwards | AM_SEEKING_CanDoSegments, E_FAIL, 0},
};

// Takes its parameter through WithParamInterface, because PushSourceSeeking already derives from
// testing::Test and TestWithParam would bring in a second one.
class PushSourceCapabilities : public PushSourceSeeking,
                               public ::testing::WithParamInterface<CapabilityCase>
{
};

TEST_P(PushSourceCapabilities, CheckCapabilitiesKeepsOnlyWhatTheSourceCanDo)
{
    DWORD dwCaps = GetParam().m_dwAsked;
    EXPECT_EQ(GetParam().m_hr, m_pSeeking->CheckCapabilities(&dwCaps));
    EXPECT_EQ(GetParam().m_dwAnswered, dwCaps);
}

INSTANTIATE_TEST_SUITE_P(Capabilities, PushSourceCapabilities, ::testing::ValuesIn(kCapabilities),
                         [](const ::testing::TestParamInfo<CapabilityCase>& p)
                         { return p.param.m_pLabel; });

// One SetPositions call on a fresh source, which stands at 0 with its stop at 208333. Positions go
// in as asked and are expected back as applied.
struct PositionCase
{
    const char* m_pLabel;
    LONGLONG m_llCurrent;
    DWORD m_dwCurrentFlags;
    LONGLONG m_llStop;
    DWORD m_dwStopFlags;
    LONGLONG m_llCurrentAfter;  // as returned with AM_SEEKING_ReturnTime
    LONGLONG m_llStopAfter;
};

// ReturnTime makes SetPositions write the resulting position back through the pointer, even beside
// NoPositioning, which itself changes nothing.
const DWORD kAbs = AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime;
const DWORD kRel = AM_SEEKING_RelativePositioning | AM_SEEKING_ReturnTime;
const DWORD kInc = AM_SEEKING_IncrementalPositioning | AM_SEEKING_ReturnTime;
const DWORD kNone = AM_SEEKING_NoPositioning | AM_SEEKING_ReturnTime;

// A position is rounded up to a whole frame, and that frame's time is cut to a whole unit.
// Position 1 lies inside frame 0, so it becomes frame 1, at 208.3, reported as 208. Rounding up
// also lets the cut value 104166 find frame 500 again.
const PositionCase kPositions[] = {
    {"FrameAlignedPosition", 104166, kAbs, 0, kNone, 104166, 208333},  // frame 500
    {"PositionInsideAFrameRoundsUp", 1, kAbs, 0, kNone, 208, 208333},
    {"NegativePositionClampsToZero", -5000, kAbs, 0, kNone, 0, 208333},
    {"PositionPastTheEndClampsToTheDuration", 900000000, kAbs, 0, kNone, 208333, 208333},
    {"StopOnly", 0, kNone, 104166, kAbs, 0, 104166},
    {"RelativeStopFromTheEnd", 0, kNone, -104167, kRel, 0, 104166},
    {"IncrementalStopFromTheNewPosition", 41666, kAbs, 20833, kInc, 41666, 62500},
};

class PushSourcePositions : public PushSourceSeeking,
                            public ::testing::WithParamInterface<PositionCase>
{
};

// A relative stop counts from the old stop: 208333 - 104167 = 104166. An incremental stop counts
// from the new current position: 41666 + 20833 = 62499, which rounds up to frame 300, or 62500.
TEST_P(PushSourcePositions, SetPositionsRoundsToFramesAndReportsTheNewPositions)
{
    const PositionCase& c = GetParam();
    LONGLONG llCurrent = c.m_llCurrent;
    LONGLONG llStop = c.m_llStop;
    ASSERT_EQ(S_OK,
              m_pSeeking->SetPositions(&llCurrent, c.m_dwCurrentFlags, &llStop, c.m_dwStopFlags));
    EXPECT_EQ(c.m_llCurrentAfter, llCurrent);
    EXPECT_EQ(c.m_llStopAfter, llStop);
    LONGLONG llNow = 0xdeadbeef;
    LONGLONG llEnd = 0xdeadbeef;
    // The stored positions must match the returned ones, and the presets show that GetPositions
    // wrote both.
    EXPECT_EQ(S_OK, m_pSeeking->GetPositions(&llNow, &llEnd));
    EXPECT_EQ(c.m_llCurrentAfter, llNow);
    EXPECT_EQ(c.m_llStopAfter, llEnd);
}

INSTANTIATE_TEST_SUITE_P(Positions, PushSourcePositions, ::testing::ValuesIn(kPositions),
                         [](const ::testing::TestParamInfo<PositionCase>& p)
                         { return p.param.m_pLabel; });

// A null pointer is allowed only where its flag is NoPositioning. An incremental position is
// measured from the current one, so it makes sense for the stop alone and is refused for the
// current position.
TEST_F(PushSourceSeeking, SetPositionsRefusesMissingPointersAndIncrementalCurrentPositions)
{
    LONGLONG llPosition = 0;
    EXPECT_EQ(E_POINTER, m_pSeeking->SetPositions(nullptr, AM_SEEKING_AbsolutePositioning, nullptr,
                                                  AM_SEEKING_NoPositioning));
    EXPECT_EQ(E_POINTER, m_pSeeking->SetPositions(nullptr, AM_SEEKING_NoPositioning, nullptr,
                                                  AM_SEEKING_AbsolutePositioning));
    EXPECT_EQ(E_INVALIDARG, m_pSeeking->SetPositions(&llPosition, AM_SEEKING_IncrementalPositioning,
                                                     nullptr, AM_SEEKING_NoPositioning));
    EXPECT_EQ(S_OK, m_pSeeking->SetPositions(nullptr, AM_SEEKING_NoPositioning, nullptr,
                                             AM_SEEKING_NoPositioning));
}

}  // namespace
