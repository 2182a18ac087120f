// The in-place shape through the pass-through test filter: media types borrowed from the
// other side, QueryAccept, connection in either order with one shared allocator or, for
// read-only upstream samples, two allocators and copies.
#include <gtest/gtest.h>

#include <memory>

#include "PcmTypes.h"
#include "FilterRig.h"
#include "PassThroughFilter.h"

namespace
{

// The sink offers the source's type, so that the output can connect first without one.
struct RigSetup
{
    RigSetup() { m_Sink.m_mtPreferred = PcmType(2, 44100); }

    CMediaType m_mtSource = PcmType(2, 44100);
    bool m_bReadOnly = false;
    bool m_bOwnAllocator = false;
    CTestSink::Config m_Sink;
};

class PassThrough : public ::testing::Test
{
protected:
    // Tests call this again after SetUp has built the default rig. The old rig is destroyed before
    // the object count is taken, so the baseline does not include objects which that destruction
    // frees and which TearDown would then miss.
    void Build(const RigSetup& setup)
    {
        m_pRig.reset();
        m_cObjectsBefore = CBaseObject::ObjectsActive();
        m_pObject = CPassThroughFilter::Make(CPassThroughFilter::Config());
        CTestSource::Config source;
        source.m_mt = setup.m_mtSource;
        source.m_bReadOnly = setup.m_bReadOnly;
        source.m_bOwnAllocator = setup.m_bOwnAllocator;
        source.m_cbBuffer = 4096;
        source.m_cBuffers = 2;
        m_pRig = std::make_unique<CFilterRig>(m_pObject, source, setup.m_Sink);
        ASSERT_EQ(S_OK, m_pRig->Ready());
    }

    void SetUp() override { Build(RigSetup()); }

    // Also runs after an ASSERT has ended SetUp or the test early, hence the checks for a missing
    // or unready rig. The graph is stopped before the teardown checks, and the rig is destroyed
    // before the object count is compared with the baseline.
    void TearDown() override
    {
        if (m_pRig && m_pRig->Ready() == S_OK)
        {
            m_pRig->m_Graph.Control()->Stop();
            m_pRig->ExpectCleanTeardown();
        }
        m_pRig.reset();
        EXPECT_EQ(m_cObjectsBefore, CBaseObject::ObjectsActive());
    }

    // Declared before the rig and therefore destroyed after it, since members are destroyed in
    // reverse order.
    CComScope m_com;
    LONG m_cObjectsBefore = 0;
    // Holds no reference of its own: the rig is given the filter, so this pointer must not be used
    // after m_pRig is reset.
    CPassThroughFilter* m_pObject = nullptr;
    std::unique_ptr<CFilterRig> m_pRig;
};

// The allocator an input pin holds (after NotifyAllocator), for identity only.
const void* AllocatorOf(IPin* pInputPin)
{
    IMemInputPin* pMemInput = nullptr;
    if (FAILED(pInputPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pMemInput))))
        return nullptr;
    IMemAllocator* pAllocator = nullptr;
    pMemInput->GetAllocator(&pAllocator);
    pMemInput->Release();
    // The reference is given back before returning, so the result may be compared with other
    // addresses but not called through.
    if (pAllocator) pAllocator->Release();
    return pAllocator;
}

// An unconnected pin yields a default CMediaType, which makes the callers' comparisons with a PCM
// type fail instead of stopping the test here.
CMediaType ConnectionType(IPin* pPin)
{
    AM_MEDIA_TYPE mt = {};
    CMediaType result;
    if (pPin->ConnectionMediaType(&mt) == S_OK)
    {
        result = CMediaType(mt);
        // Frees only the format block, because the structure itself is on the stack;
        // DeleteMediaType would free that too.
        FreeMediaType(mt);
    }
    return result;
}

// The poisoned pointer shows that the failing call really writes null. With a null argument both
// errors apply at once, and E_POINTER has to win over VFW_E_NOT_CONNECTED.
TEST_F(PassThrough, NeitherPinEnumeratesTypesWhileTheOtherSideIsUnconnected)
{
    for (IPin* pPin : {m_pRig->m_pIn, m_pRig->m_pOut})
    {
        IEnumMediaTypes* pEnum = Poison<IEnumMediaTypes>();
        EXPECT_EQ(VFW_E_NOT_CONNECTED, pPin->EnumMediaTypes(&pEnum));
        EXPECT_EQ(nullptr, pEnum);
        EXPECT_EQ(E_POINTER, pPin->EnumMediaTypes(nullptr));
    }
}

TEST_F(PassThrough, OutputEnumeratesTheUpstreamTypesOnceTheInputIsConnected)
{
    ASSERT_EQ(S_OK, m_pRig->ConnectInput());
    const std::vector<CMediaType> types = EnumeratedTypes(m_pRig->m_pOut);
    ASSERT_EQ(1u, types.size());
    EXPECT_TRUE(types[0] == PcmType(2, 44100));
}

// The sink prefers 48000 Hz while the source has 44100 Hz. Finding 48000 in the input pin's list
// therefore proves that it came from the downstream side and is not a default of the filter or the
// source's own type.
TEST_F(PassThrough, InputEnumeratesTheDownstreamTypesOnceTheOutputIsConnected)
{
    RigSetup setup;
    setup.m_Sink.m_mtPreferred = PcmType(2, 48000);
    Build(setup);
    ASSERT_EQ(S_OK, m_pRig->ConnectOutput());
    EXPECT_TRUE(ConnectionType(m_pRig->m_pOut) == PcmType(2, 48000));
    const std::vector<CMediaType> types = EnumeratedTypes(m_pRig->m_pIn);
    ASSERT_EQ(1u, types.size());
    EXPECT_TRUE(types[0] == PcmType(2, 48000));
}

struct AcceptCase
{
    const char* m_pLabel;
    CMediaType m_mt;
    HRESULT m_hrAlone;     // the other side unconnected
    HRESULT m_hrWithPeer;  // the other side connected to a peer taking only stereo 44100
};

// The first four rows are 16-bit PCM, which the filter takes on its own, so a change from S_OK to
// S_FALSE must come from the peer. The last three are refused by the filter itself, with or
// without a peer.
std::vector<AcceptCase> AcceptCases()
{
    CMediaType video = PcmType(2, 44100);
    video.SetType(&MEDIATYPE_Video);
    CMediaType floating = PcmType(2, 44100);
    floating.SetSubtype(&MEDIASUBTYPE_IEEE_FLOAT);
    return {
        {"stereo 44100", PcmType(2, 44100), S_OK, S_OK},
        {"stereo 48000", PcmType(2, 48000), S_OK, S_FALSE},
        {"mono", PcmType(1, 44100), S_OK, S_FALSE},
        {"six channels", PcmType(6, 44100), S_OK, S_FALSE},
        {"8-bit", PcmType(2, 44100, 8), S_FALSE, S_FALSE},
        {"video major type", video, S_FALSE, S_FALSE},
        {"float subtype", floating, S_FALSE, S_FALSE},
    };
}

// The same rows are asked before and after the connection. "stereo 48000" is the telling one: S_OK
// at first, then S_FALSE, because the source upstream has only 44100 Hz.
TEST_F(PassThrough, OutputQueryAcceptAsksTheUpstreamPeerOnceTheInputIsConnected)
{
    for (const AcceptCase& c : AcceptCases())
        EXPECT_EQ(c.m_hrAlone, m_pRig->m_pOut->QueryAccept(&c.m_mt)) << c.m_pLabel;
    ASSERT_EQ(S_OK, m_pRig->ConnectInput());
    for (const AcceptCase& c : AcceptCases())
        EXPECT_EQ(c.m_hrWithPeer, m_pRig->m_pOut->QueryAccept(&c.m_mt)) << c.m_pLabel;
}

TEST_F(PassThrough, InputQueryAcceptAsksTheDownstreamPeerOnceTheOutputIsConnected)
{
    RigSetup setup;
    // Restricts the sink to two channels, so that "mono" and "six channels" are refused by the
    // peer and not by the filter.
    setup.m_Sink.m_nChannels = 2;
    setup.m_Sink.m_mtPreferred = PcmType(2, 44100);
    Build(setup);
    for (const AcceptCase& c : AcceptCases())
        EXPECT_EQ(c.m_hrAlone, m_pRig->m_pIn->QueryAccept(&c.m_mt)) << c.m_pLabel;
    ASSERT_EQ(S_OK, m_pRig->ConnectOutput());
    for (const AcceptCase& c : AcceptCases())
    {
        // The sink takes any rate, so only the channel count is refused downstream.
        const HRESULT hr = c.m_mt == PcmType(2, 48000) ? S_OK : c.m_hrWithPeer;
        EXPECT_EQ(hr, m_pRig->m_pIn->QueryAccept(&c.m_mt)) << c.m_pLabel;
    }
}

// Before the output is connected, the input pin has no requirements to report but still hands out
// an allocator. Afterwards it must forward the sink's requirements and offer the allocator of the
// output connection instead.
TEST_F(PassThrough, AllocatorRequirementsAndAllocatorComeFromDownstreamOnceTheOutputIsConnected)
{
    RigSetup setup;
    setup.m_Sink.m_bHasRequirements = true;
    setup.m_Sink.m_Requirements = {3, 1000, 4, 0};
    Build(setup);
    IMemInputPin* pMemInput = nullptr;
    ASSERT_EQ(S_OK, m_pRig->m_pIn->QueryInterface(IID_IMemInputPin,
                                                  reinterpret_cast<void**>(&pMemInput)));
    ALLOCATOR_PROPERTIES props = {-1, -1, -1, -1};
    EXPECT_EQ(E_NOTIMPL, pMemInput->GetAllocatorRequirements(&props));
    EXPECT_EQ(E_POINTER, pMemInput->GetAllocatorRequirements(nullptr));
    IMemAllocator* pOwn = Poison<IMemAllocator>();
    EXPECT_EQ(S_OK, pMemInput->GetAllocator(&pOwn));
    ASSERT_NE(nullptr, pOwn);

    ASSERT_EQ(S_OK, m_pRig->ConnectOutput());
    EXPECT_EQ(S_OK, pMemInput->GetAllocatorRequirements(&props));
    EXPECT_EQ(3, props.cBuffers);
    EXPECT_EQ(1000, props.cbBuffer);
    EXPECT_EQ(4, props.cbAlign);
    IMemAllocator* pShared = Poison<IMemAllocator>();
    EXPECT_EQ(S_OK, pMemInput->GetAllocator(&pShared));
    EXPECT_EQ(m_pObject->OutputAllocator(), pShared);
    // pOwn is still referenced here, so its address cannot have been reused and the inequality
    // really means two different allocators.
    EXPECT_NE(pOwn, pShared);
    // The placeholder size until upstream connects, with downstream's count and alignment.
    EXPECT_EQ(S_OK, pShared->GetProperties(&props));
    EXPECT_EQ(3, props.cBuffers);
    EXPECT_EQ(1000, props.cbBuffer);
    pShared->Release();
    pOwn->Release();
    // These references are released by hand, as a leftover one would upset the teardown and
    // object-count checks in TearDown.
    pMemInput->Release();
}

// Neither filter is added to a graph, so the connection has to fail and leave both pins
// unconnected, with no half-made link. The pin is released before the filters, whose final Release
// must return 0 to show that the failed attempt kept no reference.
TEST(PassThroughOutsideAGraph, FilterRefusesConnectionsWithNotInGraph)
{
    CComScope com;
    const LONG cObjectsBefore = CBaseObject::ObjectsActive();
    CPassThroughFilter* pObject = CPassThroughFilter::Make(CPassThroughFilter::Config());
    IBaseFilter* pFilter = TakeFirstReference(pObject);
    CTestSource::Config config;
    config.m_mt = PcmType(2, 44100);
    CTestSource* pSource = CTestSource::Make(config);
    IBaseFilter* pSourceFilter = TakeFirstReference(pSource);
    ASSERT_NE(nullptr, pFilter);
    ASSERT_NE(nullptr, pSourceFilter);

    IPin* pIn = PinOf(pObject, 0);
    EXPECT_EQ(VFW_E_NOT_IN_GRAPH, pSource->OutputPin()->Connect(pIn, nullptr));
    IPin* pPeer = Poison<IPin>();
    EXPECT_EQ(VFW_E_NOT_CONNECTED, pIn->ConnectedTo(&pPeer));
    EXPECT_EQ(VFW_E_NOT_CONNECTED, pSource->OutputPin()->ConnectedTo(&pPeer));
    pIn->Release();
    EXPECT_EQ(0u, pSourceFilter->Release());
    EXPECT_EQ(0u, pFilter->Release());
    EXPECT_EQ(cObjectsBefore, CBaseObject::ObjectsActive());
}

// The output first connects at 48000 Hz, the sink's preference. When the source then brings 44100
// Hz, the downstream connection has to be remade, and this must be finished when ConnectInput
// returns: the three pins are checked at once and both connections must share one allocator.
TEST_F(PassThrough, InputConnectedSecondReconnectsTheOutputWithTheInputType)
{
    RigSetup setup;
    setup.m_Sink.m_mtPreferred = PcmType(2, 48000);
    Build(setup);
    ASSERT_EQ(S_OK, m_pRig->ConnectOutput());
    ASSERT_TRUE(ConnectionType(m_pRig->m_pOut) == PcmType(2, 48000));
    ASSERT_EQ(S_OK, m_pRig->ConnectInput());
    EXPECT_TRUE(ConnectionType(m_pRig->m_pIn) == PcmType(2, 44100));
    EXPECT_TRUE(ConnectionType(m_pRig->m_pOut) == PcmType(2, 44100));
    EXPECT_TRUE(ConnectionType(m_pRig->m_pSinkIn) == PcmType(2, 44100));
    EXPECT_EQ(m_pObject->InputAllocator(), m_pObject->OutputAllocator());
}

// The filters are driven directly, not through the graph, with the sink paused first so that
// downstream is ready when the filter starts. The first Pause sends one end of stream; Run and the
// Pause after it add none. After Stop, the next Pause is a new start and brings the count to 2.
// StartStreaming is not called, since there is no input.
TEST_F(PassThrough, PauseWithoutAnInputTellsDownstreamOncePerStartThatNoDataWillCome)
{
    ASSERT_EQ(S_OK, m_pRig->ConnectOutput());
    IBaseFilter* pSink = m_pRig->m_pSinkFilter;
    IBaseFilter* pFilter = m_pRig->m_pFilter;
    ASSERT_EQ(S_OK, pSink->Pause());
    EXPECT_EQ(S_OK, pFilter->Pause());
    EXPECT_EQ(1, m_pRig->m_pSink->EndOfStreamCount());
    EXPECT_EQ(S_OK, pFilter->Run(0));
    EXPECT_EQ(S_OK, pFilter->Pause());
    EXPECT_EQ(1, m_pRig->m_pSink->EndOfStreamCount());
    EXPECT_EQ(S_OK, pFilter->Stop());
    EXPECT_EQ(S_OK, pFilter->Pause());
    EXPECT_EQ(2, m_pRig->m_pSink->EndOfStreamCount());
    EXPECT_EQ(0, m_pObject->m_Counts.m_cStartStreaming);
    EXPECT_EQ(S_OK, pFilter->Stop());
    EXPECT_EQ(S_OK, pSink->Stop());
}

enum ConnectOrder
{
    InputFirst,
    OutputFirst,
};

struct MatrixCase
{
    const char* m_pLabel;
    ConnectOrder m_eOrder;
    bool m_bReadOnly;
    bool m_bOwnAllocator;  // upstream never tries the allocator the filter proposes
};

// Found by the test framework through the argument's namespace; without it a failing case would be
// printed as raw bytes.
void PrintTo(const MatrixCase& matrixCase, std::ostream* pStream)
{
    *pStream << matrixCase.m_pLabel;
}

// WithParamInterface adds GetParam() to a fixture that already derives from Test, so Build and
// TearDown are reused. SetUp still builds the default rig first, and the test body replaces it
// with the one for its case.
class PassThroughMatrix : public PassThrough, public ::testing::WithParamInterface<MatrixCase>
{
};

// Writable upstream samples: one allocator for both connections, every sample passed
// through itself. Read-only ones: the output keeps its own allocator and each sample is
// copied, data and properties, before it is modified.
TEST_P(PassThroughMatrix, ConnectsInEitherOrderAndDeliversTheTransformedData)
{
    RigSetup setup;
    setup.m_bReadOnly = GetParam().m_bReadOnly;
    setup.m_bOwnAllocator = GetParam().m_bOwnAllocator;
    Build(setup);
    if (GetParam().m_eOrder == InputFirst)
    {
        ASSERT_EQ(S_OK, m_pRig->ConnectInput());
        ASSERT_EQ(S_OK, m_pRig->ConnectOutput());
    }
    else
    {
        ASSERT_EQ(S_OK, m_pRig->ConnectOutput());
        ASSERT_EQ(S_OK, m_pRig->ConnectInput());
    }
    // Holds in the output-first order too, where the sink offers the same type as the source.
    for (IPin* pPin : {m_pRig->m_pIn, m_pRig->m_pOut})
        EXPECT_TRUE(ConnectionType(pPin) == PcmType(2, 44100));

    IMemAllocator* const pInputAllocator = m_pObject->InputAllocator();
    IMemAllocator* const pOutputAllocator = m_pObject->OutputAllocator();
    ASSERT_NE(nullptr, pInputAllocator);
    ASSERT_NE(nullptr, pOutputAllocator);
    EXPECT_EQ(pInputAllocator, m_pRig->m_pSource->OutputPin()->Allocator());
    EXPECT_EQ(pOutputAllocator, AllocatorOf(m_pRig->m_pSinkIn));
    if (GetParam().m_bReadOnly)
        EXPECT_NE(pInputAllocator, pOutputAllocator);
    else
        EXPECT_EQ(pInputAllocator, pOutputAllocator);

    ASSERT_EQ(S_OK, m_pRig->m_Graph.Control()->Run());
    std::vector<const void*> delivered;
    std::vector<std::vector<BYTE>> expected;
    for (int i = 0; i < 3; i++)
    {
        SampleSpec sample;
        // 2000 values of 16 bits are 4000 bytes, which fit the 4096-byte buffers set in Build.
        sample.m_Data = RampData(2 * 1000, static_cast<SHORT>(i * 1000 - 32768));
        sample.m_bTime = true;
        sample.m_bStopTime = true;
        // 1000 stereo frames at 44100 Hz last 22.6757 ms, or 226757 units of 100 ns. Sample 1 thus
        // runs from 226757 to 453514, directly after sample 0.
        sample.m_tStart = i * 226757;
        sample.m_tStop = (i + 1) * 226757;
        const void* pDelivered = nullptr;
        EXPECT_EQ(S_OK, m_pRig->m_pSource->OutputPin()->Push(sample, &pDelivered));
        delivered.push_back(pDelivered);
        // Must follow Push, because the same vector is first the input and then, negated in place,
        // the expected output. The expectation uses the filter's own Negate, so this test covers
        // the path of the data and not the arithmetic.
        CPassThroughFilter::Negate(sample.m_Data.data(), static_cast<long>(sample.m_Data.size()));
        expected.push_back(sample.m_Data);
    }

    // Read without waiting, so the test depends on Push having delivered through to the sink
    // before it returns.
    const std::vector<SampleRecord> records = m_pRig->m_pSink->Records();
    ASSERT_EQ(3u, records.size());
    for (size_t i = 0; i < records.size(); i++)
    {
        EXPECT_EQ(expected[i], records[i].m_Data) << i;
        EXPECT_EQ(S_OK, records[i].m_hrTime) << i;
        EXPECT_EQ(static_cast<REFERENCE_TIME>(i) * 226757, records[i].m_tStart) << i;
        EXPECT_EQ(static_cast<REFERENCE_TIME>(i + 1) * 226757, records[i].m_tStop) << i;
        if (GetParam().m_bReadOnly)
            EXPECT_NE(delivered[i], records[i].m_pSample) << i;
        else
            EXPECT_EQ(delivered[i], records[i].m_pSample) << i;
    }
    // Transform runs once for a sample in both modes; the number of copies is what tells them
    // apart.
    EXPECT_EQ(GetParam().m_bReadOnly ? 3 : 0, m_pObject->m_Counts.m_cCopies);
    EXPECT_EQ(3, m_pObject->m_Counts.m_cTransform);
}

// The last row is the odd one: upstream insists on its own allocator, yet the samples are
// writable, so one shared allocator is still expected. The output, already connected, must then
// change over to the source's allocator.
const MatrixCase kMatrix[] = {
    {"InputFirstWritable", InputFirst, false, false},
    {"OutputFirstWritable", OutputFirst, false, false},
    {"InputFirstReadOnly", InputFirst, true, false},
    {"OutputFirstReadOnly", OutputFirst, true, false},
    {"InputFirstReadOnlyOwnAllocator", InputFirst, true, true},
    {"OutputFirstReadOnlyOwnAllocator", OutputFirst, true, true},
    {"OutputFirstWritableOwnAllocator", OutputFirst, false, true},
};

// The labels become part of the test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Orders, PassThroughMatrix, ::testing::ValuesIn(kMatrix),
                         [](const ::testing::TestParamInfo<MatrixCase>& param)
                         { return std::string(param.param.m_pLabel); });

}  // namespace
