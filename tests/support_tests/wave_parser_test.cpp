// WAVE files written by the test, played by the platform's File Source and WAVE Parser
// into the recording sink or the WAV writer: they must get exactly the file's samples,
// and the graph reports the file's duration through the writer's seeking.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <string>
#include <vector>

#include "FileSourceGraph.h"
#include "PushSource.h"
#include "RecordingSink.h"
#include "RecordingSinkPin.h"
#include "SupportTestHelpers.h"
#include "WavFile.h"
#include "WavWriterFilter.h"

namespace
{

// Each test writes a WAV file of generated samples, plays it through File Source and WAVE Parser
// into one renderer, and compares what arrives with what was written. SetUp fixes the object count
// and file names, WriteTone makes the input, the test creates its renderer, BuildGraph connects
// the chain and RunToCompletion plays it. The input file has to exist before BuildGraph, which
// opens it by path. TearDown then checks that no object outlived the test.
class WaveParserPlayback : public ::testing::Test, protected CFileSourceGraph
{
protected:
    void SetUp() override
    {
        m_lObjects = CBaseObject::ObjectsActive();
        m_Path = TempFilePath(L"dsp-parser-in");
        m_OutPath = TempFilePath(L"dsp-parser-out");
    }

    void TearDown() override
    {
        // The graph holds references to the renderer, so it has to go first for the Release calls
        // below to reach zero.
        ReleaseFileSourceGraph();
        if (m_pSink)
        {
            EXPECT_EQ(0u, m_pSink->Release());
        }
        if (m_pWriter)
        {
            EXPECT_EQ(0u, m_pWriter->Release());
        }
        EXPECT_EQ(m_lObjects, CBaseObject::ObjectsActive());
        DeleteFileW(m_Path.c_str());
        // Only the writer tests name this file as output; in the sink test the deletion just
        // fails, and the result is ignored.
        DeleteFileW(m_OutPath.c_str());
    }

    // File Source -> WAVE Parser -> pRenderer, each link made by IGraphBuilder::Connect.
    void BuildGraph(IBaseFilter* pRenderer)
    {
        BuildFileSourceGraph(m_Path.c_str());
        // An ASSERT in a helper leaves only that helper, so a fatal failure has to be tested for
        // here before the graph pointers are used.
        if (HasFatalFailure()) return;
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(pRenderer, L"Renderer"));
        Link(m_pReader, m_pParser);
        Link(m_pParser, pRenderer);
    }

    void Link(IBaseFilter* pFrom, IBaseFilter* pTo)
    {
        IPin* pOut = FindPinByDirection(pFrom, PINDIR_OUTPUT);
        IPin* pIn = FindPinByDirection(pTo, PINDIR_INPUT);
        ASSERT_NE(nullptr, pOut);
        ASSERT_NE(nullptr, pIn);
        // EXPECT rather than ASSERT, so both pin references are still released when the connection
        // fails.
        EXPECT_EQ(S_OK, m_pGraph->Connect(pOut, pIn));
        pOut->Release();
        pIn->Release();
    }

    void RunToCompletion()
    {
        // Run may return S_FALSE while the graph is still changing state, so any success code
        // passes.
        ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
        LONG lCode = 0;
        // A timeout returns E_ABORT, and a streaming error ends the wait with a code other than
        // EC_COMPLETE. The graph is still running afterwards; stopping it is left to the caller.
        ASSERT_EQ(S_OK, m_pEvent->WaitForCompletion(kWaitMs, &lCode));
        EXPECT_EQ(EC_COMPLETE, lCode);
    }

    // Writes the tone to the input file and returns its samples.
    std::vector<BYTE> WriteTone(const CPushSource::Config& tone)
    {
        const std::vector<BYTE> samples = ExpectedBytes(tone, 0, tone.m_llTotalFrames);
        // ASSERT cannot be used in a function that returns a value, so a failed write is recorded
        // and the test goes on.
        EXPECT_EQ(S_OK, CWavFile::Write(m_Path.c_str(), CPushSource::Format(tone), samples.data(),
                                        static_cast<DWORD>(samples.size())));
        return samples;
    }

    // Constructed before SetUp and destroyed after TearDown, so COM outlasts the interfaces
    // released there.
    CComScope m_Com;
    LONG m_lObjects = 0;
    std::wstring m_Path;
    std::wstring m_OutPath;
    // A test creates one of the two renderers and owns its reference; the other stays null and
    // TearDown skips it.
    CRecordingSink* m_pSink = nullptr;
    CWavWriterFilter* m_pWriter = nullptr;
};

TEST_F(WaveParserPlayback, SinkReceivesTheFileSamplesInOrderWithContiguousTimesFromZero)
{
    CPushSource::Config tone;
    tone.m_eSignal = CPushSource::SignalSine;
    tone.m_dFrequency = 440.0;
    tone.m_llTotalFrames = 44100;
    const std::vector<BYTE> samples = WriteTone(tone);

    CRecordingSink::Config sink;
    sink.m_bRecordData = true;
    sink.m_bCheckSizes = true;
    sink.m_bCheckTimes = true;
    ASSERT_EQ(S_OK, CRecordingSink::Create(sink, &m_pSink));
    BuildGraph(m_pSink);
    RunToCompletion();

    EXPECT_TRUE(samples == m_pSink->Data());
    const std::vector<CRecordingSink::Event> received = m_pSink->Samples();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(S_OK, received.front().m_hrTime);
    EXPECT_EQ(0, received.front().m_tStart);
    // 44100 frames last one second, or 10,000,000 units of 100 ns. At 4 bytes a frame, 0.04 s is
    // 1764 frames or 7056 bytes; the last buffer is exempt from the size check.
    EXPECT_EQ(10000000, received.back().m_tStop);
    // Wine's parser cuts the stream into 0.04 s buffers.
    for (size_t i = 0; i + 1 < received.size(); ++i)
        EXPECT_EQ(7056, received[i].m_cbData) << "sample " << i;
    EXPECT_TRUE(m_pSink->Violations().empty());
    EXPECT_EQ(1, m_pSink->Count(CRecordingSink::EventEndOfStream));
}

TEST_F(WaveParserPlayback, FloatFileThroughTheParserIsWrittenBackSampleForSampleByTheWavWriter)
{
    CPushSource::Config tone;
    tone.m_eFormat = CPushSource::FormatFloat32;
    tone.m_eSignal = CPushSource::SignalSine;
    tone.m_llTotalFrames = 11025;
    const std::vector<BYTE> samples = WriteTone(tone);

    ASSERT_EQ(S_OK, CWavWriterFilter::Create(nullptr, &m_pWriter));
    ASSERT_EQ(S_OK, m_pWriter->SetFileName(m_OutPath.c_str(), nullptr));
    BuildGraph(m_pWriter);
    RunToCompletion();
    EXPECT_EQ(tone.m_llTotalFrames, m_pWriter->FramesWritten());
    // Stopped before the output is read back, so the writer is no longer streaming into it.
    ASSERT_EQ(S_OK, m_pControl->Stop());

    // The parser describes stereo float as WAVE_FORMAT_EXTENSIBLE with the default mask;
    // the file gets the plain float block that every reader takes.
    const WAVEFORMATEX wfx = CPushSource::Format(tone);
    CWavFile file;
    ASSERT_EQ(S_OK, file.Read(m_OutPath.c_str()));
    EXPECT_TRUE(samples == file.Data());
    // 18 bytes, where an extensible format would take 40.
    EXPECT_EQ(static_cast<DWORD>(sizeof(WAVEFORMATEX)), file.FmtChunkSize());
    EXPECT_EQ(WAVE_FORMAT_IEEE_FLOAT, file.Format().wFormatTag);
    EXPECT_EQ(32, file.Format().wBitsPerSample);
    EXPECT_EQ(wfx.nChannels, file.Format().nChannels);
    EXPECT_EQ(wfx.nSamplesPerSec, file.Format().nSamplesPerSec);
    EXPECT_EQ(wfx.nBlockAlign, file.Format().nBlockAlign);
    // The RIFF size leaves out the 8 bytes of its own tag and size field.
    EXPECT_EQ(file.FileSize() - 8, file.RiffSize());
}

TEST_F(WaveParserPlayback, GraphReportsTheFileDurationThroughTheWavWriter)
{
    CPushSource::Config tone;
    tone.m_llTotalFrames = 33075;  // 0.75 s
    WriteTone(tone);
    ASSERT_EQ(S_OK, CWavWriterFilter::Create(nullptr, &m_pWriter));
    ASSERT_EQ(S_OK, m_pWriter->SetFileName(m_OutPath.c_str(), nullptr));
    BuildGraph(m_pWriter);
    IMediaSeeking* pSeeking = nullptr;
    ASSERT_EQ(S_OK,
              m_pGraph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pSeeking)));

    LONGLONG llDuration = 0;
    // Asked before the graph runs, so the answer cannot come from frames already written: 33075 /
    // 44100 s is 7,500,000 units.
    EXPECT_EQ(S_OK, pSeeking->GetDuration(&llDuration));
    EXPECT_EQ(7500000, llDuration);
    RunToCompletion();
    EXPECT_EQ(tone.m_llTotalFrames, m_pWriter->FramesWritten());
    LONGLONG llPosition = 0;
    EXPECT_EQ(S_OK, pSeeking->GetCurrentPosition(&llPosition));
    EXPECT_EQ(7500000, llPosition);
    // This reference would keep the graph, and with it the writer, alive past TearDown's checks.
    pSeeking->Release();
}

}  // namespace
