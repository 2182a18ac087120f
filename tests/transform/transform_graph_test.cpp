// Both transform shapes in the platform's graph between the pushing test source (its own
// streaming thread) and a renderer: whole runs to EC_COMPLETE, repeated runs, seeking
// while running, and the stop and flush cases where a thread is blocked downstream.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "PcmTypes.h"
#include "CheckingSink.h"
#include "FilterKinds.h"
#include "PushSource.h"
#include "PushSourcePin.h"
#include "RecordingSink.h"
#include "RecordingSinkPin.h"
#include "TestHelpers.h"
#include "platformguids.h"

namespace
{

// Runs a source, the filter under test and a renderer in one graph and checks what arrives at the
// far end. Build makes the filters and finds their pins, Connect joins them, and a test then
// changes state or seeks while samples arrive on the source's thread. The expected bytes come from
// applying the filters' own static conversion functions to the source's rendered stream. Hook
// counters read through Counts() are compared with the events the sink recorded. TearDown requires
// reference counts and the base-class object count to return to their starting values, so a test
// must release the interfaces it queries.
const DWORD kWaitMs = 10000;

// 44100 frames in buffers of 441 make exactly 100 buffers of 10 ms, which is where the sample
// counts of 100 in the tests come from. Changing either number changes those expectations.
CPushSource::Config OneSecondOfStereo()
{
    CPushSource::Config config;
    config.m_nChannels = 2;
    config.m_nSamplesPerSec = 44100;
    config.m_cFramesPerBuffer = 441;
    config.m_llTotalFrames = 44100;
    return config;
}

// What the filter under test makes of the source's whole stream.
std::vector<BYTE> ExpectedOutput(const FilterKind& kind, const CPushSource::Config& config)
{
    // Four bytes a frame means two channels of two bytes, so this holds for the stereo
    // configuration only: 44100 frames give 176400 bytes.
    std::vector<BYTE> input(static_cast<size_t>(config.m_llTotalFrames) * 4);
    CPushSource::Render(config, 0, static_cast<LONG>(config.m_llTotalFrames), input.data());
    // The kind is recognised by its factory function. Whatever is not the pass-through is taken to
    // be the downmix, so a third kind would need a branch of its own here.
    if (kind.m_pfnMake == kPassThrough.m_pfnMake)
    {
        CPassThroughFilter::Negate(input.data(), static_cast<long>(input.size()));
        return input;
    }
    // Two channels become one, so the output has half the bytes: 176400 in, 88200 out.
    std::vector<BYTE> output(input.size() / 2);
    CStereoToMonoFilter::Downmix(input.data(), static_cast<long>(input.size()), output.data());
    return output;
}

// Source, filter under test and a renderer in one graph. The renderer is the recording
// sink, or the platform's Null Renderer where the graph must seek through it.
class TransformGraph : public ::testing::TestWithParam<FilterKind>
{
protected:
    // The baseline is taken before any filter exists, so that TearDown can tell a leaked object
    // from one that was already there.
    void SetUp() override { m_cObjectsBefore = CBaseObject::ObjectsActive(); }

    // A null pSink selects the Null Renderer, and m_pSink then stays null, so such a test cannot
    // use the sink's records. The return type has to be void because the ASSERT macros return from
    // the function they stand in.
    void Build(const CPushSource::Config& source, const CRecordingSink::Config* pSink)
    {
        ASSERT_EQ(S_OK, m_Graph.Created());
        ASSERT_EQ(S_OK, CPushSource::Create(source, &m_pSource));
        m_pObject = GetParam().m_pfnMake(nullptr, 0);
        // The one owned reference is kept in m_pFilter. m_pObject is the same object seen as its
        // class, needed for GetPin and the counters, and must not be released as well.
        m_pFilter = TakeFirstReference(m_pObject);
        ASSERT_NE(nullptr, m_pFilter);
        if (pSink)
        {
            ASSERT_EQ(S_OK, CRecordingSink::Create(*pSink, &m_pSink));
            // Both pointers share the single reference from Create, which TearDown gives back
            // through m_pRenderer.
            m_pRenderer = m_pSink;
        }
        else
        {
            ASSERT_EQ(S_OK,
                      CoCreateInstance(CLSID_DspNullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IBaseFilter, reinterpret_cast<void**>(&m_pRenderer)));
        }
        ASSERT_EQ(S_OK, m_Graph.Add(m_pSource, L"Source"));
        ASSERT_EQ(S_OK, m_Graph.Add(m_pFilter, L"Filter"));
        ASSERT_EQ(S_OK, m_Graph.Add(m_pRenderer, L"Renderer"));
        // These pins are held by reference until TearDown. On the filter under test, index 0 is
        // the input and index 1 the output.
        m_pSourceOut = PinOf(m_pSource, 0);
        m_pIn = PinOf(m_pObject, 0);
        m_pOut = PinOf(m_pObject, 1);
        // Looked up by direction because the renderer may be either of two classes, and this works
        // through IBaseFilter alone.
        m_pRendererIn = FindPinByDirection(m_pRenderer, PINDIR_INPUT);
        ASSERT_NE(nullptr, m_pRendererIn);
    }

    // The graph's intelligent Connect, or ConnectDirect.
    void Connect(bool bDirect)
    {
        // ConnectDirect joins exactly these two pins, and the null media type leaves the format to
        // them. The graph builder's Connect is allowed to put other filters in between.
        if (bDirect)
        {
            ASSERT_EQ(S_OK, m_Graph.Graph2()->ConnectDirect(m_pSourceOut, m_pIn, nullptr));
            ASSERT_EQ(S_OK, m_Graph.Graph2()->ConnectDirect(m_pOut, m_pRendererIn, nullptr));
        }
        else
        {
            ASSERT_EQ(S_OK, m_Graph.Builder()->Connect(m_pSourceOut, m_pIn));
            ASSERT_EQ(S_OK, m_Graph.Builder()->Connect(m_pOut, m_pRendererIn));
        }
    }

    // The order matters: stop the streaming, drop the pins, drop the graph, then drop the test's
    // own filter references. The graph refers to its filters, so their counts can reach zero only
    // after it has gone. The null checks let this run after a Build that gave up half way.
    void TearDown() override
    {
        if (m_Graph.Control()) m_Graph.Control()->Stop();
        // A base-class pin counts its references on its filter, so a pin still held here would
        // keep that filter's final count above zero.
        for (IPin** ppPin : {&m_pSourceOut, &m_pIn, &m_pOut, &m_pRendererIn})
        {
            if (*ppPin) (*ppPin)->Release();
        }
        EXPECT_EQ(0u, m_Graph.Release());
        if (m_pSource)
        {
            EXPECT_EQ(0u, static_cast<IBaseFilter*>(m_pSource)->Release());
        }
        if (m_pFilter)
        {
            EXPECT_EQ(0u, m_pFilter->Release());
        }
        if (m_pRenderer)
        {
            EXPECT_EQ(0u, m_pRenderer->Release());
        }
        // Catches objects that no filter count shows, such as a leaked helper object derived from
        // CBaseObject.
        EXPECT_EQ(m_cObjectsBefore, CBaseObject::ObjectsActive());
    }

    // The two shapes are different classes, so the kind supplies the function that finds the
    // counters. The reference is into the filter and is valid only while m_pFilter holds it.
    StreamingCounters& Counts() { return GetParam().m_pfnCounts(m_pObject); }

    FILTER_STATE FilterState()
    {
        // Preset to a value that is no filter state, so a GetState that succeeds without writing
        // its result fails the comparison. The zero timeout means a transition still in progress
        // is not waited for.
        FILTER_STATE state = static_cast<FILTER_STATE>(0xdeadbeef);
        EXPECT_EQ(S_OK, m_pFilter->GetState(0, &state));
        return state;
    }

    // Members are destroyed in reverse order, so being declared first keeps this scope in force
    // until m_Graph has been destroyed.
    CComScope m_com;
    LONG m_cObjectsBefore = 0;
    CTestGraph m_Graph;
    CPushSource* m_pSource = nullptr;  // holds the creator's reference
    CBaseFilter* m_pObject = nullptr;  // borrowed from m_pFilter
    IBaseFilter* m_pFilter = nullptr;
    CRecordingSink* m_pSink = nullptr;  // borrowed from m_pRenderer, when it is the sink
    IBaseFilter* m_pRenderer = nullptr;
    IPin* m_pSourceOut = nullptr;
    IPin* m_pIn = nullptr;
    IPin* m_pOut = nullptr;
    IPin* m_pRendererIn = nullptr;
};

TEST_P(TransformGraph, IntelligentConnectAndRunDeliverTheWholeTransformedStreamToCompletion)
{
    const CRecordingSink::Config sink = CheckingSink();
    Build(OneSecondOfStereo(), &sink);
    Connect(false);
    ASSERT_EQ(S_OK, m_Graph.Control()->Run());
    EXPECT_EQ(EC_COMPLETE, m_Graph.WaitForCompletion(kWaitMs));
    // The comparison covers length, content and order in one step: 88200 bytes for the downmix,
    // 176400 for the pass-through. It is made after completion, when the whole stream has arrived.
    EXPECT_EQ(ExpectedOutput(GetParam(), OneSecondOfStereo()), m_pSink->Data());
    EXPECT_EQ(100, m_pSink->Count(CRecordingSink::EventSample));
    EXPECT_EQ(1, m_pSink->Count(CRecordingSink::EventEndOfStream));
    EXPECT_TRUE(m_pSink->Violations().empty());
    // Stop comes before the counters are checked because the stop hook has not run until then.
    EXPECT_EQ(S_OK, m_Graph.Control()->Stop());
    EXPECT_EQ(1, Counts().m_cStartStreaming);
    EXPECT_EQ(1, Counts().m_cStopStreaming);
    // One transform for each of the 100 source buffers, so none was split, merged or handled
    // twice.
    EXPECT_EQ(100, Counts().m_cTransform);
}

TEST_P(TransformGraph, DirectConnectionsPauseRunStopAndRunAgainRepeatTheStream)
{
    const CRecordingSink::Config sink = CheckingSink();
    Build(OneSecondOfStereo(), &sink);
    Connect(true);
    const std::vector<BYTE> once = ExpectedOutput(GetParam(), OneSecondOfStereo());
    // Counting from 1 lets the loop variable serve as the expected running total, as neither the
    // hook counters nor the sink's records are reset between runs.
    for (int run = 1; run <= 2; run++)
    {
        ASSERT_EQ(S_OK, m_Graph.Control()->Pause()) << run;
        EXPECT_EQ(State_Paused, FilterState()) << run;
        ASSERT_EQ(S_OK, m_Graph.Control()->Run()) << run;
        // The graph's completion wait stays satisfied after the first run, so the
        // sink's own end-of-stream count marks the end of each run.
        EXPECT_EQ(S_OK, m_pSink->WaitForEvents(CRecordingSink::EventEndOfStream, run, kWaitMs))
            << run;
        EXPECT_EQ(EC_COMPLETE, m_Graph.WaitForCompletion(kWaitMs)) << run;
        EXPECT_EQ(S_OK, m_Graph.Control()->Stop()) << run;
        EXPECT_EQ(State_Stopped, FilterState()) << run;
        // Pause followed by Run adds a single start, because streaming begins on leaving the
        // stopped state and the later Run finds it already going.
        EXPECT_EQ(run, Counts().m_cStartStreaming) << run;
        EXPECT_EQ(run, Counts().m_cStopStreaming) << run;
        // The sink appends, so its data is one stream long after the first run and two after the
        // second.
        EXPECT_EQ(once.size() * run, m_pSink->Data().size()) << run;
    }
    std::vector<BYTE> twice = once;
    // The second half equals the first only if the source goes back to its first frame after a
    // Stop.
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(twice, m_pSink->Data());
    EXPECT_TRUE(m_pSink->Violations().empty());
}

TEST_P(TransformGraph, GraphSeeksThroughTheOutputPinAndTheFlushPassesThroughTheFilter)
{
    CPushSource::Config source = OneSecondOfStereo();
    source.m_llTotalFrames = 44100LL * 600;  // long enough to be running when the seek comes
    Build(source, nullptr);
    Connect(true);

    IMediaSeeking* pSeeking = m_Graph.Seeking();
    LONGLONG llDuration = 0;
    EXPECT_EQ(S_OK, pSeeking->GetDuration(&llDuration));
    // 600 seconds in units of 100 ns: 600 * 10000000 = 6000000000, too large for 32 bits.
    EXPECT_EQ(6000000000LL, llDuration);
    IMediaSeeking* pPinSeeking = nullptr;
    ASSERT_EQ(S_OK,
              m_pOut->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pPinSeeking)));
    // Cleared so that the second check cannot pass on the value left by the first.
    llDuration = 0;
    EXPECT_EQ(S_OK, pPinSeeking->GetDuration(&llDuration));
    EXPECT_EQ(6000000000LL, llDuration);
    pPinSeeking->Release();

    // The Null Renderer may finish its transition after Run returns (S_FALSE).
    const HRESULT hrRun = m_Graph.Control()->Run();
    ASSERT_TRUE(hrRun == S_OK || hrRun == S_FALSE) << hrRun;
    // 599.5 seconds, leaving 0.5 of the 600 seconds to be streamed before completion.
    LONGLONG llPosition = 5995000000LL;  // half a second before the end
    // NoPositioning leaves the stop position as it is, which is why its pointer may be null.
    EXPECT_EQ(S_OK, pSeeking->SetPositions(&llPosition, AM_SEEKING_AbsolutePositioning, nullptr,
                                           AM_SEEKING_NoPositioning));
    EXPECT_EQ(EC_COMPLETE, m_Graph.WaitForCompletion(kWaitMs));
    // A lower bound, since the test does not fix how many flushes the graph issues for one seek.
    // The next check requires that each begin has its end.
    EXPECT_LE(1, Counts().m_cBeginFlush);
    EXPECT_EQ(Counts().m_cBeginFlush.load(), Counts().m_cEndFlush.load());
    EXPECT_LE(1, Counts().m_cNewSegment);
    // The input pin keeps the start time of the latest segment, so this shows that the seek target
    // itself came through and not just some new segment.
    EXPECT_EQ(5995000000LL, static_cast<CBasePin*>(m_pObject->GetPin(0))->CurrentStartTime());
    EXPECT_EQ(S_OK, m_Graph.Control()->Stop());
}

// Each IMediaSeeking call on the output pin must give the upstream pin's own answer.
TEST_P(TransformGraph, EverySeekingCallOnTheOutputPinGetsTheUpstreamPinsAnswer)
{
    // The graph is never run in this test, so no position moves between the two calls that are
    // compared.
    const CRecordingSink::Config sink;
    Build(OneSecondOfStereo(), &sink);
    Connect(true);
    IMediaSeeking* pThrough = nullptr;
    IMediaSeeking* pUpstream = nullptr;
    ASSERT_EQ(S_OK, m_pOut->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pThrough)));
    ASSERT_EQ(S_OK, m_pSourceOut->QueryInterface(IID_IMediaSeeking,
                                                 reinterpret_cast<void**>(&pUpstream)));

    // One entry makes one call and packs whatever it returns into two LONGLONGs, so a single loop
    // can compare calls with quite different signatures. The label names the entry in a failure.
    struct Call
    {
        const char* m_pLabel;
        std::function<HRESULT(IMediaSeeking*, LONGLONG*, LONGLONG*)> m_Call;
    };
    // The order counts: the last entry reads back what SetPositions set just before it.
    const Call calls[] = {
        {"GetCapabilities",
         [](IMediaSeeking* p, LONGLONG* a, LONGLONG*)
         {
             DWORD d = 0;
             const HRESULT hr = p->GetCapabilities(&d);
             *a = d;
             return hr;
         }},
        {"CheckCapabilities",
         [](IMediaSeeking* p, LONGLONG* a, LONGLONG*)
         {
             // The mask is both input and output, so the value handed back is compared as well as
             // the result code.
             DWORD d = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetDuration;
             const HRESULT hr = p->CheckCapabilities(&d);
             *a = d;
             return hr;
         }},
        {"IsFormatSupported media time", [](IMediaSeeking* p, LONGLONG*, LONGLONG*)
         { return p->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME); }},
        {"IsFormatSupported frames", [](IMediaSeeking* p, LONGLONG*, LONGLONG*)
         { return p->IsFormatSupported(&TIME_FORMAT_FRAME); }},
        {"QueryPreferredFormat",
         [](IMediaSeeking* p, LONGLONG* a, LONGLONG*)
         {
             // A GUID does not fit the LONGLONG slots, so it is reduced to 1 for media time and 0
             // for anything else.
             GUID g = GUID_NULL;
             const HRESULT hr = p->QueryPreferredFormat(&g);
             *a = g == TIME_FORMAT_MEDIA_TIME;
             return hr;
         }},
        {"GetTimeFormat",
         [](IMediaSeeking* p, LONGLONG* a, LONGLONG*)
         {
             GUID g = GUID_NULL;
             const HRESULT hr = p->GetTimeFormat(&g);
             *a = g == TIME_FORMAT_MEDIA_TIME;
             return hr;
         }},
        {"IsUsingTimeFormat", [](IMediaSeeking* p, LONGLONG*, LONGLONG*)
         { return p->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME); }},
        {"SetTimeFormat frames", [](IMediaSeeking* p, LONGLONG*, LONGLONG*)
         { return p->SetTimeFormat(&TIME_FORMAT_FRAME); }},
        {"GetDuration", [](IMediaSeeking* p, LONGLONG* a, LONGLONG*) { return p->GetDuration(a); }},
        {"GetStopPosition",
         [](IMediaSeeking* p, LONGLONG* a, LONGLONG*) { return p->GetStopPosition(a); }},
        {"GetCurrentPosition",
         [](IMediaSeeking* p, LONGLONG* a, LONGLONG*) { return p->GetCurrentPosition(a); }},
        {"ConvertTimeFormat",
         [](IMediaSeeking* p, LONGLONG* a, LONGLONG*) {
             return p->ConvertTimeFormat(a, &TIME_FORMAT_MEDIA_TIME, 1234567,
                                         &TIME_FORMAT_MEDIA_TIME);
         }},
        {"GetPositions",
         [](IMediaSeeking* p, LONGLONG* a, LONGLONG* b) { return p->GetPositions(a, b); }},
        {"GetAvailable",
         [](IMediaSeeking* p, LONGLONG* a, LONGLONG* b) { return p->GetAvailable(a, b); }},
        {"GetRate",
         [](IMediaSeeking* p, LONGLONG* a, LONGLONG*)
         {
             // Scaled by 1000 before the conversion to an integer, so a rate of 1.0 becomes 1000
             // and 1.5 would become 1500 instead of being cut to 1.
             double d = 0;
             const HRESULT hr = p->GetRate(&d);
             *a = static_cast<LONGLONG>(d * 1000);
             return hr;
         }},
        {"SetRate", [](IMediaSeeking* p, LONGLONG*, LONGLONG*) { return p->SetRate(1.0); }},
        {"GetPreroll", [](IMediaSeeking* p, LONGLONG* a, LONGLONG*) { return p->GetPreroll(a); }},
        {"SetPositions",
         [](IMediaSeeking* p, LONGLONG* a, LONGLONG* b)
         {
             *a = 2500000;
             *b = 7500000;
             // 0.25 s and 0.75 s, both inside the one-second stream.
             return p->SetPositions(a, AM_SEEKING_AbsolutePositioning, b,
                                    AM_SEEKING_AbsolutePositioning);
         }},
        {"GetPositions after SetPositions",
         [](IMediaSeeking* p, LONGLONG* a, LONGLONG* b) { return p->GetPositions(a, b); }},
    };
    for (const Call& call : calls)
    {
        // Both sides start from the same pattern. An output neither call writes still compares
        // equal, while one written on a single side shows up as a difference.
        LONGLONG throughA = 0x5a5a5a5a, throughB = 0x5a5a5a5a;
        LONGLONG upstreamA = 0x5a5a5a5a, upstreamB = 0x5a5a5a5a;
        const HRESULT hrThrough = call.m_Call(pThrough, &throughA, &throughB);
        const HRESULT hrUpstream = call.m_Call(pUpstream, &upstreamA, &upstreamB);
        EXPECT_EQ(hrUpstream, hrThrough) << call.m_pLabel;
        EXPECT_EQ(upstreamA, throughA) << call.m_pLabel;
        EXPECT_EQ(upstreamB, throughB) << call.m_pLabel;
    }
    LONGLONG llCurrent = 0, llStop = 0;
    // The loop proves only that both pins agree. This checks the positions against known numbers,
    // so that two equally wrong answers do not pass.
    EXPECT_EQ(S_OK, pThrough->GetPositions(&llCurrent, &llStop));
    EXPECT_EQ(2500000, llCurrent);
    EXPECT_EQ(7500000, llStop);
    pUpstream->Release();
    pThrough->Release();
}

TEST_P(TransformGraph, StopWhileTheSinkHoldsASampleCompletes)
{
    CRecordingSink::Config sink;
    // The sink keeps the streaming thread inside its Receive for as long as it is paused.
    sink.m_bHoldWhilePaused = true;
    Build(OneSecondOfStereo(), &sink);
    Connect(true);
    ASSERT_EQ(S_OK, m_Graph.Control()->Pause());
    // Without this wait, Stop could come before the first sample and the blocked case would not be
    // tested.
    ASSERT_EQ(S_OK, m_pSink->WaitForHold(kWaitMs));
    IMediaControl* pControl = m_Graph.Control();
    // The call gets a time limit, so a deadlock between Stop and the blocked thread becomes a
    // failure with a label.
    EXPECT_EQ(S_OK, CallWithin(kWaitMs, "graph Stop", [pControl] { return pControl->Stop(); }));
    EXPECT_EQ(State_Stopped, FilterState());
    EXPECT_EQ(1, Counts().m_cStopStreaming);
    EXPECT_FALSE(m_pSink->IsHolding());
}

// The streaming thread is blocked downstream, in our Receive, holding the receive lock:
// the flush must pass downstream without waiting for it.
TEST_P(TransformGraph, FlushWhileTheSinkHoldsASampleIsNotHeldUpByTheBlockedReceive)
{
    CRecordingSink::Config sink;
    sink.m_bHoldWhilePaused = true;
    Build(OneSecondOfStereo(), &sink);
    Connect(true);
    ASSERT_EQ(S_OK, m_Graph.Control()->Pause());
    ASSERT_EQ(S_OK, m_pSink->WaitForHold(kWaitMs));
    // A local copy, because a lambda cannot capture a data member by name.
    IPin* pIn = m_pIn;
    EXPECT_EQ(S_OK, CallWithin(kWaitMs, "BeginFlush", [pIn] { return pIn->BeginFlush(); }));
    // The hold has to be over as soon as BeginFlush returns, which shows the flush reached the
    // sink while the sample was still held.
    EXPECT_FALSE(m_pSink->IsHolding());
    EXPECT_EQ(S_OK, CallWithin(kWaitMs, "EndFlush", [pIn] { return pIn->EndFlush(); }));
    EXPECT_EQ(1, Counts().m_cBeginFlush);
    EXPECT_EQ(1, Counts().m_cEndFlush);
    // The sink sees each flush call once, matching the filter's own counters, so nothing was lost
    // or repeated on the way.
    EXPECT_EQ(1, m_pSink->Count(CRecordingSink::EventBeginFlush));
    EXPECT_EQ(1, m_pSink->Count(CRecordingSink::EventEndFlush));
    IMediaControl* pControl = m_Graph.Control();
    EXPECT_EQ(S_OK, CallWithin(kWaitMs, "graph Stop", [pControl] { return pControl->Stop(); }));
}

// The sink keeps every sample, so the streaming thread soon waits for a buffer that
// never comes back. Stopping the filter alone must decommit and so release it.
TEST_P(TransformGraph, StopWhileTheAllocatorIsStarvedReleasesTheWaitingThread)
{
    CRecordingSink::Config sink;
    sink.m_bRetainSamples = true;
    Build(OneSecondOfStereo(), &sink);
    Connect(true);
    ASSERT_EQ(S_OK, m_Graph.Control()->Run());
    ASSERT_EQ(S_OK, m_pSink->WaitForSamples(1, kWaitMs));
    // Only the filter under test is stopped. The source and sink are still running, so neither of
    // them can be what frees the thread.
    IBaseFilter* pFilter = m_pFilter;
    EXPECT_EQ(S_OK, CallWithin(kWaitMs, "filter Stop", [pFilter] { return pFilter->Stop(); }));
    EXPECT_EQ(State_Stopped, FilterState());
    EXPECT_EQ(1, Counts().m_cStopStreaming);
    // Fewer than the full 100 samples arrived, which shows that the stream was cut short and did
    // not simply finish before the stop.
    EXPECT_GT(100, m_pSink->Count(CRecordingSink::EventSample));
    IMediaControl* pControl = m_Graph.Control();
    EXPECT_EQ(S_OK, CallWithin(kWaitMs, "graph Stop", [pControl] { return pControl->Stop(); }));
}

TEST_P(TransformGraph, ReleasingARunningGraphStopsAndFreesEverything)
{
    CPushSource::Config source = OneSecondOfStereo();
    // Ten minutes of stream, so that the data does not run out before the graph is released.
    source.m_llTotalFrames = 44100LL * 600;
    const CRecordingSink::Config sink;
    Build(source, &sink);
    Connect(true);
    ASSERT_EQ(S_OK, m_Graph.Control()->Run());
    ASSERT_EQ(S_OK, m_pSink->WaitForSamples(1, kWaitMs));
    // Released here and set to null, so that TearDown does not release them a second time.
    for (IPin** ppPin : {&m_pSourceOut, &m_pIn, &m_pOut, &m_pRendererIn})
    {
        (*ppPin)->Release();
        *ppPin = nullptr;
    }
    CTestGraph* pGraph = &m_Graph;
    // The remaining reference count is passed off as an HRESULT to suit CallWithin. Zero means
    // this was the graph's last reference.
    EXPECT_EQ(0, CallWithin(kWaitMs, "graph Release",
                            [pGraph] { return static_cast<HRESULT>(pGraph->Release()); }));
    // The filter outlives the graph through m_pFilter, so its state and counters can still be
    // read.
    EXPECT_EQ(State_Stopped, FilterState());
    EXPECT_EQ(1, Counts().m_cStopStreaming);
    IPin* pPeer = Poison<IPin>();
    // The output pin must have been disconnected when the graph went, not left pointing at the
    // renderer's pin.
    EXPECT_EQ(VFW_E_NOT_CONNECTED, m_pObject->GetPin(1)->ConnectedTo(&pPeer));
}

// Each test above runs once for each shape, with KindName supplying the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Shapes, TransformGraph, ::testing::Values(kStereoToMono, kPassThrough),
                         KindName);

}  // namespace
