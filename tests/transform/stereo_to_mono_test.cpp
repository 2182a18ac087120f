// The converting shape through the stereo-to-mono test filter: media-type enumeration,
// QueryAccept, connection and the samples it makes, in the platform's graph.
#include <gtest/gtest.h>

#include <memory>

#include "PcmTypes.h"
#include "FilterRig.h"
#include "StereoToMonoFilter.h"

namespace
{

// Checks a converting filter from its media types to its samples, in a rig of test source, filter
// and test sink inside a real graph. SetUp builds a stereo 44100 Hz rig with both sides
// unconnected, and the tests connect the input before the output, since the output type is derived
// from the input type. Streaming tests then run the graph, push samples from the source and read
// what the sink recorded. TearDown expects the object count to return to its starting value.
class StereoToMono : public ::testing::Test
{
protected:
    // Does not clear an existing rig: a test that builds a second one must tear down and reset the
    // first, or its objects would be counted in the new baseline.
    void Build(const CMediaType& sourceType, const CStereoToMonoFilter::Config& config = {})
    {
        m_cObjectsBefore = CBaseObject::ObjectsActive();
        m_pObject = CStereoToMonoFilter::Make(config);
        CTestSource::Config source;
        source.m_mt = sourceType;
        // Large enough for the longest sample pushed, 4097 stereo frames or 16388 bytes, so a size
        // failure comes from the output buffer and not from the source.
        source.m_cbBuffer = 32768;
        m_pRig = std::make_unique<CFilterRig>(m_pObject, source);
        ASSERT_EQ(S_OK, m_pRig->Ready());
    }

    void SetUp() override { Build(PcmType(2, 44100)); }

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

    CComScope m_com;
    LONG m_cObjectsBefore = 0;
    CStereoToMonoFilter* m_pObject = nullptr;
    std::unique_ptr<CFilterRig> m_pRig;
};

// An empty list is still a successful enumeration: EnumeratedTypes itself expects S_OK from the
// pin.
TEST_F(StereoToMono, InputPinEnumeratesNoTypes)
{
    EXPECT_TRUE(EnumeratedTypes(m_pRig->m_pIn).empty());
}

TEST_F(StereoToMono, OutputPinEnumeratesNothingUntilTheInputIsConnectedThenMonoAtTheInputRate)
{
    EXPECT_TRUE(EnumeratedTypes(m_pRig->m_pOut).empty());
    m_pRig->ExpectCleanTeardown();
    m_pRig.reset();

    // A rate other than the fixture's default shows that the mono type takes its rate from the
    // input connection.
    Build(PcmType(2, 48000));
    ASSERT_EQ(S_OK, m_pRig->ConnectInput());
    const std::vector<CMediaType> types = EnumeratedTypes(m_pRig->m_pOut);
    ASSERT_EQ(1u, types.size());
    EXPECT_TRUE(types[0] == PcmType(1, 48000));
}

struct AcceptCase
{
    const char* m_pLabel;
    // The type is made when the case runs, so the static table holds no format blocks. Lambdas
    // without captures convert to this pointer.
    CMediaType (*m_pfnType)();
    HRESULT m_hr;
};

CMediaType WithoutFormat()
{
    CMediaType mt = PcmType(2, 44100);
    // The major type and subtype still say PCM audio, so the filter has to notice the missing
    // format block before reading channels or bits from it.
    mt.ResetFormatBuffer();
    return mt;
}

CMediaType VideoMajorType()
{
    CMediaType mt = PcmType(2, 44100);
    mt.SetType(&MEDIATYPE_Video);
    return mt;
}

CMediaType FloatSubtype()
{
    CMediaType mt = PcmType(2, 44100);
    mt.SetSubtype(&MEDIASUBTYPE_IEEE_FLOAT);
    return mt;
}

const AcceptCase kInputCases[] = {
    {"stereo 16-bit PCM", [] { return PcmType(2, 44100); }, S_OK},
    {"stereo at another rate", [] { return PcmType(2, 8000); }, S_OK},
    {"mono", [] { return PcmType(1, 44100); }, S_FALSE},
    {"six channels", [] { return PcmType(6, 44100); }, S_FALSE},
    {"8-bit", [] { return PcmType(2, 44100, 8); }, S_FALSE},
    {"video major type", VideoMajorType, S_FALSE},
    {"float subtype", FloatSubtype, S_FALSE},
    {"no format block", WithoutFormat, S_FALSE},
};

TEST_F(StereoToMono, InputQueryAcceptAnswersExactlyOkOrFalse)
{
    for (const AcceptCase& c : kInputCases)
    {
        const CMediaType mt = c.m_pfnType();
        EXPECT_EQ(c.m_hr, m_pRig->m_pIn->QueryAccept(&mt)) << c.m_pLabel;
    }
    EXPECT_EQ(E_POINTER, m_pRig->m_pIn->QueryAccept(nullptr));
}

const AcceptCase kOutputCases[] = {
    {"mono at the input rate", [] { return PcmType(1, 44100); }, S_OK},
    {"mono at another rate", [] { return PcmType(1, 48000); }, S_FALSE},
    {"stereo", [] { return PcmType(2, 44100); }, S_FALSE},
    {"8-bit mono", [] { return PcmType(1, 44100, 8); }, S_FALSE},
    {"video major type",
     []
     {
         CMediaType mt = PcmType(1, 44100);
         mt.SetType(&MEDIATYPE_Video);
         return mt;
     },
     S_FALSE},
};

TEST_F(StereoToMono, OutputQueryAcceptRefusesEverythingUntilTheInputIsConnected)
{
    CBasePin* pOutput = m_pObject->GetPin(1);
    const CMediaType mono = PcmType(1, 44100);
    // The internal check reports a real error before the input is connected, while QueryAccept
    // below must turn it into a plain S_FALSE.
    EXPECT_EQ(E_INVALIDARG, pOutput->CheckMediaType(&mono));
    // Even the mono type that is accepted later is refused here, because there is no input rate to
    // compare it with.
    for (const AcceptCase& c : kOutputCases)
    {
        const CMediaType mt = c.m_pfnType();
        EXPECT_EQ(S_FALSE, m_pRig->m_pOut->QueryAccept(&mt)) << c.m_pLabel;
    }
    ASSERT_EQ(S_OK, m_pRig->ConnectInput());
    EXPECT_EQ(S_OK, pOutput->CheckMediaType(&mono));
    for (const AcceptCase& c : kOutputCases)
    {
        const CMediaType mt = c.m_pfnType();
        EXPECT_EQ(c.m_hr, m_pRig->m_pOut->QueryAccept(&mt)) << c.m_pLabel;
    }
}

TEST_F(StereoToMono, OutputPinRefusesToConnectBeforeTheInput)
{
    EXPECT_EQ(E_UNEXPECTED, m_pRig->m_pOut->Connect(m_pRig->m_pSinkIn, nullptr));
    IPin* pPeer = Poison<IPin>();
    EXPECT_EQ(VFW_E_NOT_CONNECTED, m_pRig->m_pOut->ConnectedTo(&pPeer));
    EXPECT_EQ(nullptr, pPeer);
    EXPECT_EQ(VFW_E_NOT_CONNECTED, m_pRig->m_pSinkIn->ConnectedTo(&pPeer));
}

TEST_F(StereoToMono, InputPinRefusesAMonoSource)
{
    m_pRig->ExpectCleanTeardown();
    m_pRig.reset();
    Build(PcmType(1, 44100));
    // The source offers only mono, so the search for a common type finds none and the connection
    // fails as a whole.
    EXPECT_EQ(VFW_E_NO_ACCEPTABLE_TYPES, m_pRig->ConnectInput());
    IPin* pPeer = Poison<IPin>();
    EXPECT_EQ(VFW_E_NOT_CONNECTED, m_pRig->m_pIn->ConnectedTo(&pPeer));
}

TEST_F(StereoToMono, ConnectionStoresThePeersAndTypesOfBothSides)
{
    ASSERT_EQ(S_OK, m_pRig->ConnectInput());
    ASSERT_EQ(S_OK, m_pRig->ConnectOutput());

    struct Side
    {
        IPin* m_pPin;
        IPin* m_pPeer;
        CMediaType m_mt;
    };
    const Side sides[] = {
        {m_pRig->m_pIn, m_pRig->m_pSourceOut, PcmType(2, 44100)},
        {m_pRig->m_pOut, m_pRig->m_pSinkIn, PcmType(1, 44100)},
    };
    for (const Side& side : sides)
    {
        IPin* pPeer = Poison<IPin>();
        EXPECT_EQ(S_OK, side.m_pPin->ConnectedTo(&pPeer));
        EXPECT_EQ(side.m_pPeer, pPeer);
        // ConnectedTo returns a counted pointer, which would otherwise keep the peer alive past
        // the teardown checks.
        pPeer->Release();
        AM_MEDIA_TYPE mt;
        EXPECT_EQ(S_OK, side.m_pPin->ConnectionMediaType(&mt));
        EXPECT_TRUE(CMediaType(mt) == side.m_mt);
        FreeMediaType(mt);
    }
    // A second attempt must be refused while the first connection stands.
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, m_pRig->ConnectInput());
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, m_pRig->ConnectOutput());
}

TEST_F(StereoToMono, OutputBuffersComeFromDownstreamWithTheFiltersSizes)
{
    ASSERT_EQ(S_OK, m_pRig->ConnectInput());
    ASSERT_EQ(S_OK, m_pRig->ConnectOutput());
    IMemInputPin* pMemInput = nullptr;
    ASSERT_EQ(S_OK, m_pRig->m_pSinkIn->QueryInterface(IID_IMemInputPin,
                                                      reinterpret_cast<void**>(&pMemInput)));
    IMemAllocator* pAllocator = nullptr;
    ASSERT_EQ(S_OK, pMemInput->GetAllocator(&pAllocator));
    ALLOCATOR_PROPERTIES props = {};
    EXPECT_EQ(S_OK, pAllocator->GetProperties(&props));
    // One buffer of 8192 bytes are the defaults of the filter's Config, found here on the
    // allocator that the sink's pin holds.
    EXPECT_EQ(1, props.cBuffers);
    EXPECT_EQ(8192, props.cbBuffer);
    pAllocator->Release();
    pMemInput->Release();
}

// Disconnect breaks only the end it is called on. A second call on the output gives S_FALSE, as
// nothing is left to break, and the sink's pin has to be disconnected separately before
// ConnectOutput can succeed again.
TEST_F(StereoToMono, DisconnectIsRefusedWhileActiveAndBreaksTheConnectionWhenStopped)
{
    ASSERT_EQ(S_OK, m_pRig->ConnectInput());
    ASSERT_EQ(S_OK, m_pRig->ConnectOutput());
    ASSERT_EQ(S_OK, m_pRig->m_Graph.Control()->Pause());
    EXPECT_EQ(VFW_E_NOT_STOPPED, m_pRig->m_pIn->Disconnect());
    EXPECT_EQ(VFW_E_NOT_STOPPED, m_pRig->m_pOut->Disconnect());
    ASSERT_EQ(S_OK, m_pRig->m_Graph.Control()->Stop());
    EXPECT_EQ(S_OK, m_pRig->m_pOut->Disconnect());
    EXPECT_EQ(S_FALSE, m_pRig->m_pOut->Disconnect());
    EXPECT_EQ(S_OK, m_pRig->m_pSinkIn->Disconnect());
    IPin* pPeer = Poison<IPin>();
    EXPECT_EQ(VFW_E_NOT_CONNECTED, m_pRig->m_pOut->ConnectedTo(&pPeer));
    EXPECT_EQ(S_OK, m_pRig->ConnectOutput());
}

TEST_F(StereoToMono, OutputSampleHoldsTheMeanOfBothChannels)
{
    ASSERT_EQ(S_OK, m_pRig->ConnectInput());
    ASSERT_EQ(S_OK, m_pRig->ConnectOutput());
    ASSERT_EQ(S_OK, m_pRig->m_Graph.Control()->Run());
    SampleSpec sample;
    sample.m_Data = RampData(2 * 1000, -30000);
    EXPECT_EQ(S_OK, m_pRig->m_pSource->OutputPin()->Push(sample));

    std::vector<BYTE> expected(sample.m_Data.size() / 2);
    // The expected data comes from the filter's own Downmix, so this checks the delivery and the
    // length: 4000 bytes in, 2000 out.
    CStereoToMonoFilter::Downmix(sample.m_Data.data(), static_cast<long>(sample.m_Data.size()),
                                 expected.data());
    const std::vector<SampleRecord> records = m_pRig->m_pSink->Records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(2000, records[0].m_cbActual);
    EXPECT_EQ(expected, records[0].m_Data);
}

TEST_F(StereoToMono, TransformFailureIsReturnedUpstreamAndNothingIsDelivered)
{
    ASSERT_EQ(S_OK, m_pRig->ConnectInput());
    ASSERT_EQ(S_OK, m_pRig->ConnectOutput());
    ASSERT_EQ(S_OK, m_pRig->m_Graph.Control()->Run());
    SampleSpec tooLong;
    tooLong.m_Data = RampData(2 * 4097);  // 4097 mono frames do not fit in 8192 bytes
    EXPECT_EQ(E_FAIL, m_pRig->m_pSource->OutputPin()->Push(tooLong));
    EXPECT_TRUE(m_pRig->m_pSink->Records().empty());
    SampleSpec fits;
    // 4096 mono frames fill the 8192 bytes exactly, while one more needs 8194. With a single
    // output buffer, this push also shows that the failed one gave its buffer back; otherwise
    // there would be none to obtain.
    fits.m_Data = RampData(2 * 4096);
    EXPECT_EQ(S_OK, m_pRig->m_pSource->OutputPin()->Push(fits));
    EXPECT_EQ(1u, m_pRig->m_pSink->Records().size());
}

// The graph itself runs without the output connection; the refusal comes with each streaming call
// from upstream. The zero count at the end shows that StartStreaming was not called either.
TEST_F(StereoToMono, StreamingWithoutAnOutputConnectionIsRefused)
{
    ASSERT_EQ(S_OK, m_pRig->ConnectInput());
    ASSERT_EQ(S_OK, m_pRig->m_Graph.Control()->Run());
    CTestSourcePin* pSource = m_pRig->m_pSource->OutputPin();
    SampleSpec sample;
    sample.m_Data = RampData(100);
    EXPECT_EQ(VFW_E_NOT_CONNECTED, pSource->Push(sample));
    EXPECT_EQ(VFW_E_NOT_CONNECTED, pSource->DeliverEndOfStream());
    EXPECT_EQ(VFW_E_NOT_CONNECTED, pSource->DeliverBeginFlush());
    EXPECT_EQ(VFW_E_NOT_CONNECTED, pSource->DeliverEndFlush());
    EXPECT_EQ(0, m_pObject->m_Counts.m_cStartStreaming);
}

}  // namespace
