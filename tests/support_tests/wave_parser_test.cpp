// A WAVE file written by the test, played by the platform's File Source and WAVE Parser
// into the recording sink: the sink must see exactly the file's samples.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <string>
#include <vector>

#include "PushSource.h"
#include "RecordingSink.h"
#include "RecordingSinkPin.h"
#include "SupportTestHelpers.h"
#include "WavFile.h"
#include "platformguids.h"

namespace
{

class WaveParserPlayback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_lObjects = CBaseObject::ObjectsActive();
        m_Path = TempFilePath(L"dsp-parser");
    }

    void TearDown() override
    {
        if (m_pControl)
        {
            EXPECT_EQ(S_OK, m_pControl->Stop());
            m_pControl->Release();
        }
        if (m_pEvent) m_pEvent->Release();
        if (m_pReader) m_pReader->Release();
        if (m_pParser) m_pParser->Release();
        if (m_pGraph)
        {
            EXPECT_EQ(0u, m_pGraph->Release());
        }
        if (m_pSink)
        {
            EXPECT_EQ(0u, m_pSink->Release());
        }
        EXPECT_EQ(m_lObjects, CBaseObject::ObjectsActive());
        DeleteFileW(m_Path.c_str());
    }

    // File Source -> WAVE Parser -> sink, each link made by IGraphBuilder::Connect.
    void BuildGraph(const CRecordingSink::Config& sink)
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
        ASSERT_EQ(S_OK, CRecordingSink::Create(sink, &m_pSink));

        IFileSourceFilter* pLoad = nullptr;
        ASSERT_EQ(S_OK, m_pReader->QueryInterface(IID_IFileSourceFilter,
                                                  reinterpret_cast<void**>(&pLoad)));
        const HRESULT hrLoad = pLoad->Load(m_Path.c_str(), nullptr);
        pLoad->Release();
        ASSERT_EQ(S_OK, hrLoad);

        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pReader, L"File source"));
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pParser, L"Parser"));
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSink, L"Sink"));
        Link(m_pReader, m_pParser);
        Link(m_pParser, m_pSink);
    }

    void Link(IBaseFilter* pFrom, IBaseFilter* pTo)
    {
        IPin* pOut = FindPinByDirection(pFrom, PINDIR_OUTPUT);
        IPin* pIn = FindPinByDirection(pTo, PINDIR_INPUT);
        ASSERT_NE(nullptr, pOut);
        ASSERT_NE(nullptr, pIn);
        EXPECT_EQ(S_OK, m_pGraph->Connect(pOut, pIn));
        pOut->Release();
        pIn->Release();
    }

    CComScope m_Com;
    LONG m_lObjects = 0;
    std::wstring m_Path;
    IGraphBuilder* m_pGraph = nullptr;
    IMediaControl* m_pControl = nullptr;
    IMediaEvent* m_pEvent = nullptr;
    IBaseFilter* m_pReader = nullptr;
    IBaseFilter* m_pParser = nullptr;
    CRecordingSink* m_pSink = nullptr;
};

TEST_F(WaveParserPlayback, SinkReceivesTheFileSamplesInOrderWithContiguousTimesFromZero)
{
    CPushSource::Config tone;
    tone.m_eSignal = CPushSource::SignalSine;
    tone.m_dFrequency = 440.0;
    tone.m_llTotalFrames = 44100;
    const std::vector<BYTE> samples = ExpectedBytes(tone, 0, tone.m_llTotalFrames);
    ASSERT_EQ(S_OK, CWavFile::Write(m_Path.c_str(), CPushSource::Format(tone), samples.data(),
                                    static_cast<DWORD>(samples.size())));

    CRecordingSink::Config sink;
    sink.m_bRecordData = true;
    sink.m_bCheckSizes = true;
    sink.m_bCheckTimes = true;
    BuildGraph(sink);
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    LONG lCode = 0;
    ASSERT_EQ(S_OK, m_pEvent->WaitForCompletion(kWaitMs, &lCode));
    EXPECT_EQ(EC_COMPLETE, lCode);

    EXPECT_TRUE(samples == m_pSink->Data());
    const std::vector<CRecordingSink::Event> received = m_pSink->Samples();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(S_OK, received.front().m_hrTime);
    EXPECT_EQ(0, received.front().m_tStart);
    EXPECT_EQ(10000000, received.back().m_tStop);
    // Wine's parser cuts the stream into 0.04 s buffers.
    for (size_t i = 0; i + 1 < received.size(); ++i)
        EXPECT_EQ(7056, received[i].m_cbData) << "sample " << i;
    EXPECT_TRUE(m_pSink->Violations().empty());
    EXPECT_EQ(1, m_pSink->Count(CRecordingSink::EventEndOfStream));
}

}  // namespace
