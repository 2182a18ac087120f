// Each filter kind in the platform's filter graph between the test source and sink: the calls
// a plug-in sees over a whole life; for the in-place filter, error reports as the graph's
// event queue gives them, the tail drain, and a flush while the sink holds a sample.
#include <gtest/gtest.h>

#include <control.h>
#include <evcode.h>

#include <algorithm>
#include <functional>

#include "FilterTestSupport.h"
#include "PushSourcePin.h"
#include "RecordingSink.h"
#include "RecordingSinkPin.h"
#include "WatchedCall.h"

namespace
{
const DWORD kWaitMs = 20000;

class GraphTest : public FilterTest
{
protected:
    void SetUp() override
    {
        FilterTest::SetUp();
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, reinterpret_cast<void**>(&m_pGraph)));
        ASSERT_EQ(S_OK, m_pGraph->QueryInterface(IID_IMediaControl,
                                                 reinterpret_cast<void**>(&m_pControl)));
        ASSERT_EQ(S_OK,
                  m_pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&m_pEvents)));
        m_SourceConfig.m_llTotalFrames = 4410;  // ten buffers of 441 frames
    }
    void TearDown() override
    {
        if (m_pControl)
        {
            CallWithin("the final Stop", [this] { m_pControl->Stop(); });
            m_pControl->Release();
        }
        if (m_pEvents) m_pEvents->Release();
        if (m_pGraph)
        {
            EXPECT_EQ(0u, m_pGraph->Release());
        }
        if (m_pSource)
        {
            EXPECT_EQ(0u, m_pSource->Release());
        }
        if (m_pSink)
        {
            EXPECT_EQ(0u, m_pSink->Release());
        }
        if (m_pFilter)
        {
            EXPECT_EQ(0u, m_pFilter->Release());
        }
        EXPECT_EQ(0u, m_Factory.ReleaseObjects());
        FilterTest::TearDown();
    }

    // Creates the filter (if not yet) and the test filters, adds all three and connects.
    void Build()
    {
        HRESULT hr;
        if (!m_pFilter) m_pFilter = NewFilter(&m_Factory, &hr);
        ASSERT_NE(nullptr, m_pFilter);
        m_pProcessor = m_Factory.Last();
        ASSERT_EQ(S_OK, CPushSource::Create(m_SourceConfig, &m_pSource));
        ASSERT_EQ(S_OK, CRecordingSink::Create(m_SinkConfig, &m_pSink));
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSource, L"source"));
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(static_cast<IBaseFilter*>(m_pFilter), L"plug-in"));
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSink, L"sink"));
        IPin* pIn = m_pFilter->GetPin(0);
        IPin* pOut = m_pFilter->GetPin(1);
        ASSERT_EQ(S_OK, m_pGraph->ConnectDirect(m_pSource->OutputPin(), pIn, nullptr));
        ASSERT_EQ(S_OK, m_pGraph->ConnectDirect(pOut, m_pSink->InputPin(), nullptr));
    }

    // The graph's queued events with the given code, without waiting for more.
    std::vector<LONG_PTR> QueuedEvents(long lCode)
    {
        std::vector<LONG_PTR> params;
        long lEvent;
        LONG_PTR lParam1;
        LONG_PTR lParam2;
        while (m_pEvents->GetEvent(&lEvent, &lParam1, &lParam2, 0) == S_OK)
        {
            if (lEvent == lCode)
            {
                EXPECT_EQ(0, lParam2);
                params.push_back(lParam1);
            }
            m_pEvents->FreeEventParams(lEvent, lParam1, lParam2);
        }
        return params;
    }

    // Waits for the first event with the given code and returns its first parameter.
    // Events are taken without a wait inside GetEvent, between waits on the queue's
    // event handle of at most 50 ms each.
    HRESULT WaitForEvent(long lCode, LONG_PTR* plParam1)
    {
        OAEVENT hQueue = 0;
        if (FAILED(m_pEvents->GetEventHandle(&hQueue))) return E_UNEXPECTED;
        const ULONGLONG ullDeadline = GetTickCount64() + kWaitMs;
        for (;;)
        {
            long lEvent;
            LONG_PTR lParam1;
            LONG_PTR lParam2;
            if (m_pEvents->GetEvent(&lEvent, &lParam1, &lParam2, 0) == S_OK)
            {
                m_pEvents->FreeEventParams(lEvent, lParam1, lParam2);
                if (lEvent == lCode)
                {
                    *plParam1 = lParam1;
                    return S_OK;
                }
                continue;
            }
            const ULONGLONG ullNow = GetTickCount64();
            if (ullNow >= ullDeadline) return VFW_E_TIMEOUT;
            WaitForSingleObject(reinterpret_cast<HANDLE>(hQueue),
                                static_cast<DWORD>(std::min<ULONGLONG>(ullDeadline - ullNow, 50)));
        }
    }

    HRESULT SeekSourceTo(LONGLONG llPosition)
    {
        HRESULT hr = E_UNEXPECTED;
        CallWithin("a seek that flushes",
                   [&]
                   {
                       hr = m_pSource->OutputPin()->SetPositions(&llPosition,
                                                                 AM_SEEKING_AbsolutePositioning,
                                                                 nullptr, AM_SEEKING_NoPositioning);
                   });
        return hr;
    }

    CInPlaceFactoryDouble m_Factory{kClsidTestFilter, L"Graph filter"};
    CPushSource::Config m_SourceConfig;
    CRecordingSink::Config m_SinkConfig;
    IGraphBuilder* m_pGraph = nullptr;
    IMediaControl* m_pControl = nullptr;
    IMediaEvent* m_pEvents = nullptr;
    CTransformFilter* m_pFilter = nullptr;
    CProcessorDouble* m_pProcessor = nullptr;
    CPushSource* m_pSource = nullptr;
    CRecordingSink* m_pSink = nullptr;
};

// The processor's calls since the mark, without reference counting and without queries
// for interfaces that are not the plug-in contract's (the graph asks filters for many).
std::vector<std::string> Story(const std::vector<ProcessorCall>& calls, size_t nFrom,
                               bool bWithRefs = false)
{
    static const char* const names[] = {"QueryInterface",
                                        "AddRef",
                                        "Release",
                                        "GetPages",
                                        "Reserved4",
                                        "Reserved5",
                                        "GetStateSize",
                                        "GetState",
                                        "SetState",
                                        "CheckInputFormat",
                                        "SetInputFormat",
                                        "StartProcessing",
                                        "RenderTail",
                                        "StopProcessing",
                                        "ProcessInPlace",
                                        "ProcessInPlaceAt",
                                        "Echo",
                                        "CheckOutputFormat",
                                        "CheckFormatPair",
                                        "SetOutputFormat",
                                        "GetOutputBufferFrames",
                                        "ProcessBuffers",
                                        "SetOutputPin",
                                        "ProcessSample",
                                        "NotifyEndOfStream"};
    static_assert(sizeof(names) / sizeof(names[0]) == kProcessorSlots, "a name for every slot");
    std::vector<std::string> story;
    for (size_t i = nFrom; i < calls.size(); ++i)
    {
        const ProcessorCall& call = calls[i];
        if (!bWithRefs && (call.m_nSlot == SlotAddRef || call.m_nSlot == SlotRelease)) continue;
        std::string name = names[call.m_nSlot];
        if (call.m_nSlot == SlotQueryInterface)
        {
            if (call.m_iid == IID_IPlugInTimedProcessor)
                name += " timed";
            else if (call.m_iid == IID_IPlugInProcessor)
                name += " processor";
            else
                continue;
        }
        story.push_back(name);
    }
    return story;
}

// The graph above around a filter of each kind, its processor offering the timed
// interface too. The asynchronous processor delivers one buffer the length of each
// sample it is handed and, when told of the end of the stream, the end of stream; the
// sink takes the input's format, so every kind's output is the input's size.
class KindGraphTest : public GraphTest, public ::testing::WithParamInterface<WrapperKind>
{
protected:
    void MakeFilter()
    {
        m_Factory.m_ProcessorOptions.m_eKind = GetParam().m_eProcessor;
        m_Factory.m_ProcessorOptions.m_bOffersTimed = true;
        HRESULT hr;
        CWrapperProbe* pProbe = GetParam().m_pfnMake(&m_Factory, &hr, nullptr);
        ASSERT_NE(nullptr, pProbe) << hr;
        m_pFilter = pProbe->Filter();
        m_pProcessor = m_Factory.Last();
        m_pProcessor->SetSampleHook(
            [](IMediaSample* pSample, CTransformOutputPin* pPin)
            { return DeliverOne(pPin, pSample->GetActualDataLength()).second == S_OK; });
        m_pProcessor->SetEndOfStreamHook(
            [](IMediaSample*, CTransformOutputPin* pPin)
            { return CAsyncOutput::DeliverEndOfStream(pPin) == S_OK; });
        m_SinkConfig.m_wFormatTag = WAVE_FORMAT_PCM;
        m_SinkConfig.m_nChannels = 2;
        m_SinkConfig.m_nSamplesPerSec = 44100;
        m_SinkConfig.m_wBitsPerSample = 16;
    }
    ProcessorKind Kind() const { return GetParam().m_eProcessor; }
    // The name of the call that hands the kind's audio to the plug-in: the source's
    // samples carry times, so the in-place kind uses the timed interface.
    std::string ProcessingCall() const
    {
        switch (Kind())
        {
            case KindBufToBuf:
                return "ProcessBuffers";
            case KindAsync:
                return "ProcessSample";
            default:
                return "ProcessInPlaceAt";
        }
    }
    // What a start calls, with references: the in-place kind queries the timed interface
    // it holds until the stop, the asynchronous kind hands its output pin over first.
    std::vector<std::string> StartCalls() const
    {
        switch (Kind())
        {
            case KindBufToBuf:
                return {"StartProcessing"};
            case KindAsync:
                return {"SetOutputPin", "StartProcessing"};
            default:
                return {"QueryInterface timed", "StartProcessing"};
        }
    }
    std::vector<std::string> StopCalls() const
    {
        if (Kind() == KindInPlace) return {"StopProcessing", "Release"};
        return {"StopProcessing"};
    }
};

std::vector<std::string> Joined(std::vector<std::string> first,
                                const std::vector<std::string>& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

TEST_P(KindGraphTest, APlugInSeesItsCallsInContractOrderOverAWholeLife)
{
    MakeFilter();
    if (HasFatalFailure()) return;
    m_pProcessor->SetTail({{TRUE, 100, 0x33}});
    EXPECT_EQ((std::vector<std::string>{"AddRef", "QueryInterface processor", "Release"}),
              Story(m_pProcessor->Calls(), 0, true));

    m_SinkConfig.m_bHoldWhilePaused = true;
    m_SinkConfig.m_dwHoldTimeoutMs = 3 * kWaitMs;
    size_t nMark = m_pProcessor->Calls().size();
    Build();
    // Connection: only format questions and the setting of the formats, the input's
    // before the output's.
    const std::vector<std::string> connect = Story(m_pProcessor->Calls(), nMark);
    ASSERT_FALSE(connect.empty());
    const std::vector<std::string> formatCalls = {"CheckInputFormat",  "SetInputFormat",
                                                  "CheckOutputFormat", "CheckFormatPair",
                                                  "SetOutputFormat",   "GetOutputBufferFrames"};
    for (const std::string& name : connect)
    {
        EXPECT_NE(formatCalls.end(), std::find(formatCalls.begin(), formatCalls.end(), name))
            << name;
    }
    const auto itInput = std::find(connect.begin(), connect.end(), "SetInputFormat");
    EXPECT_NE(connect.end(), itInput);
    if (GetParam().m_bConverting)
    {
        const auto itOutput = std::find(connect.begin(), connect.end(), "SetOutputFormat");
        EXPECT_LT(itInput, itOutput);
        EXPECT_NE(connect.end(), itOutput);
        EXPECT_EQ("GetOutputBufferFrames", connect.back()) << "buffers follow the output format";
    }
    else
    {
        EXPECT_EQ("SetInputFormat", connect.back());
    }

    // Pause: the start, then the first sample, which the sink holds.
    nMark = m_pProcessor->Calls().size();
    CallWithin("Pause", [this] { m_pControl->Pause(); });
    ASSERT_EQ(S_OK, m_pSink->WaitForHold(kWaitMs));
    EXPECT_EQ(Joined(StartCalls(), {ProcessingCall()}), Story(m_pProcessor->Calls(), nMark));

    // A flush while the sink holds that sample: stop (the in-place kind dropping the
    // timed interface), start again; then the restarted stream's first sample is held.
    nMark = m_pProcessor->Calls().size();
    ASSERT_EQ(S_OK, SeekSourceTo(0));
    ASSERT_EQ(S_OK, m_pSink->WaitForHold(kWaitMs));
    EXPECT_EQ(Joined(Joined(StopCalls(), StartCalls()), {ProcessingCall()}),
              Story(m_pProcessor->Calls(), nMark, true));
    EXPECT_EQ(1, m_pSink->Count(CRecordingSink::EventBeginFlush));
    EXPECT_EQ(1, m_pSink->Count(CRecordingSink::EventEndFlush));

    // Run to the end: every buffer, then the tail (the asynchronous kind is told of the
    // end instead and ends the stream itself), then the end of stream.
    nMark = m_pProcessor->Calls().size() - 1;  // from the held sample on
    m_pSink->ClearRecords();
    CallWithin("Run", [this] { m_pControl->Run(); });
    ASSERT_EQ(S_OK, m_pSink->WaitForEndOfStream(kWaitMs));
    std::vector<std::string> expected(10, ProcessingCall());
    if (Kind() == KindAsync)
        expected.push_back("NotifyEndOfStream");
    else
        expected.insert(expected.end(), {"RenderTail", "RenderTail"});
    EXPECT_EQ(expected, Story(m_pProcessor->Calls(), nMark));
    std::vector<ProcessorCall> processed;
    const std::vector<ProcessorCall> calls = m_pProcessor->Calls();
    for (size_t i = nMark; i < calls.size(); ++i)
    {
        if (Story({calls[i]}, 0) == std::vector<std::string>{ProcessingCall()})
            processed.push_back(calls[i]);
    }
    ASSERT_EQ(10u, processed.size());
    for (size_t k = 0; k < processed.size(); ++k)
    {
        // Frames for the in-place and buffer-to-buffer calls, bytes for the whole sample.
        EXPECT_EQ(Kind() == KindAsync ? 1764 : 441, processed[k].m_lCount);
        if (Kind() == KindInPlace)
        {
            EXPECT_EQ(static_cast<LONGLONG>(441 * k), processed[k].m_llPosition);
        }
    }
    const std::vector<CRecordingSink::Event> events = m_pSink->Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(CRecordingSink::EventEndOfStream, events.back().m_eKind);
    const std::vector<CRecordingSink::Event> samples = m_pSink->Samples();
    ASSERT_FALSE(samples.empty());
    // The tail's 100 frames; the asynchronous kind's last delivery.
    EXPECT_EQ(Kind() == KindAsync ? 1764 : 400, samples.back().m_cbData);

    // Stop: stop, and the in-place kind's timed interface goes.
    nMark = m_pProcessor->Calls().size();
    CallWithin("Stop", [this] { m_pControl->Stop(); });
    EXPECT_EQ(StopCalls(), Story(m_pProcessor->Calls(), nMark, true));

    // Release: the graph lets go of the filter, then the filter of the processor.
    m_pControl->Release();
    m_pControl = nullptr;
    m_pEvents->Release();
    m_pEvents = nullptr;
    EXPECT_EQ(0u, m_pGraph->Release());
    m_pGraph = nullptr;
    nMark = m_pProcessor->Calls().size();
    EXPECT_EQ(0u, m_pFilter->Release());
    m_pFilter = nullptr;
    EXPECT_EQ((std::vector<std::string>{"Release"}), Story(m_pProcessor->Calls(), nMark, true));
    EXPECT_EQ(1, m_pProcessor->RefCount());
}

INSTANTIATE_FOR_EVERY_WRAPPER(KindGraphTest);

TEST_F(GraphTest, AFailingStartFailsThePauseAndTheGraphReportsErrorAbort)
{
    HRESULT hr;
    m_pFilter = NewFilter(&m_Factory, &hr);
    ASSERT_NE(nullptr, m_pFilter);
    m_Factory.Last()->SetAnswer(SlotStartProcessing, FALSE);
    Build();
    HRESULT hrPause = S_OK;
    CallWithin("Pause", [&] { hrPause = m_pControl->Pause(); });
    EXPECT_TRUE(FAILED(hrPause)) << std::hex << hrPause;
    // One report per start the graph attempted, each with E_FAIL.
    const std::vector<LONG_PTR> aborts = QueuedEvents(EC_ERRORABORT);
    ASSERT_FALSE(aborts.empty());
    EXPECT_EQ(m_pProcessor->CountOf(SlotStartProcessing), aborts.size());
    for (LONG_PTR lParam1 : aborts) EXPECT_EQ(static_cast<LONG_PTR>(E_FAIL), lParam1);
}

TEST_F(GraphTest, AFailingProcessingCallIsReportedAndNothingIsDelivered)
{
    HRESULT hr;
    m_pFilter = NewFilter(&m_Factory, &hr);
    ASSERT_NE(nullptr, m_pFilter);
    m_Factory.Last()->SetAnswer(SlotProcessInPlace, FALSE);
    Build();
    CallWithin("Run", [this] { m_pControl->Run(); });
    LONG_PTR lParam1 = 0;
    ASSERT_EQ(S_OK, WaitForEvent(EC_ERRORABORT, &lParam1));
    EXPECT_EQ(static_cast<LONG_PTR>(E_FAIL), lParam1);
    CallWithin("Stop", [this] { m_pControl->Stop(); });
    // The source gives up after the failed delivery.
    EXPECT_EQ(1u, m_pProcessor->CountOf(SlotProcessInPlace));
    EXPECT_EQ(0, m_pSink->Count(CRecordingSink::EventSample));
    EXPECT_TRUE(QueuedEvents(EC_ERRORABORT).empty());
}

TEST_F(GraphTest, AFailingStopInAFlushIsReportedTwiceWhileTheSinkHoldsASample)
{
    m_SinkConfig.m_bHoldWhilePaused = true;
    m_SinkConfig.m_dwHoldTimeoutMs = 3 * kWaitMs;
    Build();
    CallWithin("Pause", [this] { m_pControl->Pause(); });
    ASSERT_EQ(S_OK, m_pSink->WaitForHold(kWaitMs));
    QueuedEvents(EC_ERRORABORT);
    m_pProcessor->SetAnswer(SlotStopProcessing, FALSE);

    ASSERT_EQ(S_OK, SeekSourceTo(0));
    EXPECT_EQ((std::vector<LONG_PTR>{static_cast<LONG_PTR>(E_FAIL), static_cast<LONG_PTR>(E_FAIL)}),
              QueuedEvents(EC_ERRORABORT));
    // The held sample was released by the flush reaching the sink, and nothing waited
    // behind it; the restart followed the end of the flush.
    EXPECT_EQ(1, m_pSink->Count(CRecordingSink::EventBeginFlush));
    EXPECT_EQ(2u, m_pProcessor->CountOf(SlotStartProcessing));
    m_pProcessor->SetAnswer(SlotStopProcessing, TRUE);
}

TEST_F(GraphTest, TheTailIsDeliveredAfterTheStreamAndBeforeItsEnd)
{
    m_SourceConfig.m_llTotalFrames = 4 * 441;
    m_SinkConfig.m_bRecordData = true;
    HRESULT hr;
    m_pFilter = NewFilter(&m_Factory, &hr);
    ASSERT_NE(nullptr, m_pFilter);
    m_Factory.Last()->SetTail({{TRUE, -1, 0x33}, {TRUE, 3, 0x44}});
    m_Factory.Last()->SetProcessAdd(1);
    Build();
    CallWithin("Run", [this] { m_pControl->Run(); });
    ASSERT_EQ(S_OK, m_pSink->WaitForEndOfStream(kWaitMs));

    const std::vector<CRecordingSink::Event> events = m_pSink->Events();
    std::vector<LONG> lengths;
    for (const CRecordingSink::Event& e : events)
    {
        if (e.m_eKind == CRecordingSink::EventSample)
            lengths.push_back(e.m_cbData);
        else
            EXPECT_EQ(CRecordingSink::EventEndOfStream, e.m_eKind);
    }
    EXPECT_EQ(CRecordingSink::EventEndOfStream, events.back().m_eKind);
    EXPECT_EQ((std::vector<LONG>{1764, 1764, 1764, 1764, 1764, 12}), lengths);

    // The stream went through the processor; the tail is what it rendered.
    const std::vector<BYTE> data = m_pSink->Data();
    ASSERT_EQ(static_cast<size_t>(5 * 1764 + 12), data.size());
    std::vector<BYTE> rendered(4 * 1764);
    CPushSource::Render(m_SourceConfig, 0, 4 * 441, rendered.data());
    for (size_t i = 0; i < rendered.size(); ++i)
    {
        if (static_cast<BYTE>(rendered[i] + 1) != data[i])
        {
            ADD_FAILURE() << "processed byte " << i << " differs";
            break;
        }
    }
    EXPECT_EQ(std::vector<BYTE>(1764, 0x33),
              std::vector<BYTE>(data.begin() + 4 * 1764, data.begin() + 5 * 1764));
    EXPECT_EQ(std::vector<BYTE>(12, 0x44), std::vector<BYTE>(data.begin() + 5 * 1764, data.end()));
}
}  // namespace
