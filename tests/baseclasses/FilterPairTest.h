// Fixture of a test source filter and a test sink filter offering one type, torn down
// with both filters released and the live-object count checked.
#pragma once

#include <gtest/gtest.h>

#include "testfilters.h"

class CFilterPairTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_cObjects = CBaseObject::ObjectsActive();
        m_pSource = CTestFilter::Create(PINDIR_OUTPUT);
        m_pSink = CTestFilter::Create(PINDIR_INPUT);
        m_pSource->Script().offered = {MakeTestType(1)};
    }

    void TearDown() override
    {
        m_pSource->Stop();
        m_pSink->Stop();
        m_pSource->Pin()->Disconnect();
        m_pSink->Pin()->Disconnect();
        EXPECT_EQ(0u, m_pSource->Release());
        EXPECT_EQ(0u, m_pSink->Release());
        EXPECT_EQ(m_cObjects, CBaseObject::ObjectsActive());
    }

    void Connect() { ASSERT_EQ(S_OK, m_pSource->Pin()->Connect(m_pSink->Pin(), nullptr)); }

    CComScope m_Com;
    LONG m_cObjects = 0;
    CTestFilter* m_pSource = nullptr;
    CTestFilter* m_pSink = nullptr;
};
