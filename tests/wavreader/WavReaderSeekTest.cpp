// The WAV reader in a filter graph, and seeking: a move while paused flushes and starts a
// new segment whose times restart at 0; a stop position ends the stream there.
#include <gtest/gtest.h>

#include <dshow.h>
#include <windows.h>
#include <mmreg.h>
#include <vfwmsgs.h>

#include <string>
#include <vector>

#include "EdgeWavFiles.h"
#include "ReaderToSinkFixture.h"

namespace
{

// Writes 100000 frames of a generated 16-bit stereo signal to a temporary WAV file and checks
// which bytes, times and events reach a recording sink after a change of position, and in a real
// filter graph. The seeking tests drive reader and sink through the fixture: connect, set
// positions on the reader's output pin, run to the end, then compare the sink's records with
// slices of the source. The graph test builds its own filters and leaves running and completion to
// the graph's interfaces. Positions are in units of 100 ns, and a frame is 4 bytes.
const DWORD kRate = 44100;
const LONGLONG kFrames = 100000;

std::vector<BYTE> FileData()
{
    // The count is in samples, not frames, so two channels make it 200000 samples, or 400000
    // bytes.
    return SignalBytes(SamplePcm16, size_t(kFrames) * 2, 21);
}

std::vector<BYTE> Slice(const std::vector<BYTE>& data, LONGLONG llFirst, LONGLONG llStop)
{
    // The stop frame is exclusive: frames 22050 to 44100 are bytes 88200 up to, but not including,
    // 176400. Both frames must lie within the data.
    return std::vector<BYTE>(data.begin() + llFirst * 4, data.begin() + llStop * 4);
}

std::string Letters(const std::vector<CRecordingSink::Event>& events)
{
    std::string s;
    for (const CRecordingSink::Event& e : events)
    {
        // The event kind is used as an index, so these letters must stay in the order of the
        // sink's enumeration, with one letter for each kind.
        const char* k = "SEBFN";
        s += k[e.m_eKind];
    }
    return s;
}

TEST_F(ReaderToSink, ASeekWhilePausedFlushesAndStreamsTheNewSegmentFromTimeZero)
{
    const std::vector<BYTE> data = FileData();
    CTempWav file(SimpleWav(MakeFormat(SamplePcm16, 2, kRate), data));
    CRecordingSink::Config sink = RecordingConfig();
    sink.m_bHoldWhilePaused = true;
    sink.m_bCheckTimes = false;  // times restart at the seek
    ASSERT_EQ(S_OK, Connect(file.Path(), sink, 1000));
    Pause();
    // Waiting here makes sure the old segment has reached the sink before the seek, so the flush
    // has something to interrupt.
    ASSERT_EQ(S_OK, m_pSink->WaitForHold(kWaitMs));

    LONGLONG llCurrent = 10000000;  // one second
    LONGLONG llStop = 0;
    // ReturnTime has the position reached written back to llCurrent. The stop is passed with
    // NoPositioning, so its 0 is not taken as a stop position.
    ASSERT_EQ(S_OK, m_pReader->OutputPin()->SetPositions(
                        &llCurrent, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, &llStop,
                        AM_SEEKING_NoPositioning));
    EXPECT_EQ(10000000, llCurrent);
    // The second hold shows that the new segment arrives while still paused, before Run.
    ASSERT_EQ(S_OK, m_pSink->WaitForHold(kWaitMs));
    Run();
    ASSERT_EQ(S_OK, m_pSink->WaitForEndOfStream(kWaitMs));
    Stop();

    const std::vector<CRecordingSink::Event> events = m_pSink->Events();
    const std::string letters = Letters(events);
    // The three letters must be adjacent: flush begins, flush ends, new segment. Whatever came
    // before them belongs to the old position.
    const size_t iSegment = letters.find("BFN");
    ASSERT_NE(std::string::npos, iSegment) << letters;
    ASSERT_LT(iSegment + 3, letters.size());
    EXPECT_EQ('S', letters[iSegment + 3]) << letters;
    EXPECT_EQ(10000000, events[iSegment + 2].m_tSegmentStart);
    // The stop stays at the end of the file: 100000 * 10000000 / 44100, cut to 22675736.
    EXPECT_EQ(kFrames * 10000000 / kRate, events[iSegment + 2].m_tSegmentStop);
    ASSERT_EQ('E', letters.back()) << letters;

    // After the new segment: frames from 44100 to the end, whole, times from 0.
    std::vector<BYTE> after;
    LONGLONG llFrame = 0;
    const std::vector<BYTE> recorded = m_pSink->Data();
    for (size_t i = iSegment + 3; i < events.size(); ++i)
    {
        if (events[i].m_eKind != CRecordingSink::EventSample) continue;
        EXPECT_EQ(0, events[i].m_cbData % 4);
        // The time comes from the running frame count, not from the previous sample, so rounding
        // does not add up. With 1000 frames per buffer the second sample starts at 226757.
        EXPECT_EQ(llFrame * 10000000 / kRate, events[i].m_tStart);
        EXPECT_EQ(llFrame == 0, events[i].m_bDiscontinuity);
        // The offset picks each sample's bytes out of the whole record, so bytes from before the
        // seek are left out.
        after.insert(after.end(), recorded.begin() + events[i].m_cbOffset,
                     recorded.begin() + events[i].m_cbOffset + events[i].m_cbData);
        llFrame += events[i].m_cbData / 4;
    }
    EXPECT_EQ(Slice(data, kRate, kFrames), after);
    EXPECT_TRUE(m_pSink->Violations().empty());
}

TEST_F(ReaderToSink, AStopPositionEndsTheStreamAndARestartResumesAtTheLastSeek)
{
    const std::vector<BYTE> data = FileData();
    CTempWav file(SimpleWav(MakeFormat(SamplePcm16, 2, kRate), data));
    ASSERT_EQ(S_OK, Connect(file.Path(), RecordingConfig(), 3000));
    LONGLONG llCurrent = 5000000;  // half a second
    LONGLONG llStop = 10000000;
    ASSERT_EQ(S_OK, m_pReader->OutputPin()->SetPositions(&llCurrent, AM_SEEKING_AbsolutePositioning,
                                                         &llStop, AM_SEEKING_AbsolutePositioning));
    // The second run sets no position, so it shows that a restart begins again at half a second
    // and not at the start of the file.
    for (int iRun = 0; iRun < 2; ++iRun)
    {
        SCOPED_TRACE(iRun);
        m_pSink->ClearRecords();
        RunToEnd();
        EXPECT_EQ(Slice(data, kRate / 2, kRate), m_pSink->Data());
        EXPECT_TRUE(m_pSink->Violations().empty());
    }
    LONGLONG llPosition = 0;
    ASSERT_EQ(S_OK, m_pReader->OutputPin()->GetStopPosition(&llPosition));
    EXPECT_EQ(10000000, llPosition);
    // Past the end is clamped to the file.
    llStop = 1000000000;
    // The null current position leaves the start alone. The 100 seconds asked for come back in
    // llStop as the file's own length.
    ASSERT_EQ(S_OK, m_pReader->OutputPin()->SetPositions(
                        nullptr, AM_SEEKING_NoPositioning, &llStop,
                        AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime));
    EXPECT_EQ(kFrames * 10000000 / kRate, llStop);
}

class ReaderInGraph : public ::testing::Test
{
protected:
    // As a fixture member it is built before the test body and destroyed after it, so COM outlives
    // the interfaces used there.
    CComScope m_Com;
};

TEST_F(ReaderInGraph, AGraphRunsTheFileToCompletionThroughTheRecordingSink)
{
    const std::vector<BYTE> data = FileData();
    CTempWav file(SimpleWav(MakeFormat(SamplePcm16, 2, kRate), data));
    IGraphBuilder* pGraph = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IGraphBuilder, reinterpret_cast<void**>(&pGraph)));
    CWavReaderFilter* pReader = nullptr;
    CRecordingSink* pSink = nullptr;
    ASSERT_EQ(S_OK, CWavReaderFilter::Create(nullptr, &pReader));
    ASSERT_EQ(S_OK, CRecordingSink::Create(RecordingConfig(), &pSink));
    ASSERT_EQ(S_OK, pReader->Load(file.Path(), nullptr));
    ASSERT_EQ(S_OK, pGraph->AddFilter(pReader, L"reader"));
    ASSERT_EQ(S_OK, pGraph->AddFilter(pSink, L"sink"));
    ASSERT_EQ(S_OK, pGraph->ConnectDirect(pReader->OutputPin(), pSink->InputPin(), nullptr));

    IMediaControl* pControl = nullptr;
    IMediaEvent* pEvent = nullptr;
    ASSERT_EQ(S_OK, pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl)));
    ASSERT_EQ(S_OK, pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&pEvent)));
    // Run may return S_FALSE while filters are still changing state, so any success code is
    // accepted.
    ASSERT_TRUE(SUCCEEDED(pControl->Run()));
    long lCode = 0;
    EXPECT_EQ(S_OK, pEvent->WaitForCompletion(kWaitMs, &lCode));
    EXPECT_EQ(EC_COMPLETE, lCode);
    EXPECT_EQ(S_OK, pControl->Stop());
    EXPECT_EQ(data, pSink->Data());
    // Rounded up: 100000 frames in buffers of 65536 make two samples, the second one short.
    EXPECT_EQ(size_t((kFrames + 65535) / 65536), pSink->Samples().size());
    EXPECT_TRUE(pSink->Violations().empty());

    pEvent->Release();
    pControl->Release();
    pReader->Release();
    pSink->Release();
    // The control and event interfaces belong to the graph object, so they must be released first
    // for this count to reach zero.
    EXPECT_EQ(0u, pGraph->Release());
}

}  // namespace
