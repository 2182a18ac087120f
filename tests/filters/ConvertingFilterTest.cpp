// The converting filters (buffer-to-buffer and asynchronous) without a real graph: the
// output catalogue and its probe, the format-pair check, output types, both block
// alignments and the output buffers, run for both kinds.
#include <gtest/gtest.h>

#include <evcode.h>

#include <algorithm>
#include <string>

#include "AudioCatalogue.h"
#include "FakeGraph.h"
#include "AllocatorDouble.h"
#include "FilterTestSupport.h"

namespace
{
// Calls the converting filters' type, sizing and transform methods directly and compares the
// results with what the processor double recorded. A catalogue of sixteen formats ties the tests
// together: a position in it selects the format probed, the bit in SetAcceptedOutputs and the type
// offered. Setting an output type records its block alignment, which later turns frames into
// bytes, while merely checking a type must record nothing. Connection and setup also call the
// processor, so tests clear its calls before they count them.
struct CatalogueRow
{
    int m_nPosition;
    WORD m_wFormatTag;
    WORD m_nChannels;
    DWORD m_nSamplesPerSec;
    WORD m_wBitsPerSample;
    // Bytes per frame, channels times bits divided by 8. The byte rate below is this times the
    // sample rate: position 0 has 2 * 16 / 8 = 4 and 4 * 11025 = 44100.
    WORD m_nBlockAlign;
    DWORD m_nAvgBytesPerSec;
};

// 0-7 16-bit PCM, 8-15 IEEE float; stereo then mono over the four rates.
const CatalogueRow kCatalogue[] = {
    {0, WAVE_FORMAT_PCM, 2, 11025, 16, 4, 44100},
    {1, WAVE_FORMAT_PCM, 2, 22050, 16, 4, 88200},
    {2, WAVE_FORMAT_PCM, 2, 44100, 16, 4, 176400},
    {3, WAVE_FORMAT_PCM, 2, 48000, 16, 4, 192000},
    {4, WAVE_FORMAT_PCM, 1, 11025, 16, 2, 22050},
    {5, WAVE_FORMAT_PCM, 1, 22050, 16, 2, 44100},
    {6, WAVE_FORMAT_PCM, 1, 44100, 16, 2, 88200},
    {7, WAVE_FORMAT_PCM, 1, 48000, 16, 2, 96000},
    {8, WAVE_FORMAT_IEEE_FLOAT, 2, 11025, 32, 8, 88200},
    {9, WAVE_FORMAT_IEEE_FLOAT, 2, 22050, 32, 8, 176400},
    {10, WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 32, 8, 352800},
    {11, WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32, 8, 384000},
    {12, WAVE_FORMAT_IEEE_FLOAT, 1, 11025, 32, 4, 44100},
    {13, WAVE_FORMAT_IEEE_FLOAT, 1, 22050, 32, 4, 88200},
    {14, WAVE_FORMAT_IEEE_FLOAT, 1, 44100, 32, 4, 176400},
    {15, WAVE_FORMAT_IEEE_FLOAT, 1, 48000, 32, 4, 192000},
};

TEST(AudioCatalogueTest, EveryPositionHoldsItsFormatAndEachFormatAppearsOnce)
{
    ASSERT_EQ(16, CAudioCatalogue::ENTRIES);
    for (const CatalogueRow& row : kCatalogue)
    {
        SCOPED_TRACE(row.m_nPosition);
        WAVEFORMATEX wfx;
        // Filled with a pattern so that a field Entry leaves unset is noticed, cbSize included,
        // which has to be 0.
        FillMemory(&wfx, sizeof(wfx), 0xCD);
        CAudioCatalogue::Entry(row.m_nPosition, &wfx);
        EXPECT_EQ(row.m_wFormatTag, wfx.wFormatTag);
        EXPECT_EQ(row.m_nChannels, wfx.nChannels);
        EXPECT_EQ(row.m_nSamplesPerSec, wfx.nSamplesPerSec);
        EXPECT_EQ(row.m_wBitsPerSample, wfx.wBitsPerSample);
        EXPECT_EQ(row.m_nBlockAlign, wfx.nBlockAlign);
        EXPECT_EQ(row.m_nAvgBytesPerSec, wfx.nAvgBytesPerSec);
        EXPECT_EQ(0, wfx.cbSize);
        for (const CatalogueRow& other : kCatalogue)
        {
            if (other.m_nPosition == row.m_nPosition) continue;
            WAVEFORMATEX wfxOther;
            CAudioCatalogue::Entry(other.m_nPosition, &wfxOther);
            // WAVEFORMATEX is packed to 18 bytes without padding, so comparing the raw memory
            // compares exactly the fields.
            EXPECT_NE(0, memcmp(&wfx, &wfxOther, sizeof(wfx))) << other.m_nPosition;
        }
    }
}

// An allocator that grants at most the buffers and bytes it is given.
CAllocatorDouble::Options Granting(LONG cMaxBuffers, LONG cbMaxBuffer)
{
    CAllocatorDouble::Options options;
    options.m_cMaxBuffers = cMaxBuffers;
    options.m_cbMaxBuffer = cbMaxBuffer;
    return options;
}

const WrapperKind kConvertingKinds[] = {kBufToBufKind, kAsyncKind};

class ConvertingFilterTest : public WrapperTest
{
protected:
    // The asynchronous filter asks for two output buffers, the buffer-to-buffer filter for one.
    LONG OutputBuffers() const { return GetParam().m_eProcessor == KindAsync ? 2 : 1; }

    // A float-only processor (positions 8 to 15), so the chain's output connects with
    // catalogue position 8: stereo 32-bit float, 8 bytes per frame, under a 44.1 kHz
    // stereo 16-bit input (4 bytes per frame).
    void ConnectFloatChain(CDirectChain* pChain)
    {
        m_pProcessor->SetAcceptedOutputs(0xFF00);
        ASSERT_EQ(S_OK, pChain->Connect());
        AM_MEDIA_TYPE mt = {};
        ASSERT_EQ(S_OK, pChain->FilterOutput()->ConnectionMediaType(&mt));
        EXPECT_EQ(8, reinterpret_cast<WAVEFORMATEX*>(mt.pbFormat)->nBlockAlign);
        FreeMediaType(mt);
    }
    // Makes the input pin's allocator one with cbBuffer-byte buffers.
    void NotifyInputAllocator(CDirectChain* pChain, CSamplePool* pPool)
    {
        IMemInputPin* pMemInput = nullptr;
        ASSERT_EQ(S_OK, pChain->FilterInput()->QueryInterface(
                            IID_IMemInputPin, reinterpret_cast<void**>(&pMemInput)));
        ASSERT_EQ(S_OK, pMemInput->NotifyAllocator(pPool->Allocator(), FALSE));
        pMemInput->Release();
    }
    std::vector<LONG_PTR> Aborts(CFakeGraph& graph)
    {
        std::vector<LONG_PTR> params;
        for (const CFakeGraph::Event& e : graph.Events())
        {
            EXPECT_EQ(EC_ERRORABORT, e.m_lCode);
            EXPECT_EQ(0, e.m_lParam2);
            params.push_back(e.m_lParam1);
        }
        return params;
    }
};

TEST_P(ConvertingFilterTest, TheFirstTypeInRangeProbesSixteenPositionsInOrderOnce)
{
    m_pProcessor->ClearCalls();
    CMediaType mt;
    // Positions outside the range are answered without asking the processor: a negative one is an
    // invalid argument, and 16 is the end of the list.
    EXPECT_EQ(E_INVALIDARG, m_pFilter->GetMediaType(-1, &mt));
    EXPECT_EQ(VFW_S_NO_MORE_ITEMS, m_pFilter->GetMediaType(16, &mt));
    EXPECT_TRUE(m_pProcessor->Calls().empty());

    // One request for type 3 probes all sixteen positions, because an index counts accepted
    // formats only and says nothing about the catalogue position by itself.
    EXPECT_EQ(S_OK, m_pFilter->GetMediaType(3, &mt));
    const std::vector<ProcessorCall> calls = m_pProcessor->Calls();
    ASSERT_EQ(16u, calls.size());
    for (int n = 0; n < 16; ++n)
    {
        SCOPED_TRACE(n);
        EXPECT_EQ(SlotCheckOutputFormat, calls[n].m_nSlot);
        WAVEFORMATEX wfx;
        CAudioCatalogue::Entry(n, &wfx);
        // Compares the 16 bytes ahead of cbSize, which is checked separately on the next line.
        EXPECT_EQ(0, memcmp(&wfx, &calls[n].m_Format, 16));
        EXPECT_EQ(0, calls[n].m_Format.cbSize);
    }
    for (int n = 0; n < 20; ++n) m_pFilter->GetMediaType(n, &mt);
    // Still 16 after twenty more requests, including four beyond the end, so the probe's result is
    // kept and used again.
    EXPECT_EQ(16u, m_pProcessor->CountOf(SlotCheckOutputFormat));

    // Another filter of the same plug-in probes for itself.
    HRESULT hr;
    CWrapperProbe* pOther = GetParam().m_pfnMake(&m_Factory, &hr, nullptr);
    ASSERT_NE(nullptr, pOther);
    CProcessorDouble* pOtherProcessor = m_Factory.Last();
    // Only position 0 is accepted here, which makes index 1 the end of this filter's list. The
    // first filter goes on offering all sixteen, so the result belongs to the filter and not to
    // the factory they share.
    pOtherProcessor->SetAcceptedOutputs(0x0001);
    EXPECT_EQ(VFW_S_NO_MORE_ITEMS, pOther->Filter()->GetMediaType(1, &mt));
    EXPECT_EQ(16u, pOtherProcessor->CountOf(SlotCheckOutputFormat));
    EXPECT_EQ(16u, m_pProcessor->CountOf(SlotCheckOutputFormat));
    EXPECT_EQ(S_OK, m_pFilter->GetMediaType(15, &mt));
    EXPECT_EQ(0u, pOther->Filter()->Release());
}

TEST_P(ConvertingFilterTest, OfferedTypesListTheAcceptedPositionsWithoutGaps)
{
    // The bit number is the catalogue position, so index 0 yields position 1, index 1 yields 5 and
    // index 2 yields 9.
    m_pProcessor->SetAcceptedOutputs((1u << 1) | (1u << 5) | (1u << 9));
    const int expected[] = {1, 5, 9};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        CMediaType mt;
        ASSERT_EQ(S_OK, m_pFilter->GetMediaType(i, &mt));
        EXPECT_TRUE(*mt.Type() == MEDIATYPE_Audio);
        EXPECT_TRUE(*mt.Subtype() == GUID_NULL);
        EXPECT_TRUE(*mt.FormatType() == FORMAT_WaveFormatEx);
        EXPECT_FALSE(mt.IsTemporalCompressed());
        EXPECT_TRUE(mt.IsFixedSize());  // left as the fresh CMediaType had it
        EXPECT_EQ(1u, mt.GetSampleSize());
        // The whole WAVEFORMATEX with its cbSize, not the 16-byte PCM form.
        ASSERT_EQ(18u, mt.FormatLength());
        WAVEFORMATEX wfx;
        CAudioCatalogue::Entry(expected[i], &wfx);
        EXPECT_EQ(0, memcmp(&wfx, mt.Format(), 18));
    }
    // These indexes are valid catalogue positions, yet only three formats were accepted, so the
    // list has already ended.
    for (int i = 3; i < 16; ++i)
    {
        CMediaType mt;
        EXPECT_EQ(VFW_S_NO_MORE_ITEMS, m_pFilter->GetMediaType(i, &mt)) << i;
    }
}

// One pair of types for CheckTransform. The two functions alter an otherwise good input and output
// type, and the remaining fields give the processor's answer, the expected result and whether the
// processor is reached at all.
struct PairCase
{
    const char* m_pLabel;
    void (*m_pfnChangeIn)(CMediaType* pmt);
    void (*m_pfnChangeOut)(CMediaType* pmt);
    BOOL m_bPlugInAnswer;
    HRESULT m_hrExpected;
    bool m_bPlugInAsked;
};

void NoChange(CMediaType*) {}
void MakeVideo(CMediaType* pmt)
{
    pmt->SetType(&MEDIATYPE_Video);
}
void DropFormat(CMediaType* pmt)
{
    pmt->ResetFormatBuffer();
}
void Format14(CMediaType* pmt)
{
    // Cuts the format off before wBitsPerSample, which makes it too short to be accepted.
    pmt->ReallocFormatBuffer(14);
}
void Format16(CMediaType* pmt)
{
    // Leaves out cbSize alone, the shortest format that is still accepted.
    pmt->ReallocFormatBuffer(16);
}
void ZeroAlign(CMediaType* pmt)
{
    // A zero alignment has to be refused early, because buffer lengths are later divided by it.
    reinterpret_cast<WAVEFORMATEX*>(pmt->Format())->nBlockAlign = 0;
}
void OtherKinds(CMediaType* pmt)
{
    pmt->SetSubtype(&MEDIASUBTYPE_IEEE_FLOAT);
    pmt->SetFormatType(&GUID_NULL);
    pmt->SetTemporalCompression(TRUE);
}

// The rows that the filter refuses by itself have the processor answer TRUE, so E_INVALIDARG can
// only come from the filter's own check.
const PairCase kPairs[] = {
    {"good pair", NoChange, NoChange, TRUE, S_OK, true},
    {"plug-in refusal", NoChange, NoChange, FALSE, E_INVALIDARG, true},
    {"video input", MakeVideo, NoChange, TRUE, E_INVALIDARG, false},
    {"video output", NoChange, MakeVideo, TRUE, E_INVALIDARG, false},
    {"input without format", DropFormat, NoChange, TRUE, E_INVALIDARG, false},
    {"output without format", NoChange, DropFormat, TRUE, E_INVALIDARG, false},
    {"14-byte output format", NoChange, Format14, TRUE, E_INVALIDARG, false},
    {"16-byte formats", Format16, Format16, TRUE, S_OK, true},
    {"input nBlockAlign 0", ZeroAlign, NoChange, TRUE, E_INVALIDARG, false},
    {"output nBlockAlign 0", NoChange, ZeroAlign, TRUE, E_INVALIDARG, false},
    {"subtypes, format types and compression not examined", OtherKinds, OtherKinds, TRUE, S_OK,
     true},
};

TEST_P(ConvertingFilterTest, CheckTransformJudgesBothTypesThenAsksThePlugIn)
{
    for (const PairCase& c : kPairs)
    {
        SCOPED_TRACE(c.m_pLabel);
        CMediaType in = AudioType(PcmFormat(2, 44100, 16));
        CMediaType out = AudioType(PcmFormat(1, 48000, 16));
        c.m_pfnChangeIn(&in);
        c.m_pfnChangeOut(&out);
        m_pProcessor->SetAnswer(SlotCheckFormatPair, c.m_bPlugInAnswer);
        m_pProcessor->ClearCalls();
        EXPECT_EQ(c.m_hrExpected, m_pFilter->CheckTransform(&in, &out));
        const std::vector<ProcessorCall> calls = m_pProcessor->Calls();
        ASSERT_EQ(c.m_bPlugInAsked ? 1u : 0u, calls.size());
        if (c.m_bPlugInAsked)
        {
            EXPECT_EQ(SlotCheckFormatPair, calls[0].m_nSlot);
            EXPECT_EQ(0, memcmp(&calls[0].m_Format, in.Format(), 16));
            EXPECT_EQ(0, memcmp(&calls[0].m_Output, out.Format(), 16));
        }
    }
}

TEST_P(ConvertingFilterTest, AnOutputTypeThePlugInRefusesFailsAfterItsAlignmentWasRecorded)
{
    const CMediaType in = AudioType(PcmFormat(2, 44100, 16));
    ASSERT_EQ(S_OK, m_pFilter->SetMediaType(PINDIR_INPUT, &in));
    m_pProcessor->SetAnswer(SlotSetOutputFormat, FALSE);
    m_pProcessor->ClearCalls();
    // Six channels of 3 bytes make 18 bytes per frame, a value that can only come from this type.
    const CMediaType out = AudioType(PcmFormat(6, 48000, 24));
    EXPECT_EQ(E_INVALIDARG, m_pFilter->SetMediaType(PINDIR_OUTPUT, &out));
    EXPECT_EQ(std::vector<int>{SlotSetOutputFormat}, m_pProcessor->Slots());
    EXPECT_EQ(0, memcmp(&m_pProcessor->Calls()[0].m_Format, out.Format(), 16));
    EXPECT_EQ(18, m_pProbe->BlockAlign());  // OnSetMediaType ran first
}

TEST_P(ConvertingFilterTest, BuffersHoldTheFramesThePlugInAsksForInOutputFrames)
{
    CDirectChain chain(m_pFilter, CPushSource::Config(), CRecordingSink::Config());
    ConnectFloatChain(&chain);
    CSamplePool upstream(4410);
    NotifyInputAllocator(&chain, &upstream);

    // 4410 bytes of 4-byte input frames are 1102 frames.
    const LONG cOutputFrames = OutputBuffers() == 1 ? 2205 : 1102;
    m_pProcessor->SetOutputBufferFrames(cOutputFrames);
    struct GrantCase
    {
        LONG m_cMaxBuffers;
        LONG m_cbMaxBuffer;
        HRESULT m_hrExpected;
    };
    const LONG cbWanted = 8 * cOutputFrames;  // 17640 or 8816
    const GrantCase cases[] = {
        {4, cbWanted + 2360, S_OK},         // 20000 for the buffer-to-buffer request
        {4, cbWanted - 640, E_INVALIDARG},  // 17000 for it
        {OutputBuffers() - 1, cbWanted, E_INVALIDARG},
        {OutputBuffers(), cbWanted, S_OK},
    };
    for (const GrantCase& c : cases)
    {
        SCOPED_TRACE(c.m_cMaxBuffers * 100000 + c.m_cbMaxBuffer);
        CAllocatorDouble allocator(Granting(c.m_cMaxBuffers, c.m_cbMaxBuffer));
        ALLOCATOR_PROPERTIES request = {7, 3, 16, 32};
        m_pProcessor->ClearCalls();
        EXPECT_EQ(c.m_hrExpected, m_pFilter->DecideBufferSize(&allocator, &request));
        const std::vector<ProcessorCall> calls = m_pProcessor->Calls();
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(SlotGetOutputBufferFrames, calls[0].m_nSlot);
        EXPECT_EQ(1102, calls[0].m_lCount);
        EXPECT_EQ(1102, calls[0].m_lCapacity);  // the count enters equal to the input's
        ASSERT_EQ(1, allocator.SetPropertiesCalls());
        EXPECT_EQ(OutputBuffers(), allocator.Request().cBuffers);
        EXPECT_EQ(cbWanted, allocator.Request().cbBuffer);
        EXPECT_EQ(16, allocator.Request().cbAlign);  // left as the caller asked
        EXPECT_EQ(32, allocator.Request().cbPrefix);
    }

    // A checked type that is never set leaves the alignments alone.
    const CMediaType in = AudioType(PcmFormat(1, 44100, 8));
    const CMediaType out = AudioType(PcmFormat(6, 48000, 24));
    EXPECT_EQ(S_OK, m_pFilter->CheckTransform(&in, &out));
    CAllocatorDouble allocator(Granting(4, 1 << 20));
    ALLOCATOR_PROPERTIES request = {};
    EXPECT_EQ(S_OK, m_pFilter->DecideBufferSize(&allocator, &request));
    EXPECT_EQ(cbWanted, allocator.Request().cbBuffer);
    EXPECT_EQ(1102, m_pProcessor->Calls().back().m_lCount);
}

TEST_P(ConvertingFilterTest, BufferSizingFailuresComeBackAsTheirOwnResults)
{
    CAllocatorDouble allocator(Granting(4, 1 << 20));
    ALLOCATOR_PROPERTIES request = {};
    EXPECT_EQ(E_UNEXPECTED, m_pFilter->DecideBufferSize(&allocator, &request));  // unconnected

    CDirectChain chain(m_pFilter, CPushSource::Config(), CRecordingSink::Config());
    ConnectFloatChain(&chain);
    EXPECT_EQ(E_UNEXPECTED, m_pFilter->DecideBufferSize(nullptr, &request));
    EXPECT_EQ(E_UNEXPECTED, m_pFilter->DecideBufferSize(&allocator, nullptr));

    m_pProcessor->SetAnswer(SlotGetOutputBufferFrames, FALSE);
    EXPECT_EQ(E_FAIL, m_pFilter->DecideBufferSize(&allocator, &request));
    m_pProcessor->SetAnswer(SlotGetOutputBufferFrames, TRUE);
    m_pProcessor->SetOutputBufferFrames(0);
    EXPECT_EQ(E_FAIL, m_pFilter->DecideBufferSize(&allocator, &request));
    m_pProcessor->SetOutputBufferFrames(0x7FFFFFFF);  // 8 bytes each overflow 32 bits
    EXPECT_EQ(E_FAIL, m_pFilter->DecideBufferSize(&allocator, &request));
    EXPECT_EQ(0, allocator.SetPropertiesCalls());
}

TEST_P(ConvertingFilterTest, ANewInputTypeUnderAConnectedOutputKeepsTheOutputsAlignment)
{
    CDirectChain chain(m_pFilter, CPushSource::Config(), CRecordingSink::Config());
    ConnectFloatChain(&chain);
    const CMediaType mono8 = AudioType(PcmFormat(1, 44100, 8));
    ASSERT_EQ(S_OK, m_pFilter->SetMediaType(PINDIR_INPUT, &mono8));

    // Buffers are now counted in the new input's 1-byte frames and still sized in the
    // output's 8-byte ones.
    CSamplePool upstream(4410);
    NotifyInputAllocator(&chain, &upstream);
    CAllocatorDouble allocator(Granting(4, 1 << 20));
    ALLOCATOR_PROPERTIES request = {};
    EXPECT_EQ(S_OK, m_pFilter->DecideBufferSize(&allocator, &request));
    EXPECT_EQ(4410, m_pProcessor->Calls().back().m_lCount);
    EXPECT_EQ(8 * 4410, allocator.Request().cbBuffer);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConvertingFilterTest, ::testing::ValuesIn(kConvertingKinds),
                         KindName);

// The buffer-to-buffer filter's Transform, called directly.
class BufToBufTransformTest : public FilterTest
{
protected:
    void SetUp() override
    {
        FilterTest::SetUp();
        m_Factory.m_ProcessorOptions.m_eKind = KindBufToBuf;
        HRESULT hr;
        m_pFilter = NewFilter<CBufToBufFilter>(&m_Factory, &hr);
        ASSERT_NE(nullptr, m_pFilter);
        m_pProcessor = m_Factory.Last();
        // The filter needs a graph to send its error events to, and the failure test reads them
        // from there.
        ASSERT_EQ(S_OK, m_pFilter->JoinFilterGraph(&m_Graph, L"filter"));
        const CMediaType in = AudioType(PcmFormat(2, 44100, 16));
        // Input frames are 4 bytes and output frames 8, so a mix-up of the two alignments shows in
        // each count below.
        ASSERT_EQ(S_OK, m_pFilter->SetMediaType(PINDIR_INPUT, &in));
        WAVEFORMATEX out;
        CAudioCatalogue::Entry(8, &out);  // 8 bytes per frame
        const CMediaType outType = AudioType(out);
        ASSERT_EQ(S_OK, m_pFilter->SetMediaType(PINDIR_OUTPUT, &outType));
        m_pProcessor->ClearCalls();
    }
    void TearDown() override
    {
        if (m_pFilter)
        {
            // A filter does not hold a reference to its graph, so it has to leave before m_Graph
            // is destroyed.
            EXPECT_EQ(S_OK, m_pFilter->JoinFilterGraph(nullptr, nullptr));
            EXPECT_EQ(0u, m_pFilter->Release());
        }
        EXPECT_EQ(0u, m_Factory.ReleaseObjects());
        FilterTest::TearDown();
    }

    CFakeGraph m_Graph;
    CInPlaceFactoryDouble m_Factory{kClsidTestFilter, L"Buffer-to-buffer filter"};
    CBufToBufFilterProbe* m_pFilter = nullptr;
    CProcessorDouble* m_pProcessor = nullptr;
};

TEST_F(BufToBufTransformTest,
       FramesAndCapacityComeFromEachSidesAlignmentAndTheLengthFromTheFramesWritten)
{
    CSamplePool inputs(4410);
    CSamplePool outputs(17640);
    IMediaSample* pIn = inputs.Sample(4410);
    IMediaSample* pOut = outputs.Sample(123);
    ASSERT_NE(nullptr, pIn);
    ASSERT_NE(nullptr, pOut);
    BYTE* pInData = nullptr;
    BYTE* pOutData = nullptr;
    pIn->GetPointer(&pInData);
    pOut->GetPointer(&pOutData);
    m_pProcessor->SetFramesWritten(2000, 0x33);
    EXPECT_EQ(S_OK, m_pFilter->Transform(pIn, pOut));
    const std::vector<ProcessorCall> calls = m_pProcessor->Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(SlotProcessBuffers, calls[0].m_nSlot);
    EXPECT_EQ(pInData, calls[0].m_pBuffer);
    EXPECT_EQ(1102, calls[0].m_lCount);
    EXPECT_EQ(pOutData, calls[0].m_pOutput);
    EXPECT_EQ(2205, calls[0].m_lCapacity);
    EXPECT_EQ(2205, calls[0].m_llPosition);  // the count enters equal to the capacity
    EXPECT_EQ(16000, pOut->GetActualDataLength());

    // Zero frames written is a sample of length 0.
    m_pProcessor->SetFramesWritten(0);
    EXPECT_EQ(S_OK, m_pFilter->Transform(pIn, pOut));
    EXPECT_EQ(0, pOut->GetActualDataLength());
    EXPECT_TRUE(m_Graph.Events().empty());
    pIn->Release();
    pOut->Release();
}

struct TransformFailureCase
{
    const char* m_pLabel;
    BOOL m_bAnswer;
    LONG m_cWritten;
};

TEST_F(BufToBufTransformTest,
       AFailedOrOverrunningProcessingCallRaisesOneErrorAbortAndKeepsTheLength)
{
    // Each row fails for one reason only. The zero answer comes with a plausible count of 10, and
    // the two bad counts come with a good answer. 2206 is just past the capacity of 17640 / 8 =
    // 2205.
    const TransformFailureCase cases[] = {
        {"zero answer", FALSE, 10},
        {"one frame beyond the capacity", TRUE, 2206},
        {"a negative count", TRUE, -5},
    };
    CSamplePool inputs(4410);
    CSamplePool outputs(17640);
    for (const TransformFailureCase& c : cases)
    {
        SCOPED_TRACE(c.m_pLabel);
        IMediaSample* pIn = inputs.Sample(4410);
        IMediaSample* pOut = outputs.Sample(77);
        ASSERT_NE(nullptr, pOut);
        m_pProcessor->SetAnswer(SlotProcessBuffers, c.m_bAnswer);
        m_pProcessor->SetFramesWritten(c.m_cWritten, 0);
        // Events pile up over the cases, so each one is measured against the number before it.
        const size_t cEventsBefore = m_Graph.Events().size();
        EXPECT_EQ(E_FAIL, m_pFilter->Transform(pIn, pOut));
        const std::vector<CFakeGraph::Event> events = m_Graph.Events();
        ASSERT_EQ(cEventsBefore + 1, events.size());
        EXPECT_EQ(EC_ERRORABORT, events.back().m_lCode);
        // The HRESULT travels in a pointer-sized parameter. The cast extends its sign, so the
        // comparison also holds in a 64-bit build.
        EXPECT_EQ(static_cast<LONG_PTR>(E_FAIL), events.back().m_lParam1);
        EXPECT_EQ(0, events.back().m_lParam2);
        // The length from before the call stays, so a bad count never reaches the sample.
        EXPECT_EQ(77, pOut->GetActualDataLength());
        pIn->Release();
        pOut->Release();
    }
}
}  // namespace
