// Misbehaving buffer-to-buffer and asynchronous plug-ins: factories without a name or a
// class identifier, a processor answering zero to every call, processing calls that fail or claim
// frames beyond the output's capacity, formats with a zero block alignment, a tail that never ends.
// Each gets a clear HRESULT, nothing wrong reaches the sink, and every object and processor goes
// with its last reference. Cases tested elsewhere for every kind: CreateInstance returning null or
// an object without the processor interface (PlugInConstructionTest), frames beyond the capacity
// and negative counts at Transform (BufToBufTransformTest), zero output frames
// (ConvertingFilterTest.BufferSizingFailuresComeBackAsTheirOwnResults), and asynchronous
// deliveries after StopProcessing and during a flush (AsyncFilterTest).
#include <gtest/gtest.h>

#include "PushSourcePin.h"
#include "RecordingSinkPin.h"
#include "ReliabilityGraph.h"
#include "TestStream.h"

namespace
{
// Every slot that answers a BOOL, both converting kinds' included.
const int kBoolSlots[] = {
    SlotGetState,        SlotSetState,         SlotCheckInputFormat,      SlotSetInputFormat,
    SlotStartProcessing, SlotRenderTail,       SlotStopProcessing,        SlotCheckOutputFormat,
    SlotCheckFormatPair, SlotSetOutputFormat,  SlotGetOutputBufferFrames, SlotProcessBuffers,
    SlotProcessSample,   SlotNotifyEndOfStream};

const WrapperKind kConvertingKinds[] = {kBufToBufKind, kAsyncKind};

class ConvertingMisbehaviourTest : public ReliabilityKindTest
{
protected:
    // A filter of the kind outside any graph, with one reference; its processor in *pp.
    CWrapperProbe* LoneFilter(CProcessorDouble** ppProcessor)
    {
        m_Factory.m_ProcessorOptions.m_eKind = m_pKind->m_eProcessor;
        HRESULT hr = kPoisonHr;
        CWrapperProbe* pProbe = m_pKind->m_pfnMake(&m_Factory, &hr, nullptr);
        EXPECT_EQ(S_OK, hr);
        *ppProcessor = m_Factory.Last();
        return pProbe;
    }
    // Runs the graph until the processor was called at least once at nSlot (or the
    // watchdog's time passed), then stops it. The source's thread, which ends at the
    // first failed Receive as a source does, tells why it ended.
    HRESULT RunUntilCalled(int nSlot)
    {
        EXPECT_TRUE(SUCCEEDED(ChangeState(State_Running)));
        EXPECT_TRUE(m_pProcessor->WaitForCalls(nSlot, 1, kWatchdogMs));
        Sleep(50);  // time for the failing Receive to return to the source
        EXPECT_EQ(S_OK, ChangeState(State_Stopped));
        return m_pSource->OutputPin()->LastThreadResult();
    }
};

// A factory without a class identifier.
class CNoClsidFactory : public CInPlaceFactoryDouble
{
public:
    CNoClsidFactory() : CInPlaceFactoryDouble(kClsidTestFilter, L"No class identifier") {}
    const CLSID* STDMETHODCALLTYPE GetClsid() override { return nullptr; }
};

HRESULT RegisterThroughSetup(IUnknown* pFilter)
{
    IAMovieSetup* pSetup = nullptr;
    HRESULT hr = pFilter->QueryInterface(IID_IAMovieSetup, reinterpret_cast<void**>(&pSetup));
    if (FAILED(hr)) return hr;
    hr = pSetup->Register();
    pSetup->Release();
    return hr;
}

// The cases of the buffer-to-buffer kind alone: its frame counts and its tail.
class BufToBufMisbehaviourTest : public ConvertingMisbehaviourTest
{
};

// The slot that takes the kind's samples.
int ProcessingSlot(const WrapperKind& kind)
{
    return kind.m_eProcessor == KindAsync ? SlotProcessSample : SlotProcessBuffers;
}
}  // namespace

// As for the in-place kind (MisbehavingPlugInTest): without a class identifier the filter
// has no class to persist or register under; without a name it cannot register. Both
// stream, and the asynchronous one delivers from its thread.
TEST_P(ConvertingMisbehaviourTest,
       NullNamesAndClassIdentifiersLeaveFiltersThatStreamButCannotRegister)
{
    CNoClsidFactory noClsid;
    noClsid.m_bKeepObjects = false;
    noClsid.m_ProcessorOptions.m_eKind = m_pKind->m_eProcessor;
    HRESULT hr = kPoisonHr;
    CWrapperProbe* pProbe = m_pKind->m_pfnMake(&noClsid, &hr, nullptr);
    ASSERT_NE(nullptr, pProbe);
    ASSERT_EQ(S_OK, hr);
    IBaseFilter* pLone = pProbe->Filter();
    IPersistStream* pPersist = nullptr;
    ASSERT_EQ(S_OK, pLone->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&pPersist)));
    CLSID clsid = kClsidOtherFilter;
    EXPECT_EQ(E_FAIL, pPersist->GetClassID(&clsid));
    EXPECT_EQ(kClsidOtherFilter, clsid);
    pPersist->Release();
    EXPECT_EQ(E_NOTIMPL, RegisterThroughSetup(pLone));
    EXPECT_EQ(0u, pLone->Release());

    m_Factory.m_pName = nullptr;
    BuildGraph();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(E_NOTIMPL, RegisterThroughSetup(FilterUnderTest()));
    ASSERT_TRUE(SUCCEEDED(ChangeState(State_Running)));
    EXPECT_EQ(S_OK, m_pSink->WaitForSamples(1, kWatchdogMs));
    EXPECT_EQ(S_OK, ChangeState(State_Stopped));
    EXPECT_EQ(0, DrainErrors());
    ReleaseGraph();
    EXPECT_EQ(m_cObjectsBefore, CBaseObject::ObjectsActive());
    EXPECT_EQ(m_cProcessorsBefore, CProcessorDouble::Live());
}

TEST_P(ConvertingMisbehaviourTest,
       AProcessorAnsweringZeroEverywhereIsRefusedAtEachStepWithAClearResult)
{
    CProcessorDouble* pLoneProcessor = nullptr;
    CWrapperProbe* pLone = LoneFilter(&pLoneProcessor);
    ASSERT_NE(nullptr, pLone);
    for (int nSlot : kBoolSlots) pLoneProcessor->SetAnswer(nSlot, FALSE);
    pLoneProcessor->SetStateSize(4);
    CTransformFilter* pFilter = pLone->Filter();
    // No input format is accepted, no output type is offered.
    const CMediaType pcm = AudioType(PcmFormat());
    EXPECT_EQ(S_FALSE, pFilter->GetPin(0)->QueryAccept(&pcm));
    EXPECT_EQ(E_INVALIDARG, pFilter->CheckInputType(&pcm));
    EXPECT_EQ(E_INVALIDARG, pFilter->CheckTransform(&pcm, &pcm));
    CMediaType offered;
    EXPECT_EQ(VFW_S_NO_MORE_ITEMS, pFilter->GetMediaType(0, &offered));
    // The state cannot be saved or loaded.
    IPersistStream* pPersist = nullptr;
    ASSERT_EQ(S_OK,
              pFilter->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&pPersist)));
    CTestStream saved;
    EXPECT_EQ(E_FAIL, pPersist->Save(&saved, TRUE));
    pPersist->Release();
    EXPECT_EQ(0u, pFilter->Release());

    // Connected, then zero to everything but the start and the stop: every sample fails
    // and is reported, and nothing reaches the sink.
    BuildGraph();
    ASSERT_FALSE(HasFatalFailure());
    m_pProcessor->SetSampleHook(nullptr);  // no delivery thread behind ProcessSample
    for (int nSlot : kBoolSlots)
        if (nSlot != SlotStartProcessing && nSlot != SlotStopProcessing)
            m_pProcessor->SetAnswer(nSlot, FALSE);
    EXPECT_EQ(E_FAIL, RunUntilCalled(ProcessingSlot(GetParam())));
    EXPECT_EQ(0, m_pSink->Count(CRecordingSink::EventSample));
    // A failed ProcessBuffers raises an error abort; a failed ProcessSample only fails the
    // Receive (the processor's own thread may still deliver what it holds).
    EXPECT_EQ(GetParam().m_eProcessor == KindBufToBuf ? 1 : 0, DrainErrors());
    const ProcessingStory story = TellStory(m_pProcessor->Calls());
    EXPECT_EQ(std::vector<std::string>{}, story.m_Faults);
    ReleaseGraph();
    EXPECT_EQ(m_cObjectsBefore, CBaseObject::ObjectsActive());
    EXPECT_EQ(m_cProcessorsBefore, CProcessorDouble::Live());
}

// A buffer-to-buffer processor claiming more frames than the output holds, or fewer than
// none, in a running graph: each sample fails with an error abort, nothing is delivered.
TEST_P(BufToBufMisbehaviourTest, FrameCountsBeyondTheOutputOrBelowZeroFailEverySampleInTheGraph)
{
    const LONG kCounts[] = {0x7FFFFFFF, 4411, -1};
    for (LONG cFrames : kCounts)
    {
        SCOPED_TRACE(cFrames);
        BuildGraph();
        ASSERT_FALSE(HasFatalFailure());
        m_pProcessor->SetFramesWritten(cFrames);
        EXPECT_EQ(E_FAIL, RunUntilCalled(SlotProcessBuffers));
        EXPECT_EQ(0, m_pSink->Count(CRecordingSink::EventSample));
        EXPECT_EQ(1, DrainErrors());
        EXPECT_EQ(std::vector<std::string>{}, m_pSink->Violations());
        ReleaseGraph();
        ASSERT_EQ(m_cObjectsBefore, CBaseObject::ObjectsActive());
        ASSERT_EQ(m_cProcessorsBefore, CProcessorDouble::Live());
    }
}

// Types whose block alignment is zero are refused on both pins before the plug-in is
// asked, so no frame count is ever divided by zero.
TEST_P(ConvertingMisbehaviourTest, ZeroBlockAlignmentIsRefusedOnBothPinsBeforeThePlugInIsAsked)
{
    CProcessorDouble* pProcessor = nullptr;
    CWrapperProbe* pProbe = LoneFilter(&pProcessor);
    ASSERT_NE(nullptr, pProbe);
    CTransformFilter* pFilter = pProbe->Filter();
    WAVEFORMATEX zero = PcmFormat();
    zero.nBlockAlign = 0;
    const CMediaType good = AudioType(PcmFormat());
    const CMediaType bad = AudioType(zero);
    pProcessor->ClearCalls();
    EXPECT_EQ(E_INVALIDARG, pFilter->CheckInputType(&bad));
    EXPECT_EQ(S_FALSE, pFilter->GetPin(0)->QueryAccept(&bad));
    EXPECT_EQ(E_INVALIDARG, pFilter->CheckTransform(&good, &bad));
    EXPECT_EQ(E_INVALIDARG, pFilter->CheckTransform(&bad, &good));
    EXPECT_EQ(0u, pProcessor->CountOf(SlotCheckInputFormat));
    EXPECT_EQ(0u, pProcessor->CountOf(SlotCheckOutputFormat));
    EXPECT_EQ(0u, pProcessor->CountOf(SlotCheckFormatPair));
    EXPECT_EQ(0u, pFilter->Release());
}

// A buffer-to-buffer tail that never ends keeps delivering until the graph stops, and the
// Stop ends it within the watchdog's time.
TEST_P(BufToBufMisbehaviourTest, ATailThatNeverEndsStopsWithTheGraph)
{
    BuildGraph();
    ASSERT_FALSE(HasFatalFailure());
    m_pProcessor->SetEndlessTail(TailStep());
    ASSERT_TRUE(SUCCEEDED(ChangeState(State_Running)));
    // Ten buffers from the source, then tail buffers for as long as the graph runs.
    ASSERT_EQ(S_OK, m_pSink->WaitForSamples(60, kWatchdogMs));
    EXPECT_EQ(S_OK, ChangeState(State_Stopped));
    EXPECT_LE(1u, m_pProcessor->CountOf(SlotRenderTail));
    ReleaseGraph();
    EXPECT_EQ(m_cObjectsBefore, CBaseObject::ObjectsActive());
    EXPECT_EQ(m_cProcessorsBefore, CProcessorDouble::Live());
}

// The same tail cut by a flush: the seek returns, the tail stops, and the restarted stream
// reaches the sink.
TEST_P(BufToBufMisbehaviourTest, ATailThatNeverEndsEndsWithAFlush)
{
    BuildGraph();
    ASSERT_FALSE(HasFatalFailure());
    m_pProcessor->SetEndlessTail(TailStep());
    ASSERT_TRUE(SUCCEEDED(ChangeState(State_Running)));
    ASSERT_EQ(S_OK, m_pSink->WaitForSamples(60, kWatchdogMs));
    ASSERT_EQ(S_OK, SeekSourceTo(0));
    EXPECT_EQ(1, m_pSink->Count(CRecordingSink::EventEndFlush));
    EXPECT_EQ(S_OK, ChangeState(State_Stopped));
    EXPECT_EQ(std::vector<std::string>{}, SamplesInsideFlushes(m_pSink->Events()));
    ReleaseGraph();
    EXPECT_EQ(m_cObjectsBefore, CBaseObject::ObjectsActive());
    EXPECT_EQ(m_cProcessorsBefore, CProcessorDouble::Live());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConvertingMisbehaviourTest, ::testing::ValuesIn(kConvertingKinds),
                         KindName);
INSTANTIATE_TEST_SUITE_P(Kinds, BufToBufMisbehaviourTest, ::testing::Values(kBufToBufKind),
                         KindName);
