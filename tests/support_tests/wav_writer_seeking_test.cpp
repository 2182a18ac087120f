// The WAV writer's IMediaSeeking: the filter object answers it through a pass-through to
// the pin upstream, so that the platform's graph finds a seeking target and reports the
// stream's duration, and a seek through the running graph still leaves a valid file.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <vector>

#include "PushSource.h"
#include "PushSourcePin.h"
#include "SupportTestHelpers.h"
#include "WavFile.h"
#include "WavWriterFilter.h"
#include "WavWriterFixture.h"
#include "WavWriterPin.h"

namespace
{

// Adds the two seeking interfaces to the writer fixture. A test fetches each one at most once
// through the helpers, and TearDown gives back whatever is still held.
class WavWriterSeeking : public WavWriter
{
protected:
    void TearDown() override
    {
        // The writer's seeking interface counts its references on the writer itself, so it has to
        // go before the base fixture tears the writer down. A pointer is null here if the test
        // never asked for it or has already released it.
        if (m_pSeeking) m_pSeeking->Release();
        if (m_pGraphSeeking) m_pGraphSeeking->Release();
        WavWriter::TearDown();
    }

    // A second call in the same test would overwrite the pointer and lose a reference.
    void QueryWriterSeeking()
    {
        ASSERT_EQ(S_OK, m_pWriter->QueryInterface(IID_IMediaSeeking,
                                                  reinterpret_cast<void**>(&m_pSeeking)));
        ASSERT_NE(nullptr, m_pSeeking);
    }

    void QueryGraphSeeking()
    {
        ASSERT_EQ(S_OK, m_pGraph->QueryInterface(IID_IMediaSeeking,
                                                 reinterpret_cast<void**>(&m_pGraphSeeking)));
    }

    // Waits for the next EC_COMPLETE in the graph's queue, each event within kWaitMs.
    HRESULT WaitForCompleteEvent()
    {
        // The bound keeps a stream of other events from holding the test forever: after 32 events
        // without a completion the result is E_FAIL.
        for (int i = 0; i < 32; ++i)
        {
            LONG lCode = 0;
            LONG_PTR lParam1 = 0;
            LONG_PTR lParam2 = 0;
            const HRESULT hr = m_pEvent->GetEvent(&lCode, &lParam1, &lParam2, kWaitMs);
            // A timeout arrives here as a failure code and goes back to the caller unchanged.
            if (FAILED(hr)) return hr;
            // Event parameters can own strings or interfaces, so they are freed for every event,
            // including those passed over.
            m_pEvent->FreeEventParams(lCode, lParam1, lParam2);
            if (lCode == EC_COMPLETE) return S_OK;
        }
        return E_FAIL;
    }

    IMediaSeeking* m_pSeeking = nullptr;       // the writer's
    IMediaSeeking* m_pGraphSeeking = nullptr;  // the graph's
};

// 1000 frames at 48 kHz: 208333 units long.
CPushSource::Config ShortSource()
{
    // 1000 * 10,000,000 / 48000 is 208333.3, and the fraction is cut off.
    CPushSource::Config config;
    config.m_nSamplesPerSec = 48000;
    config.m_llTotalFrames = 1000;
    return config;
}

// One interface pointer, fetched before there is a connection, is used throughout. Its answers
// must follow the state of the input pin: E_NOTIMPL, then the source's duration, then E_NOTIMPL
// again.
TEST_F(WavWriterSeeking, FilterSeekingFailsWithENotImplUntilTheInputIsConnected)
{
    QueryWriterSeeking();
    LONGLONG llDuration = 0xdeadbeef;
    EXPECT_EQ(E_NOTIMPL, m_pSeeking->GetDuration(&llDuration));
    DWORD dwCaps = 0;
    EXPECT_EQ(E_NOTIMPL, m_pSeeking->GetCapabilities(&dwCaps));
    LONGLONG llPosition = 0;
    EXPECT_EQ(E_NOTIMPL, m_pSeeking->SetPositions(&llPosition, AM_SEEKING_AbsolutePositioning,
                                                  nullptr, AM_SEEKING_NoPositioning));

    ConnectDirectly(ShortSource());
    EXPECT_EQ(S_OK, m_pSeeking->GetDuration(&llDuration));
    EXPECT_EQ(208333, llDuration);

    // No graph manages this connection, so each pin is disconnected on its own.
    ASSERT_EQ(S_OK, m_pSource->OutputPin()->Disconnect());
    ASSERT_EQ(S_OK, m_pWriter->InputPin()->Disconnect());
    EXPECT_EQ(E_NOTIMPL, m_pSeeking->GetDuration(&llDuration));
}

TEST_F(WavWriterSeeking, FilterSeekingIsTheUpstreamPinsSeeking)
{
    ConnectDirectly(ShortSource());
    QueryWriterSeeking();
    DWORD dwCaps = 0;
    EXPECT_EQ(S_OK, m_pSeeking->GetCapabilities(&dwCaps));
    EXPECT_EQ(CPushSourcePin::kCapabilities, dwCaps);
    // These answers are the source pin's own, so they show that the calls really reach it: frames
    // are not a supported format, and the rate 2.0 is refused.
    EXPECT_EQ(S_FALSE, m_pSeeking->IsFormatSupported(&TIME_FORMAT_FRAME));
    EXPECT_EQ(E_INVALIDARG, m_pSeeking->SetRate(2.0));

    // A seek through the writer moves the source: 0.01 s is frame 480.
    LONGLONG llPosition = 100000;
    // 100000 units of 100 ns are 0.01 s, and at 48000 Hz that is exactly frame 480, so no rounding
    // blurs the comparison.
    EXPECT_EQ(S_OK, m_pSeeking->SetPositions(&llPosition, AM_SEEKING_AbsolutePositioning, nullptr,
                                             AM_SEEKING_NoPositioning));
    // The position is read at the source's own pin first and then through the writer, which tells
    // a seek that moved the source from one that the writer merely remembered.
    IMediaSeeking* pSourceSeeking = nullptr;
    ASSERT_EQ(S_OK, m_pSource->OutputPin()->QueryInterface(
                        IID_IMediaSeeking, reinterpret_cast<void**>(&pSourceSeeking)));
    LONGLONG llCurrent = 0;
    EXPECT_EQ(S_OK, pSourceSeeking->GetCurrentPosition(&llCurrent));
    pSourceSeeking->Release();
    EXPECT_EQ(CPushSource::FrameToTime(ShortSource(), 480), llCurrent);
    llCurrent = 0;
    EXPECT_EQ(S_OK, m_pSeeking->GetCurrentPosition(&llCurrent));
    EXPECT_EQ(CPushSource::FrameToTime(ShortSource(), 480), llCurrent);
}

TEST_F(WavWriterSeeking, SeekingIsTheOnlyInterfaceAddedAndKeepsTheFiltersIdentity)
{
    QueryWriterSeeking();
    // A junk value that is not null, so the check below proves that a failed query clears the
    // pointer.
    void* pv = reinterpret_cast<void*>(static_cast<uintptr_t>(0xdeadbeef));
    EXPECT_EQ(E_NOINTERFACE, m_pWriter->QueryInterface(IID_IMediaPosition, &pv));
    EXPECT_EQ(nullptr, pv);

    IMediaSeeking* pAgain = nullptr;
    ASSERT_EQ(S_OK,
              m_pWriter->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pAgain)));
    // A repeated query must give the same object, not a new pass-through each time.
    EXPECT_EQ(m_pSeeking, pAgain);
    pAgain->Release();

    // COM identity is decided by the IUnknown pointer: asked through either interface, the object
    // has to return the same one.
    IUnknown* pFromSeeking = nullptr;
    IUnknown* pFromFilter = nullptr;
    ASSERT_EQ(S_OK,
              m_pSeeking->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pFromSeeking)));
    ASSERT_EQ(S_OK,
              m_pWriter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pFromFilter)));
    EXPECT_EQ(pFromFilter, pFromSeeking);
    pFromSeeking->Release();
    pFromFilter->Release();

    IBaseFilter* pFilter = nullptr;
    ASSERT_EQ(S_OK,
              m_pSeeking->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)));
    // The cast picks the writer's IBaseFilter part, because pointers to different base classes of
    // one object can differ in value.
    EXPECT_EQ(static_cast<IBaseFilter*>(m_pWriter), pFilter);
    pFilter->Release();
}

// Walks the count down by hand. The values returned by AddRef and Release are the writer's whole
// count, which shows that the seeking interface has no separate count of its own.
TEST_F(WavWriterSeeking, SeekingReferencesCountOnTheWriterAndItsLastReleaseFreesEverything)
{
    QueryWriterSeeking();
    EXPECT_EQ(m_lObjects + 3, CBaseObject::ObjectsActive());  // writer, pin, pass-through
    EXPECT_EQ(3u, m_pSeeking->AddRef());  // the creator's, the query's and this one
    EXPECT_EQ(2u, m_pSeeking->Release());
    EXPECT_EQ(1u, m_pSeeking->Release());
    // Cleared so that TearDown does not release it a second time; the same goes for the writer
    // below.
    m_pSeeking = nullptr;

    EXPECT_EQ(0u, m_pWriter->Release());
    m_pWriter = nullptr;
    // The pin and the pass-through must have gone with the writer, which brings the object count
    // back to where the fixture started.
    EXPECT_EQ(m_lObjects, CBaseObject::ObjectsActive());
}

// 22050 frames at the default 44100 Hz last 0.5 s, which is 5000000 units. The graph has to learn
// this through the writer, its renderer.
TEST_F(WavWriterSeeking, GraphReportsTheSourcesDurationAndCapabilitiesThroughTheWriter)
{
    CPushSource::Config config;
    config.m_llTotalFrames = 22050;
    BuildGraph(config);
    ASSERT_EQ(S_OK, m_pWriter->SetFileName(m_Path.c_str(), nullptr));
    QueryGraphSeeking();

    LONGLONG llDuration = 0;
    EXPECT_EQ(S_OK, m_pGraphSeeking->GetDuration(&llDuration));
    EXPECT_EQ(5000000, llDuration);
    DWORD dwCaps = 0;
    EXPECT_EQ(S_OK, m_pGraphSeeking->GetCapabilities(&dwCaps));
    EXPECT_EQ(CPushSourcePin::kCapabilities, dwCaps);
    // Starts at a value that the expected 0 cannot be confused with.
    LONGLONG llPosition = -1;
    EXPECT_EQ(S_OK, m_pGraphSeeking->GetCurrentPosition(&llPosition));
    EXPECT_EQ(0, llPosition);

    // Run may return S_FALSE while the graph is still changing state, so any success code will do.
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    LONG lCode = 0;
    ASSERT_EQ(S_OK, m_pEvent->WaitForCompletion(kWaitMs, &lCode));
    EXPECT_EQ(EC_COMPLETE, lCode);
    EXPECT_EQ(22050, m_pWriter->FramesWritten());
    // At the end of the stream the graph's position is the end.
    EXPECT_EQ(S_OK, m_pGraphSeeking->GetCurrentPosition(&llPosition));
    EXPECT_EQ(5000000, llPosition);
}

TEST_F(WavWriterSeeking, SeekThroughTheRunningGraphAppendsTheStreamFromThereToAValidFile)
{
    CPushSource::Config config;
    config.m_llTotalFrames = 22050;
    BuildGraph(config);
    ASSERT_EQ(S_OK, m_pWriter->SetFileName(m_Path.c_str(), nullptr));
    QueryGraphSeeking();
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    LONG lCode = 0;
    ASSERT_EQ(S_OK, m_pEvent->WaitForCompletion(kWaitMs, &lCode));
    ASSERT_EQ(EC_COMPLETE, lCode);
    // Events left over from the first pass are removed, so that the wait after the seek cannot be
    // satisfied by an old completion.
    DrainEvents(m_pEvent);

    // Still running: the source flushes the writer and streams from 0.25 s (frame 11025)
    // to the end once more, and the writer completes again.
    LONGLONG llPosition = 2500000;
    ASSERT_EQ(S_OK, m_pGraphSeeking->SetPositions(&llPosition, AM_SEEKING_AbsolutePositioning,
                                                  nullptr, AM_SEEKING_NoPositioning));
    ASSERT_EQ(S_OK, WaitForCompleteEvent());
    // The count goes on across the flush: 22050 frames of the first pass and 11025 of the second
    // make 33075.
    EXPECT_EQ(22050 + 11025, m_pWriter->FramesWritten());

    // The file is the whole stream followed by its second half. 2500000 units at 44100 Hz are
    // 11025 frames, and the arguments of ExpectedBytes are a start and an end frame.
    std::vector<BYTE> expected = ExpectedBytes(config, 0, 22050);
    const std::vector<BYTE> tail = ExpectedBytes(config, 11025, 22050);
    expected.insert(expected.end(), tail.begin(), tail.end());
    // The first pass reads the file while the graph still runs, the second after Stop. Both must
    // find the same complete file, so the sizes have to be right by the end of the stream.
    for (int iRead = 0; iRead < 2; ++iRead)
    {
        SCOPED_TRACE(iRead == 0 ? "at end of stream" : "after stop");
        CWavFile file;
        ASSERT_EQ(S_OK, file.Read(m_Path.c_str()));
        EXPECT_EQ(file.FileSize() - 8, file.RiffSize());
        EXPECT_EQ(expected.size(), file.Data().size());
        EXPECT_TRUE(expected == file.Data());
        if (iRead == 0)
        {
            ASSERT_EQ(S_OK, m_pControl->Stop());
        }
    }
}

}  // namespace
