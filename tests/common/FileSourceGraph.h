// A filter graph with the platform's File Source, loaded with a file, and its WAVE Parser,
// for a test fixture to add its own filters behind. Header-only: takes GoogleTest and the
// base classes' platformguids.h from its includer.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include "platformguids.h"

class CFileSourceGraph
{
protected:
    // The graph with its control and event interfaces, and the File Source (loaded with
    // pPath) and the WAVE Parser added as "File source" and "Parser". After a fatal
    // failure, what was made is left for ReleaseFileSourceGraph.
    void BuildFileSourceGraph(const wchar_t* pPath)
    {
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, reinterpret_cast<void**>(&m_pGraph)));
        ASSERT_EQ(S_OK, m_pGraph->QueryInterface(IID_IMediaControl,
                                                 reinterpret_cast<void**>(&m_pControl)));
        ASSERT_EQ(S_OK,
                  m_pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&m_pEvent)));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IBaseFilter, reinterpret_cast<void**>(&m_pReader)));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DspWaveParser, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IBaseFilter, reinterpret_cast<void**>(&m_pParser)));
        IFileSourceFilter* pLoad = nullptr;
        ASSERT_EQ(S_OK, m_pReader->QueryInterface(IID_IFileSourceFilter,
                                                  reinterpret_cast<void**>(&pLoad)));
        const HRESULT hrLoad = pLoad->Load(pPath, nullptr);
        pLoad->Release();
        ASSERT_EQ(S_OK, hrLoad);
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pReader, L"File source"));
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pParser, L"Parser"));
    }

    // Stops the graph and releases what BuildFileSourceGraph made, the graph's last
    // reference returning 0; the fixture's own filters are still its to release.
    void ReleaseFileSourceGraph()
    {
        if (m_pControl)
        {
            EXPECT_EQ(S_OK, m_pControl->Stop());
            m_pControl->Release();
            m_pControl = nullptr;
        }
        if (m_pEvent) m_pEvent->Release();
        if (m_pReader) m_pReader->Release();
        if (m_pParser) m_pParser->Release();
        m_pEvent = nullptr;
        m_pReader = m_pParser = nullptr;
        if (m_pGraph)
        {
            EXPECT_EQ(0u, m_pGraph->Release());
            m_pGraph = nullptr;
        }
    }

    IGraphBuilder* m_pGraph = nullptr;
    IMediaControl* m_pControl = nullptr;
    IMediaEvent* m_pEvent = nullptr;
    IBaseFilter* m_pReader = nullptr;
    IBaseFilter* m_pParser = nullptr;
};
