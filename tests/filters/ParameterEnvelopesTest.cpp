// The envelope tables alone: curve values, the runs a buffer is split into, the flush
// boundaries the interface documents, overlaps and the start flags.
#include <gtest/gtest.h>

#include <cmath>

#include "MediaParamConstants.h"
#include "ParameterEnvelopes.h"

namespace
{
// 10000 frames per second: one frame is 1000 units of 100 ns.
const LONG kRate = 10000;
// This must stay 10,000,000 / kRate, because Segment() and the Flush calls turn frames into times
// with it while Plan gets kRate itself.
const REFERENCE_TIME kFrame = 1000;

// Builds a segment from frame numbers, so that the tests can compare its edges directly with the
// frame positions and run lengths of Plan. Both edges are scaled by kFrame; the values, curve and
// flags pass through unchanged.
MP_ENVELOPE_SEGMENT Segment(LONGLONG llStartFrame, LONGLONG llEndFrame, float fStart, float fEnd,
                            MP_CURVE_TYPE eCurve = MP_CURVE_LINEAR, MP_FLAGS flags = 0)
{
    return {llStartFrame * kFrame, llEndFrame * kFrame, fStart, fEnd, eCurve, flags};
}

// Each test starts with fresh tables for two parameters: 0 takes fractional values and has the
// neutral value 0.5, 1 is rounded to whole values. The usual path is Add, then Plan through
// PlanAt, with HasSegments showing what is still stored.
class ParameterEnvelopesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, m_Envelopes.Init(2));
        m_Envelopes.Describe(0, 0.5f, false);
        m_Envelopes.Describe(1, 0.0f, true);
    }

    // Plans the run at llFrame of at most cFrames; the value set for parameter 0, or NAN
    // when none was set.
    float PlanAt(LONGLONG llFrame, LONG cFrames = 4096, LONG* pcRun = nullptr)
    {
        // The array has room for kMaxParameters changes, and the count starts at -1, so a Plan
        // that left it unwritten would skip the loop and yield NAN.
        CParameterEnvelopes::Change changes[CParameterEnvelopes::kMaxParameters];
        LONG cChanges = -1;
        const LONG cRun = m_Envelopes.Plan(llFrame, cFrames, kRate, changes, &cChanges);
        if (pcRun) *pcRun = cRun;
        for (LONG i = 0; i < cChanges; ++i)
            if (changes[i].m_nIndex == 0) return changes[i].m_fValue;
        // NAN equals no number, itself included, so an EXPECT_EQ on a value fails when none was
        // set; tests that expect no value ask std::isnan.
        return std::nanf("");
    }

    CParameterEnvelopes m_Envelopes;
};

TEST_F(ParameterEnvelopesTest, EachCurveGivesItsValueHalfwayThroughTheSegment)
{
    struct CurveCase
    {
        MP_CURVE_TYPE m_eCurve;
        float m_fHalfway;
    };
    const CurveCase cases[] = {
        {MP_CURVE_LINEAR, 0.5f}, {MP_CURVE_SQUARE, 0.25f}, {MP_CURVE_INVSQUARE, 0.70710678f},
        {MP_CURVE_SINE, 0.5f},   {MP_CURVE_JUMP, 1.0f},
    };
    // At frame 500 of 1000 the position is 0.5: squared it gives 0.25, its square root is 0.7071,
    // and a jump already stands at the end value.
    for (const CurveCase& c : cases)
    {
        m_Envelopes.FlushAll();
        const MP_ENVELOPE_SEGMENT segment = Segment(0, 1000, 0.0f, 1.0f, c.m_eCurve);
        ASSERT_EQ(S_OK, m_Envelopes.Add(0, 1, &segment));
        EXPECT_NEAR(c.m_fHalfway, PlanAt(500), 1e-5) << c.m_eCurve;
    }
    // Halfway, sine and linear both give 0.5, so only another point tells them apart. At a quarter
    // the sine curve gives (1 - cos(pi / 4)) / 2 = 0.1464, where a linear one would give 0.25.
    m_Envelopes.FlushAll();
    const MP_ENVELOPE_SEGMENT sine = Segment(0, 1000, 0.0f, 1.0f, MP_CURVE_SINE);
    ASSERT_EQ(S_OK, m_Envelopes.Add(0, 1, &sine));
    EXPECT_NEAR(0.14644661f, PlanAt(250), 1e-5);
}

TEST_F(ParameterEnvelopesTest, RunsEndAtSegmentEdgesAndEveryRampStep)
{
    // The first segment ramps, frames 1000 to 2000 are a gap, and the second is flat. The checks
    // below move forward through the stream, since a segment is dropped once planning has passed
    // its end.
    const MP_ENVELOPE_SEGMENT segments[] = {Segment(100, 1000, 0.0f, 1.0f),
                                            Segment(2000, 3000, 0.2f, 0.2f)};
    ASSERT_EQ(S_OK, m_Envelopes.Add(0, 2, segments));
    LONG cRun = 0;
    EXPECT_TRUE(std::isnan(PlanAt(0, 4096, &cRun)));  // before the first: nothing set
    EXPECT_EQ(100, cRun);
    EXPECT_EQ(0.0f, PlanAt(100, 4096, &cRun));
    EXPECT_EQ(CParameterEnvelopes::kRampStep, cRun);
    // Ten frames remain before frame 1000, fewer than a ramp step here, so the segment's edge
    // decides the length of the run.
    PlanAt(990, 4096, &cRun);
    EXPECT_EQ(10, cRun);                         // to the segment's end
    EXPECT_EQ(1.0f, PlanAt(1000, 4096, &cRun));  // the end value, until the next segment
    EXPECT_EQ(1000, cRun);
    EXPECT_EQ(0.2f, PlanAt(2000, 4096, &cRun));  // a flat segment is not stepped
    EXPECT_EQ(1000, cRun);
    PlanAt(2500, 7, &cRun);
    EXPECT_EQ(7, cRun);  // never past the buffer
    // At frame 2500 the second segment is still running. Planning exactly at its end, frame 3000,
    // reports the end value a last time and removes it, which leaves the table empty.
    EXPECT_TRUE(m_Envelopes.HasSegments());
    EXPECT_EQ(0.2f, PlanAt(3000));
    EXPECT_FALSE(m_Envelopes.HasSegments());
}

// Planning goes straight to frame 500 without ever falling inside frames 10 to 20. The end value
// must still come out, or the parameter would keep whatever it had before the segment.
TEST_F(ParameterEnvelopesTest, ASegmentTheStreamJumpedOverLeavesItsEndValue)
{
    const MP_ENVELOPE_SEGMENT segment = Segment(10, 20, 0.0f, 0.75f);
    ASSERT_EQ(S_OK, m_Envelopes.Add(0, 1, &segment));
    EXPECT_EQ(0.75f, PlanAt(500));
    EXPECT_FALSE(m_Envelopes.HasSegments());
}

// Both ranges count as half open: a flush of 0 to 100 shares no frame with a segment of 100 to
// 200, while one of 50 to 120 shares 20 frames and removes all of it.
TEST_F(ParameterEnvelopesTest, AFlushRemovesTheSegmentsItOverlapsAndKeepsThoseItOnlyTouches)
{
    struct FlushCase
    {
        const char* m_pName;
        LONGLONG m_llStart;
        LONGLONG m_llEnd;
        bool m_bKept;
    };
    const FlushCase cases[] = {
        {"ending at the segment's start", 0, 100, true},
        {"starting at the segment's end", 200, 300, true},
        {"inside the segment", 150, 160, false},
        {"over the segment's start", 50, 120, false},
        {"over the segment's end", 190, 250, false},
        {"around the segment", 0, 1000, false},
    };
    // The table is emptied and given one segment per case, so HasSegments alone tells whether that
    // segment survived.
    for (const FlushCase& c : cases)
    {
        m_Envelopes.FlushAll();
        const MP_ENVELOPE_SEGMENT segment = Segment(100, 200, 0.0f, 1.0f);
        ASSERT_EQ(S_OK, m_Envelopes.Add(0, 1, &segment));
        m_Envelopes.Flush(0, c.m_llStart * kFrame, c.m_llEnd * kFrame);
        EXPECT_EQ(c.m_bKept, m_Envelopes.HasSegments()) << c.m_pName;
    }
    // Another parameter's flush leaves this one's alone.
    m_Envelopes.FlushAll();
    // The range 0 to 1000 would remove this segment if it were flushed for parameter 0, so its
    // survival shows that the index is respected.
    const MP_ENVELOPE_SEGMENT segment = Segment(100, 200, 0.0f, 1.0f);
    ASSERT_EQ(S_OK, m_Envelopes.Add(0, 1, &segment));
    m_Envelopes.Flush(1, 0, 1000 * kFrame);
    EXPECT_TRUE(m_Envelopes.HasSegments());
}

// The overlapped segment goes entirely rather than being cut at frame 500. Frame 100 therefore has
// no value, and the run from there lasts 500 - 100 = 400 frames, up to the later segment's start.
TEST_F(ParameterEnvelopesTest, ALaterSegmentReplacesTheOnesItOverlaps)
{
    const MP_ENVELOPE_SEGMENT first = Segment(0, 1000, 0.0f, 1.0f);
    const MP_ENVELOPE_SEGMENT later = Segment(500, 1500, 0.25f, 0.25f);
    ASSERT_EQ(S_OK, m_Envelopes.Add(0, 1, &first));
    ASSERT_EQ(S_OK, m_Envelopes.Add(0, 1, &later));
    LONG cRun = 0;
    EXPECT_TRUE(std::isnan(PlanAt(100, 4096, &cRun)));
    EXPECT_EQ(400, cRun);
    EXPECT_EQ(0.25f, PlanAt(600));
}

// The start value 0.9 in both segments is a decoy: the flags must replace it with 0.5 from
// Describe or 0.125 from NoteValue.
TEST_F(ParameterEnvelopesTest, TheStartFlagsTakeTheNeutralOrTheCurrentValue)
{
    const MP_ENVELOPE_SEGMENT neutral =
        Segment(0, 1000, 0.9f, 1.0f, MP_CURVE_LINEAR, kEnvelopeBeginNeutral);
    ASSERT_EQ(S_OK, m_Envelopes.Add(0, 1, &neutral));
    EXPECT_EQ(0.5f, PlanAt(0));
    m_Envelopes.FlushAll();
    m_Envelopes.NoteValue(0, 0.125f);
    const MP_ENVELOPE_SEGMENT current =
        Segment(0, 1000, 0.9f, 1.0f, MP_CURVE_LINEAR, kEnvelopeBeginCurrent);
    ASSERT_EQ(S_OK, m_Envelopes.Add(0, 1, &current));
    EXPECT_EQ(0.125f, PlanAt(0));
    // The whole ramp runs from the replaced start, not just its first value: 0.125 + (1.0 - 0.125)
    // * 0.5 = 0.5625.
    EXPECT_NEAR(0.5625f, PlanAt(500), 1e-6);
}

// Uses parameter 1, described as whole in SetUp, and calls Plan directly because PlanAt only
// reports parameter 0. At frame 300 of 1000 the ramp from 0 to 4 stands at 1.2.
TEST_F(ParameterEnvelopesTest, WholeParametersGetRoundedValues)
{
    const MP_ENVELOPE_SEGMENT ramp = Segment(0, 1000, 0.0f, 4.0f);
    ASSERT_EQ(S_OK, m_Envelopes.Add(1, 1, &ramp));
    CParameterEnvelopes::Change changes[CParameterEnvelopes::kMaxParameters];
    LONG cChanges = 0;
    m_Envelopes.Plan(300, 32, kRate, changes, &cChanges);
    ASSERT_EQ(1, cChanges);
    EXPECT_EQ(1, changes[0].m_nIndex);
    EXPECT_EQ(1.0f, changes[0].m_fValue);  // 1.2 rounded
}
}  // namespace
