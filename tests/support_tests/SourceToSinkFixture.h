// Fixture of the suites that connect the push source pin to pin to the recording sink,
// without a graph, and drive both filters in the graph's order.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <vector>

#include "CheckingSink.h"
#include "PushSource.h"
#include "PushSourcePin.h"
#include "RecordingSink.h"
#include "RecordingSinkPin.h"
#include "SupportTestHelpers.h"

// Source and sink connected output to input. The filters are driven in the graph's
// order: downstream first on every state change.
class SourceToSink : public ::testing::Test
{
protected:
    void SetUp() override { m_lObjects = CBaseObject::ObjectsActive(); }

    void TearDown() override
    {
        if (m_pSource)
        {
            EXPECT_EQ(S_OK, m_pSink->Stop());
            EXPECT_EQ(S_OK, m_pSource->Stop());
            if (m_pSource->OutputPin()->IsConnected())
            {
                EXPECT_EQ(S_OK, m_pSource->OutputPin()->Disconnect());
                EXPECT_EQ(S_OK, m_pSink->InputPin()->Disconnect());
            }
            EXPECT_EQ(0u, m_pSource->Release());
            EXPECT_EQ(0u, m_pSink->Release());
        }
        EXPECT_EQ(m_lObjects, CBaseObject::ObjectsActive());
    }

    void Connect(const CPushSource::Config& source, const CRecordingSink::Config& sink)
    {
        ASSERT_EQ(S_OK, CPushSource::Create(source, &m_pSource));
        ASSERT_EQ(S_OK, CRecordingSink::Create(sink, &m_pSink));
        ASSERT_EQ(S_OK, m_pSource->OutputPin()->Connect(m_pSink->InputPin(), nullptr));
    }

    void Pause()
    {
        ASSERT_EQ(S_OK, m_pSink->Pause());
        ASSERT_EQ(S_OK, m_pSource->Pause());
    }

    void Run()
    {
        ASSERT_EQ(S_OK, m_pSink->Run(0));
        ASSERT_EQ(S_OK, m_pSource->Run(0));
    }

    void Stop()
    {
        ASSERT_EQ(S_OK, m_pSink->Stop());
        ASSERT_EQ(S_OK, m_pSource->Stop());
    }

    HRESULT SeekTo(REFERENCE_TIME tPosition)
    {
        return m_pSource->OutputPin()->SetPositions(&tPosition, AM_SEEKING_AbsolutePositioning,
                                                    nullptr, AM_SEEKING_NoPositioning);
    }

    // Every sample of frames [llStart, llStop) with its exact size, times and flags.
    void ExpectSamples(const std::vector<CRecordingSink::Event>& samples, size_t iFirst,
                       const CPushSource::Config& config, LONGLONG llStart, LONGLONG llStop,
                       LONGLONG llTimeBase)
    {
        const std::vector<ExpectedSample> expected = ExpectedSamples(config, llStart, llStop);
        ASSERT_LE(iFirst + expected.size(), samples.size());
        const WORD nBlockAlign = CPushSource::Format(config).nBlockAlign;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const CRecordingSink::Event& e = samples[iFirst + i];
            const ExpectedSample& x = expected[i];
            SCOPED_TRACE(testing::Message() << "sample " << i);
            EXPECT_EQ(x.m_cFrames * nBlockAlign, e.m_cbData);
            EXPECT_EQ(S_OK, e.m_hrTime);
            EXPECT_EQ(CPushSource::FrameToTime(config, x.m_llFirstFrame - llTimeBase), e.m_tStart);
            EXPECT_EQ(CPushSource::FrameToTime(config, x.m_llFirstFrame + x.m_cFrames - llTimeBase),
                      e.m_tStop);
            EXPECT_EQ(i == 0, e.m_bDiscontinuity);
            EXPECT_TRUE(e.m_bSyncPoint);
            EXPECT_FALSE(e.m_bPreroll);
        }
    }

    CComScope m_Com;
    CPushSource* m_pSource = nullptr;
    CRecordingSink* m_pSink = nullptr;
    LONG m_lObjects = 0;
};

// The default source format with this buffer size and length.
inline CPushSource::Config SourceOf(LONG cFramesPerBuffer, LONGLONG llTotalFrames)
{
    CPushSource::Config config;
    config.m_cFramesPerBuffer = cFramesPerBuffer;
    config.m_llTotalFrames = llTotalFrames;
    return config;
}
