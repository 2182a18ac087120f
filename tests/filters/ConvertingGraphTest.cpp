// The buffer-to-buffer filter in the platform's graph between File Source, WAVE Parser
// and a sink that takes only another format: connecting the output leaves the input as
// connected, and every sample afterwards is counted in the connection formats' frames.
#include <gtest/gtest.h>

#include <control.h>
#include <evcode.h>

#include <string>
#include <vector>

#include "FileSourceGraph.h"
#include "FilterTestSupport.h"
#include "PinSearch.h"
#include "PushSource.h"
#include "RecordingSink.h"
#include "RecordingSinkPin.h"
#include "WavFile.h"

namespace
{
// A temporary WAV file of 22050 rendered frames is streamed through a graph into a recording sink
// that takes only 48 kHz stereo float. SetUp writes the file, builds the reader and parser, and
// adds the filter and sink unconnected; the test then links them from upstream to downstream,
// checking the format calls after each link on the filter. Once the stream completes, the
// processor double's recorded calls are compared with the samples the sink recorded. TearDown
// releases the graph first and checks the remaining references afterwards.
const DWORD kWaitMs = 20000;
const int kFloatStereo48k = 11;  // catalogue position: 8 bytes per frame

std::wstring TempWavPath()
{
    WCHAR szDir[MAX_PATH] = {};
    WCHAR szPath[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, szDir);
    // With 0 as the unique number, the call picks a free name and also creates an empty file under
    // it, so the name stays taken until TearDown deletes the file.
    GetTempFileNameW(szDir, L"dcv", 0, szPath);
    return szPath;
}

class ConvertingGraphTest : public FilterTest, protected CFileSourceGraph
{
protected:
    void SetUp() override
    {
        FilterTest::SetUp();
        m_Path = TempWavPath();
        m_Tone.m_llTotalFrames = 22050;
        // Four bytes per frame, the input alignment the test expects later: 22050 frames need
        // 88200 bytes.
        std::vector<BYTE> samples(static_cast<size_t>(m_Tone.m_llTotalFrames) * 4);
        CPushSource::Render(m_Tone, 0, static_cast<LONG>(m_Tone.m_llTotalFrames), samples.data());
        ASSERT_EQ(S_OK, CWavFile::Write(m_Path.c_str(), CPushSource::Format(m_Tone), samples.data(),
                                        static_cast<DWORD>(samples.size())));
        BuildFileSourceGraph(m_Path.c_str());
        // A fatal assertion inside a helper returns only from that helper, so SetUp has to stop
        // here itself.
        if (HasFatalFailure()) return;

        // Must be set before the filter is made, because the factory builds the processor double
        // from these options.
        m_Factory.m_ProcessorOptions.m_eKind = KindBufToBuf;
        HRESULT hr;
        m_pFilter = NewFilter<CBufToBufFilter>(&m_Factory, &hr);
        ASSERT_NE(nullptr, m_pFilter);
        m_pProcessor = m_Factory.Last();
        m_pProcessor->SetAcceptedOutputs(1u << kFloatStereo48k);

        CRecordingSink::Config sink;
        sink.m_wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
        sink.m_nSamplesPerSec = 48000;
        sink.m_nChannels = 2;
        sink.m_bCheckSizes = true;
        ASSERT_EQ(S_OK, CRecordingSink::Create(sink, &m_pSink));

        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pFilter, L"Converter"));
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSink, L"Sink"));
    }
    void TearDown() override
    {
        // The graph holds references to the filters added to it, so it has to go first for the
        // Release calls below to reach 0.
        ReleaseFileSourceGraph();
        if (m_pSink)
        {
            EXPECT_EQ(0u, m_pSink->Release());
        }
        if (m_pFilter)
        {
            EXPECT_EQ(0u, m_pFilter->Release());
        }
        // The factory kept its own reference to the processor, so 0 here shows that the filter
        // gave its references back.
        EXPECT_EQ(0u, m_Factory.ReleaseObjects());
        DeleteFileW(m_Path.c_str());
        // The base class compares live-object counts, so it runs after everything else is
        // released.
        FilterTest::TearDown();
    }
    // ConnectDirect, or the graph's Connect for the parser, which needs it.
    HRESULT Link(IBaseFilter* pFrom, IBaseFilter* pTo, bool bDirect = true)
    {
        IPin* pOut = FindPinByDirection(pFrom, PINDIR_OUTPUT);
        IPin* pIn = FindPinByDirection(pTo, PINDIR_INPUT);
        // Remains the result when either pin is missing, so the caller's S_OK assertion fails and
        // no null pin reaches the graph.
        HRESULT hr = E_POINTER;
        if (pOut && pIn)
            hr = bDirect ? m_pGraph->ConnectDirect(pOut, pIn, nullptr)
                         : m_pGraph->Connect(pOut, pIn);
        if (pOut) pOut->Release();
        if (pIn) pIn->Release();
        return hr;
    }
    // The format the filter's pin is connected with.
    WAVEFORMATEX ConnectionFormat(PIN_DIRECTION dir)
    {
        // Stays all zero when the pin is missing or unconnected, which makes the caller's format
        // checks fail.
        WAVEFORMATEX wfx = {};
        IPin* pPin = FindPinByDirection(m_pFilter, dir);
        AM_MEDIA_TYPE mt = {};
        if (pPin && pPin->ConnectionMediaType(&mt) == S_OK)
        {
            // Sixteen bytes cover the fields up to wBitsPerSample; a plain PCM block may end
            // there, so cbSize is not copied and stays 0.
            if (mt.cbFormat >= 16) CopyMemory(&wfx, mt.pbFormat, 16);
            FreeMediaType(mt);
        }
        if (pPin) pPin->Release();
        return wfx;
    }

    std::wstring m_Path;
    CPushSource::Config m_Tone;
    // NewFilter takes any IFilterFactory and m_eKind selects the processor, so the in-place
    // factory double serves this filter too.
    CInPlaceFactoryDouble m_Factory{kClsidTestFilter, L"Converter"};
    CBufToBufFilterProbe* m_pFilter = nullptr;
    // Borrowed from the factory; valid until ReleaseObjects.
    CProcessorDouble* m_pProcessor = nullptr;
    CRecordingSink* m_pSink = nullptr;
};

TEST_F(ConvertingGraphTest, AnOutputUnlikeTheInputKeepsTheInputAsConnectedAndStreamsInOutputFrames)
{
    ASSERT_EQ(S_OK, Link(m_pReader, m_pParser, false));
    ASSERT_EQ(S_OK, Link(m_pParser, m_pFilter));
    EXPECT_EQ(1u, m_pProcessor->CountOf(SlotSetInputFormat));
    EXPECT_EQ(4, m_pFilter->BlockAlign());

    ASSERT_EQ(S_OK, Link(m_pFilter, m_pSink));
    // The output's type pairs with the input's: the input is not reconnected, and the
    // plug-in keeps the input format it was told.
    EXPECT_EQ(1u, m_pProcessor->CountOf(SlotSetInputFormat));
    EXPECT_EQ(1u, m_pProcessor->CountOf(SlotSetOutputFormat));
    const WAVEFORMATEX in = ConnectionFormat(PINDIR_INPUT);
    const WAVEFORMATEX out = ConnectionFormat(PINDIR_OUTPUT);
    EXPECT_EQ(WAVE_FORMAT_PCM, in.wFormatTag);
    EXPECT_EQ(4, in.nBlockAlign);
    EXPECT_EQ(WAVE_FORMAT_IEEE_FLOAT, out.wFormatTag);
    EXPECT_EQ(48000u, out.nSamplesPerSec);
    // The output's alignment is the output format's.
    EXPECT_EQ(8, m_pFilter->BlockAlign());

    m_pProcessor->SetFramesWritten(101, 0);
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    LONG lCode = 0;
    ASSERT_EQ(S_OK, m_pEvent->WaitForCompletion(kWaitMs, &lCode));
    EXPECT_EQ(EC_COMPLETE, lCode);
    ASSERT_EQ(S_OK, m_pControl->Stop());

    const std::vector<ProcessorCall> calls = m_pProcessor->Calls();
    LONGLONG llInputFrames = 0;
    size_t cProcessed = 0;
    for (const ProcessorCall& call : calls)
    {
        if (call.m_nSlot != SlotProcessBuffers) continue;
        ++cProcessed;
        llInputFrames += call.m_lCount;
        EXPECT_GE(call.m_lCapacity, 101);
    }
    EXPECT_EQ(m_Tone.m_llTotalFrames, llInputFrames);  // every input frame, in 4-byte frames
    const std::vector<CRecordingSink::Event> samples = m_pSink->Samples();
    ASSERT_EQ(cProcessed, samples.size());
    for (const CRecordingSink::Event& e : samples) EXPECT_EQ(808, e.m_cbData);
    EXPECT_TRUE(m_pSink->Violations().empty());
}
}  // namespace
