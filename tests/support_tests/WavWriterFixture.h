// Fixture of the WAV writer suites: a writer, and the push source connected to it either
// directly or in the platform's graph; teardown checks every reference and object.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <string>

#include "PushSource.h"
#include "PushSourcePin.h"
#include "SupportTestHelpers.h"
#include "WavWriterFilter.h"
#include "WavWriterPin.h"

// Gives a test a WAV writer and, on request, a push source connected to it, then checks at
// teardown that nothing is left alive. A test calls either BuildGraph or ConnectDirectly, and only
// once, since both store a new source in m_pSource. Members that are still null tell TearDown what
// was never created, so it also copes with a setup that stopped halfway.
class WavWriter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Taken before the writer exists, so the comparison in TearDown covers the writer too.
        m_lObjects = CBaseObject::ObjectsActive();
        m_Path = TempFilePath(L"dsp-wavwriter");
        // Removes a file left by an earlier run, so that a file found later comes from this test.
        DeleteFileW(m_Path.c_str());
        ASSERT_EQ(S_OK, CWavWriterFilter::Create(nullptr, &m_pWriter));
    }

    void TearDown() override
    {
        // The graph is stopped before its interfaces go. Control and event interfaces count as
        // references to the graph, so both must be released before its own Release can return 0.
        if (m_pControl)
        {
            EXPECT_EQ(S_OK, m_pControl->Stop());
            m_pControl->Release();
        }
        if (m_pEvent) m_pEvent->Release();
        if (m_pGraph)
        {
            EXPECT_EQ(0u, m_pGraph->Release());
        }
        // Applies to a direct connection: a released graph has already removed its filters and
        // disconnected their pins. The writer, being downstream, stops first, and Disconnect is
        // called on both pins because it clears only its own side.
        if (m_pSource && m_pSource->OutputPin()->IsConnected())
        {
            EXPECT_EQ(S_OK, m_pWriter->Stop());
            EXPECT_EQ(S_OK, m_pSource->Stop());
            EXPECT_EQ(S_OK, m_pSource->OutputPin()->Disconnect());
            EXPECT_EQ(S_OK, m_pWriter->InputPin()->Disconnect());
        }
        if (m_pSource)
        {
            EXPECT_EQ(0u, m_pSource->Release());
        }
        if (m_pWriter)
        {
            EXPECT_EQ(0u, m_pWriter->Release());
        }
        EXPECT_EQ(m_lObjects, CBaseObject::ObjectsActive());
        // Comes after the writer's release, since a file that is still open may not be deletable.
        DeleteFileW(m_Path.c_str());
    }

    // Source and writer in the platform's graph, connected by IGraphBuilder::Connect.
    void BuildGraph(const CPushSource::Config& config)
    {
        ASSERT_EQ(S_OK, CPushSource::Create(config, &m_pSource));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, reinterpret_cast<void**>(&m_pGraph)));
        ASSERT_EQ(S_OK, m_pGraph->QueryInterface(IID_IMediaControl,
                                                 reinterpret_cast<void**>(&m_pControl)));
        ASSERT_EQ(S_OK,
                  m_pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&m_pEvent)));
        // The graph takes its own references to both filters; the fixture keeps its own and
        // releases them in TearDown after the graph.
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSource, L"Source"));
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pWriter, L"Writer"));
        ASSERT_EQ(S_OK, m_pGraph->Connect(m_pSource->OutputPin(), m_pWriter->InputPin()));
    }

    // Source connected straight to the writer, no graph.
    void ConnectDirectly(const CPushSource::Config& config)
    {
        ASSERT_EQ(S_OK, CPushSource::Create(config, &m_pSource));
        // The null media type leaves the choice of format to the two pins.
        ASSERT_EQ(S_OK, m_pSource->OutputPin()->Connect(m_pWriter->InputPin(), nullptr));
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    CComScope m_Com;
    LONG m_lObjects = 0;
    std::wstring m_Path;
    CWavWriterFilter* m_pWriter = nullptr;
    CPushSource* m_pSource = nullptr;
    IGraphBuilder* m_pGraph = nullptr;
    IMediaControl* m_pControl = nullptr;
    IMediaEvent* m_pEvent = nullptr;
};
