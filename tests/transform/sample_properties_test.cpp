// Stale-sample check: the sink leaves every sample it receives dirty (all flags and
// times set, a foreign media type, full length), so each pooled buffer comes back stale.
// Every output sample must still carry exactly the properties of its input sample.
#include <gtest/gtest.h>

#include <memory>

#include "PcmTypes.h"
#include "FilterRig.h"
#include "PassThroughFilter.h"
#include "StereoToMonoFilter.h"

namespace
{

// Sends the same four differently filled samples through a converting and an in-place filter and
// compares what the sink recorded with what was pushed. Steps supplies the inputs with the
// expected time result, SetUp builds the rig around the filter chosen by the parameter, and the
// test pushes the whole list twice before reading any record. The repetition matters: in the
// second round even the fully set sample follows earlier, dirtied ones.
struct PropertyCase
{
    const char* m_pLabel;
    bool m_bConverting;  // stereo-to-mono with one output buffer, else pass-through
    bool m_bReadOnly;    // upstream samples read-only: the in-place filter copies
};

void PrintTo(const PropertyCase& propertyCase, std::ostream* pStream)
{
    *pStream << propertyCase.m_pLabel;
}

// One input sample and what its output must show.
struct Step
{
    const char* m_pLabel;
    SampleSpec m_Spec;
    HRESULT m_hrTime;  // S_OK, VFW_S_NO_STOP_TIME or VFW_E_SAMPLE_TIME_NOT_SET
};

// The steps keep the pTypeChange pointer itself, so the type must outlive the returned vector. The
// order matters as well: a sample with nothing set comes right after a full one, where a leftover
// property would show.
std::vector<Step> Steps(const AM_MEDIA_TYPE* pTypeChange)
{
    std::vector<Step> steps(4);
    steps[0].m_pLabel = "every property set";
    SampleSpec& full = steps[0].m_Spec;
    full.m_Data = RampData(2 * 300);
    full.m_bTime = full.m_bStopTime = true;
    full.m_tStart = 1000;
    full.m_tStop = 2000;
    full.m_bMediaTime = true;
    full.m_llMediaStart = 10;
    // The media times span 300, the number of stereo frames in 2 * 300 values.
    full.m_llMediaStop = 310;
    full.m_bSyncPoint = full.m_bPreroll = full.m_bDiscontinuity = true;
    full.m_pType = pTypeChange;
    steps[0].m_hrTime = S_OK;

    steps[1].m_pLabel = "no property set";
    steps[1].m_Spec.m_Data = RampData(2 * 200, 5);
    steps[1].m_hrTime = VFW_E_SAMPLE_TIME_NOT_SET;

    steps[2].m_pLabel = "a start time only";
    SampleSpec& startOnly = steps[2].m_Spec;
    startOnly.m_Data = RampData(2 * 100, 9);
    startOnly.m_bTime = true;
    startOnly.m_tStart = 5000;
    // A success code, unlike the one for a missing time: a stop time left over from an earlier use
    // would turn it into S_OK.
    steps[2].m_hrTime = VFW_S_NO_STOP_TIME;

    steps[3].m_pLabel = "sync point and times again";
    SampleSpec& again = steps[3].m_Spec;
    again.m_Data = RampData(2 * 50, 11);
    again.m_bTime = again.m_bStopTime = true;
    again.m_tStart = 7000;
    again.m_tStop = 7500;
    again.m_bSyncPoint = true;
    steps[3].m_hrTime = S_OK;
    return steps;
}

class SampleProperties : public ::testing::TestWithParam<PropertyCase>
{
protected:
    void SetUp() override
    {
        m_cObjectsBefore = CBaseObject::ObjectsActive();
        CBaseFilter* pObject = nullptr;
        if (GetParam().m_bConverting)
            pObject = CStereoToMonoFilter::Make(CStereoToMonoFilter::Config());
        else
            pObject = CPassThroughFilter::Make(CPassThroughFilter::Config());
        CTestSource::Config source;
        source.m_mt = PcmType(2, 44100);
        source.m_bReadOnly = GetParam().m_bReadOnly;
        CTestSink::Config sink;
        sink.m_bDirty = true;
        m_pRig = std::make_unique<CFilterRig>(pObject, source, sink);
        ASSERT_EQ(S_OK, m_pRig->Ready());
        // The input has to come first, because the converting filter refuses an output connection
        // until it knows its input type.
        ASSERT_EQ(S_OK, m_pRig->ConnectInput());
        ASSERT_EQ(S_OK, m_pRig->ConnectOutput());
    }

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

    CComScope m_com;
    LONG m_cObjectsBefore = 0;
    std::unique_ptr<CFilterRig> m_pRig;
};

// IMediaSample answers its yes-or-no questions with S_OK or S_FALSE, so expected flags are turned
// into the same form for an exact comparison.
HRESULT Flag(bool b)
{
    return b ? S_OK : S_FALSE;
}

TEST_P(SampleProperties, EveryOutputSampleCarriesExactlyItsInputsProperties)
{
    // Equal to the type already connected, so the filter needs no new format; what is tested is
    // whether the change itself is passed on. Declared before the steps, which point to it.
    const CMediaType typeChange = PcmType(2, 44100);
    const std::vector<Step> steps = Steps(&typeChange);
    ASSERT_EQ(S_OK, m_pRig->m_Graph.Control()->Run());
    for (int round = 0; round < 2; round++)
    {
        for (const Step& step : steps)
            ASSERT_EQ(S_OK, m_pRig->m_pSource->OutputPin()->Push(step.m_Spec)) << step.m_pLabel;
    }

    const std::vector<SampleRecord> records = m_pRig->m_pSink->Records();
    ASSERT_EQ(2 * steps.size(), records.size());
    for (size_t i = 0; i < records.size(); i++)
    {
        // The records run through the list twice, so record 5 belongs to step 5 % 4 = 1, "no
        // property set".
        const Step& step = steps[i % steps.size()];
        const SampleSpec& in = step.m_Spec;
        const SampleRecord& out = records[i];
        // Mono output has half the bytes: 600 values are 1200 bytes in, 600 bytes out when
        // converting and 1200 in place.
        const long cbExpected =
            static_cast<long>(in.m_Data.size()) / (GetParam().m_bConverting ? 2 : 1);
        SCOPED_TRACE(step.m_pLabel);
        EXPECT_EQ(cbExpected, out.m_cbActual);
        EXPECT_EQ(step.m_hrTime, out.m_hrTime);
        // A time is compared only if the input had one; otherwise m_hrTime above already says that
        // the value has no meaning.
        if (in.m_bTime)
        {
            EXPECT_EQ(in.m_tStart, out.m_tStart);
        }
        if (in.m_bStopTime)
        {
            EXPECT_EQ(in.m_tStop, out.m_tStop);
        }
        EXPECT_EQ(in.m_bMediaTime ? S_OK : VFW_E_MEDIA_TIME_NOT_SET, out.m_hrMediaTime);
        if (in.m_bMediaTime)
        {
            EXPECT_EQ(in.m_llMediaStart, out.m_llMediaStart);
            EXPECT_EQ(in.m_llMediaStop, out.m_llMediaStop);
        }
        EXPECT_EQ(Flag(in.m_bSyncPoint), out.m_hrSyncPoint);
        EXPECT_EQ(Flag(in.m_bPreroll), out.m_hrPreroll);
        EXPECT_EQ(Flag(in.m_bDiscontinuity), out.m_hrDiscontinuity);
        // A converting filter's output has its own type; an in-place one passes a change on.
        const bool bTypeExpected = in.m_pType && !GetParam().m_bConverting;
        EXPECT_EQ(Flag(bTypeExpected), out.m_hrMediaType);
        // The channel count shows that the recorded type is the pushed stereo one, and 0 that no
        // type was recorded.
        EXPECT_EQ(bTypeExpected ? 2 : 0, out.m_nTypeChannels);
    }
    if (GetParam().m_bConverting)
    {
        // One output buffer: every output sample was the previous one, left dirty.
        for (const SampleRecord& out : records) EXPECT_EQ(records[0].m_pSample, out.m_pSample);
    }
}

// The two in-place rows differ in whose sample reaches the sink: a copy in the filter's own output
// buffer, or the source's sample itself.
const PropertyCase kCases[] = {
    {"ConvertingOneBuffer", true, false},
    {"InPlaceCopies", false, true},
    {"InPlaceShared", false, false},
};

INSTANTIATE_TEST_SUITE_P(Shapes, SampleProperties, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PropertyCase>& param)
                         { return std::string(param.param.m_pLabel); });

}  // namespace
