// The block processor sample as a filter in the platform's graph: blocks of 1024 frames
// at half the rate with contiguous times, the short last block and the end of stream
// from its own thread; and its thread under stops, seeks and a downstream renderer that
// holds a sample, every graph call under a watchdog.
#include <gtest/gtest.h>

#include <windows.h>
#include <control.h>
#include <process.h>
#include <uuids.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "BlockProcessor.h"
#include "ComScope.h"
#include "PlugInLibrary.h"
#include "PushSource.h"
#include "PushSourcePin.h"
#include "RecordingSink.h"
#include "RecordingSinkPin.h"

namespace
{
const DWORD kWatchMs = 20000;

const CPlugInLibrary& BlockLibrary()
{
    static CPlugInLibrary s_library(L"ExampleBlockProcessor.dll");
    return s_library;
}

unsigned __stdcall RunCall(void* pCall)
{
    (*static_cast<std::function<void()>*>(pCall))();
    return 0;
}

// Runs fn on a thread of its own; a call that does not return in time is a hang, so the
// test program reports it and ends rather than hanging the suite.
void Within(const char* pWhat, std::function<void()> fn)
{
    HANDLE hThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, RunCall, &fn, 0, nullptr));
    ASSERT_NE(nullptr, hThread);
    if (WaitForSingleObject(hThread, kWatchMs) != WAIT_OBJECT_0)
    {
        std::fprintf(stderr, "FATAL: %s did not return within %lu ms\n", pWhat, kWatchMs);
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    CloseHandle(hThread);
}

// Source -> block processor -> recording sink, connected in the platform's graph.
class BlockPlugIn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(m_com.Result()));
        ASSERT_TRUE(BlockLibrary().IsLoaded());
        m_Source.m_nChannels = 2;
        m_Source.m_nSamplesPerSec = 44100;
        m_Source.m_eSignal = CPushSource::SignalSine;
        m_Sink.m_bCheckSizes = true;
        m_Sink.m_bCheckTimes = true;
    }

    void Build()
    {
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, reinterpret_cast<void**>(&m_pGraph)));
        ASSERT_EQ(S_OK, m_pGraph->QueryInterface(IID_IMediaControl,
                                                 reinterpret_cast<void**>(&m_pControl)));
        ASSERT_EQ(S_OK, BlockLibrary().CreateFilter(CLSID_BlockProcessorExample, &m_pFilter));
        ASSERT_EQ(S_OK, CPushSource::Create(m_Source, &m_pSource));
        ASSERT_EQ(S_OK, CRecordingSink::Create(m_Sink, &m_pSink));
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSource, L"Source"));
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pFilter, L"Block processor"));
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSink, L"Sink"));
        IPin* pIn = Pin(PINDIR_INPUT);
        IPin* pOut = Pin(PINDIR_OUTPUT);
        ASSERT_NE(nullptr, pIn);
        ASSERT_NE(nullptr, pOut);
        EXPECT_EQ(S_OK, m_pGraph->ConnectDirect(m_pSource->OutputPin(), pIn, nullptr));
        EXPECT_EQ(S_OK, m_pGraph->ConnectDirect(pOut, m_pSink->InputPin(), nullptr));
        pIn->Release();
        pOut->Release();
    }

    void TearDown() override
    {
        if (m_pControl != nullptr)
        {
            Within("the final Stop", [this] { m_pControl->Stop(); });
            m_pControl->Release();
        }
        if (m_pGraph != nullptr)
        {
            m_pGraph->Release();
        }
        if (m_pFilter != nullptr)
        {
            EXPECT_EQ(0u, m_pFilter->Release()) << "the graph is gone: the test's is the last";
        }
        if (m_pSource != nullptr)
        {
            m_pSource->Release();
        }
        if (m_pSink != nullptr)
        {
            m_pSink->Release();
        }
    }

    IPin* Pin(PIN_DIRECTION eDirection)
    {
        IEnumPins* pEnum = nullptr;
        IPin* pFound = nullptr;
        if (FAILED(m_pFilter->EnumPins(&pEnum)))
        {
            return nullptr;
        }
        IPin* pPin = nullptr;
        while (pFound == nullptr && pEnum->Next(1, &pPin, nullptr) == S_OK)
        {
            PIN_DIRECTION eThis = PINDIR_INPUT;
            if (SUCCEEDED(pPin->QueryDirection(&eThis)) && eThis == eDirection)
            {
                pFound = pPin;
            }
            else
            {
                pPin->Release();
            }
        }
        pEnum->Release();
        return pFound;
    }

    HRESULT Change(HRESULT (STDMETHODCALLTYPE IMediaControl::*pfn)(), const char* pWhat)
    {
        HRESULT hr = E_UNEXPECTED;
        Within(pWhat, [&] { hr = (m_pControl->*pfn)(); });
        return hr;
    }

    // Frames of the samples the sink recorded from event iFirst on.
    LONGLONG FramesFrom(const std::vector<CRecordingSink::Event>& events, size_t iFirst) const
    {
        LONGLONG llBytes = 0;
        for (size_t i = iFirst; i < events.size(); ++i)
        {
            if (events[i].m_eKind == CRecordingSink::EventSample)
            {
                llBytes += events[i].m_cbData;
            }
        }
        return llBytes / BlockAlign();
    }
    LONG BlockAlign() const { return 2 * m_Source.m_nChannels; }

    CComScope m_com;
    CPushSource::Config m_Source;
    CRecordingSink::Config m_Sink;
    IGraphBuilder* m_pGraph = nullptr;
    IMediaControl* m_pControl = nullptr;
    IBaseFilter* m_pFilter = nullptr;
    CPushSource* m_pSource = nullptr;
    CRecordingSink* m_pSink = nullptr;
};

// 20001 frames at 44.1 kHz: 10001 output frames, nine blocks of 1024 and one of 785,
// each stamped where its frames lie at 22.05 kHz, then one end of stream.
TEST_F(BlockPlugIn, DeliversFixedBlocksWithContiguousTimesThenTheRestAndTheEnd)
{
    m_Source.m_llTotalFrames = 20001;
    m_Source.m_cFramesPerBuffer = 441;
    Build();
    ASSERT_EQ(S_OK, Change(&IMediaControl::Run, "Run"));
    ASSERT_EQ(S_OK, m_pSink->WaitForEndOfStream(kWatchMs));
    const std::vector<CRecordingSink::Event> samples = m_pSink->Samples();
    ASSERT_EQ(10u, samples.size());
    LONGLONG llFrame = 0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const LONG cFrames = samples[i].m_cbData / BlockAlign();
        EXPECT_EQ(i + 1 < samples.size() ? kBlockFrames : 785, cFrames) << i;
        EXPECT_EQ(S_OK, samples[i].m_hrTime) << i;
        EXPECT_EQ(llFrame * 10000000 / 22050, samples[i].m_tStart) << i;
        EXPECT_EQ((llFrame + cFrames) * 10000000 / 22050, samples[i].m_tStop) << i;
        EXPECT_EQ(i == 0, samples[i].m_bDiscontinuity) << i;
        llFrame += cFrames;
    }
    EXPECT_EQ(1, m_pSink->Count(CRecordingSink::EventEndOfStream));
    EXPECT_TRUE(m_pSink->Violations().empty()) << m_pSink->Violations().front();
}

// Stops in the middle of a long stream end the worker at once; the next run starts afresh
// and delivers the whole stream again.
TEST_F(BlockPlugIn, StopsMidStreamAndRunsTheWholeStreamAgain)
{
    m_Source.m_llTotalFrames = 44100 * 600;
    Build();
    for (int iRun = 0; iRun < 3; ++iRun)
    {
        ASSERT_EQ(S_OK, Change(&IMediaControl::Run, "Run"));
        ASSERT_EQ(S_OK, m_pSink->WaitForSamples(5, kWatchMs));
        ASSERT_EQ(S_OK, Change(&IMediaControl::Stop, "a Stop while the worker delivers"));
        EXPECT_EQ(0, m_pSink->Count(CRecordingSink::EventEndOfStream)) << iRun;
        m_pSink->ClearRecords();
    }
    EXPECT_TRUE(m_pSink->Violations().empty());
}

TEST_F(BlockPlugIn, AShortStreamRunsCompletelyAfterAStoppedLongOne)
{
    m_Source.m_llTotalFrames = 5000;
    Build();
    for (int iRun = 0; iRun < 3; ++iRun)
    {
        ASSERT_EQ(S_OK, Change(&IMediaControl::Run, "Run"));
        ASSERT_EQ(S_OK, m_pSink->WaitForEndOfStream(kWatchMs)) << iRun;
        EXPECT_EQ(2500, FramesFrom(m_pSink->Events(), 0)) << iRun;
        ASSERT_EQ(S_OK, Change(&IMediaControl::Stop, "Stop"));
        m_pSink->ClearRecords();
    }
}

// A seek flushes while the worker delivers: nothing reaches the sink inside the flush,
// and after it the stream from the new position, stamped from there, ends normally.
TEST_F(BlockPlugIn, ASeekRestartsTheWorkerFromTheNewPosition)
{
    m_Source.m_llTotalFrames = 44100 * 120;
    Build();
    ASSERT_EQ(S_OK, Change(&IMediaControl::Run, "Run"));
    ASSERT_EQ(S_OK, m_pSink->WaitForSamples(3, kWatchMs));
    // To ten seconds before the end.
    LONGLONG llPosition = 110LL * 10000000;
    HRESULT hr = E_UNEXPECTED;
    Within("a seek that flushes",
           [&]
           {
               hr = m_pSource->OutputPin()->SetPositions(
                   &llPosition, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
           });
    ASSERT_EQ(S_OK, hr);
    ASSERT_EQ(S_OK, m_pSink->WaitForEndOfStream(kWatchMs));
    const std::vector<CRecordingSink::Event> events = m_pSink->Events();
    size_t iEndFlush = events.size();
    bool bFlushing = false;
    for (size_t i = 0; i < events.size(); ++i)
    {
        if (events[i].m_eKind == CRecordingSink::EventBeginFlush)
        {
            bFlushing = true;
        }
        else if (events[i].m_eKind == CRecordingSink::EventEndFlush)
        {
            bFlushing = false;
            iEndFlush = i;
        }
        else if (events[i].m_eKind == CRecordingSink::EventSample)
        {
            EXPECT_FALSE(bFlushing) << "a sample inside the flush, event " << i;
        }
    }
    ASSERT_LT(iEndFlush, events.size()) << "the seek flushed";
    EXPECT_EQ(44100 * 10 / 2, FramesFrom(events, iEndFlush));
    size_t iFirst = iEndFlush;
    while (iFirst < events.size() && events[iFirst].m_eKind != CRecordingSink::EventSample)
    {
        ++iFirst;
    }
    ASSERT_LT(iFirst, events.size());
    EXPECT_EQ(llPosition, events[iFirst].m_tStart) << "stamped from the new position";
    EXPECT_TRUE(events[iFirst].m_bDiscontinuity);
}

// Paused, the sink holds the first block; the worker then waits in its delivery, the
// queue fills and the upstream thread waits in ProcessSample. Stop releases all of them.
TEST_F(BlockPlugIn, StopsWhileARendererHoldsABlockAndTheQueueIsFull)
{
    m_Source.m_llTotalFrames = 44100 * 60;
    m_Sink.m_bHoldWhilePaused = true;
    Build();
    ASSERT_TRUE(SUCCEEDED(Change(&IMediaControl::Pause, "Pause")));
    ASSERT_EQ(S_OK, m_pSink->WaitForHold(kWatchMs));
    Sleep(200);  // upstream fills the queue behind the held block
    ASSERT_EQ(S_OK, Change(&IMediaControl::Stop, "a Stop with a held block"));
    EXPECT_FALSE(m_pSink->IsHolding());
    // And it streams again afterwards.
    m_pSink->ClearRecords();
    ASSERT_EQ(S_OK, Change(&IMediaControl::Run, "Run"));
    ASSERT_EQ(S_OK, m_pSink->WaitForSamples(3, kWatchMs));
}
}  // namespace
