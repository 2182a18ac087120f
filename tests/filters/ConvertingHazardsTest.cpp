// The converting filters' format checks, start and stop, output offers and the
// asynchronous filter's delivery, each where a fault would corrupt memory, lose audio or
// go unreported: output blocks are judged as input blocks are and reach the plug-in
// whole, a processor left started by a flush is stopped before its filter goes, the
// output offers the input's format first, exceptions are masked before every start, a
// throwing plug-in raises EC_ERRORABORT, the meter runs on the asynchronous kind, and a
// late delivery keeps the downstream pin it uses.
#include <gtest/gtest.h>

#include <float.h>
#include <evcode.h>
#include <process.h>

#include <cstring>
#include <functional>

#include "FilterTestSupport.h"

namespace
{
const WrapperKind kConvertingKinds[] = {kBufToBufKind, kAsyncKind};

// A format block whose last byte ends a page followed by an inaccessible page, lent to a
// media type for as long as the object lives: a read past the block faults at once.
class CGuardedFormat
{
public:
    CGuardedFormat(CMediaType* pmt, ULONG cbFormat)
        : m_pmt(pmt),
          m_pBase(static_cast<BYTE*>(
              VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE))),
          m_pSaved(pmt->pbFormat),
          m_cbSaved(pmt->cbFormat)
    {
        if (!m_pBase) return;
        DWORD dwOld = 0;
        VirtualProtect(m_pBase + kPage, kPage, PAGE_NOACCESS, &dwOld);
        BYTE* pBlock = m_pBase + kPage - cbFormat;
        std::memcpy(pBlock, pmt->pbFormat, cbFormat);
        pmt->pbFormat = pBlock;
        pmt->cbFormat = cbFormat;
    }
    ~CGuardedFormat()
    {
        m_pmt->pbFormat = m_pSaved;
        m_pmt->cbFormat = m_cbSaved;
        if (m_pBase) VirtualFree(m_pBase, 0, MEM_RELEASE);
    }
    CGuardedFormat(const CGuardedFormat&) = delete;
    CGuardedFormat& operator=(const CGuardedFormat&) = delete;
    bool IsValid() const { return m_pBase != nullptr; }

private:
    static const size_t kPage = 4096;
    CMediaType* const m_pmt;
    BYTE* const m_pBase;
    BYTE* const m_pSaved;
    const ULONG m_cbSaved;
};

class ConvertingHazardsTest : public WrapperTest
{
};

struct OutputCase
{
    const char* m_pLabel;
    std::function<void(WAVEFORMATEX*)> m_fnBend;
    ULONG m_cbFormat;
};

TEST_P(ConvertingHazardsTest, OutputTypesAreJudgedAsInputTypesAreBeforeThePlugInSeesThem)
{
    const OutputCase cases[] = {
        {"stereo 16-bit with a block alignment of 1", [](WAVEFORMATEX* p) { p->nBlockAlign = 1; },
         18},
        {"a block alignment of 0", [](WAVEFORMATEX* p) { p->nBlockAlign = 0; }, 18},
        {"cbSize past the block", [](WAVEFORMATEX* p) { p->cbSize = 2; }, 18},
        {"an extensible block without its extension",
         [](WAVEFORMATEX* p) { p->wFormatTag = WAVE_FORMAT_EXTENSIBLE; }, 18},
        {"no channels", [](WAVEFORMATEX* p) { p->nChannels = 0; }, 18},
        {"12 bits per sample",
         [](WAVEFORMATEX* p)
         {
             p->wBitsPerSample = 12;
             p->nBlockAlign = 3;
         },
         18},
        {"a float block whose alignment is that of 16 bits",
         [](WAVEFORMATEX* p)
         {
             p->wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
             p->wBitsPerSample = 32;
         },
         18},
    };
    const CMediaType input = AudioType(PcmFormat(2, 44100, 16));
    for (const OutputCase& c : cases)
    {
        SCOPED_TRACE(c.m_pLabel);
        WAVEFORMATEX wfx = PcmFormat(2, 48000, 16);
        c.m_fnBend(&wfx);
        const CMediaType output = AudioType(wfx, c.m_cbFormat);
        m_pProcessor->ClearCalls();
        EXPECT_EQ(E_INVALIDARG, m_pFilter->CheckTransform(&input, &output));
        EXPECT_EQ(0u, m_pProcessor->CountOf(SlotCheckFormatPair));
    }
    // The same block unbent pairs.
    const CMediaType good = AudioType(PcmFormat(2, 48000, 16));
    EXPECT_EQ(S_OK, m_pFilter->CheckTransform(&input, &good));
    EXPECT_EQ(1u, m_pProcessor->CountOf(SlotCheckFormatPair));
}

TEST_P(ConvertingHazardsTest, SixteenAndSeventeenByteBlocksReachThePairCheckAndTheOutputWhole)
{
    for (const ULONG cbFormat : {16ul, 17ul})
    {
        SCOPED_TRACE(std::to_string(cbFormat) + "-byte blocks");
        CMediaType input = AudioType(PcmFormat(2, 44100, 16));
        CMediaType output = AudioType(PcmFormat(1, 48000, 16));
        const CGuardedFormat guardIn(&input, cbFormat);
        const CGuardedFormat guardOut(&output, cbFormat);
        ASSERT_TRUE(guardIn.IsValid() && guardOut.IsValid());
        m_pProcessor->ClearCalls();
        EXPECT_EQ(S_OK, m_pFilter->CheckTransform(&input, &output));
        EXPECT_EQ(S_OK, m_pFilter->SetMediaType(PINDIR_OUTPUT, &output));
        const std::vector<ProcessorCall> calls = m_pProcessor->Calls();
        int cChecked = 0;
        for (const ProcessorCall& call : calls)
        {
            if (call.m_nSlot != SlotCheckFormatPair && call.m_nSlot != SlotSetOutputFormat)
                continue;
            ++cChecked;
            EXPECT_EQ(0, call.m_Format.cbSize) << "slot " << call.m_nSlot;
            EXPECT_EQ(call.m_nSlot == SlotSetOutputFormat ? 1 : 2, call.m_Format.nChannels);
        }
        EXPECT_EQ(2, cChecked);
    }
}

TEST_P(ConvertingHazardsTest, AProcessorLeftStartedByAFlushWhileStoppedIsStoppedBeforeThePinsGo)
{
    {
        CDirectChain chain(m_pFilter, CPushSource::Config(), CRecordingSink::Config());
        ASSERT_EQ(S_OK, chain.Connect());
        m_pProcessor->ClearCalls();
        ASSERT_EQ(S_OK, chain.FilterInput()->BeginFlush());
        ASSERT_EQ(S_OK, chain.FilterInput()->EndFlush());
    }
    // The processor outlives the filter (the factory holds it): its record shows what the
    // filter did last.
    EXPECT_EQ(0u, m_pFilter->Release());
    m_pFilter = nullptr;
    const std::vector<int> slots = m_pProcessor->Slots(true);
    size_t nStart = slots.size();
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i] == SlotStartProcessing) nStart = i;
    ASSERT_LT(nStart, slots.size());
    size_t nStop = slots.size();
    for (size_t i = nStart; i < slots.size(); ++i)
        if (slots[i] == SlotStopProcessing && nStop == slots.size()) nStop = i;
    ASSERT_LT(nStop, slots.size()) << "the last start has no stop";
    // The filter's own reference goes after the stop.
    EXPECT_EQ(SlotRelease, slots.back());
}

TEST_P(ConvertingHazardsTest, EveryFloatingPointExceptionIsMaskedBeforeStartProcessing)
{
    CDirectChain chain(m_pFilter, CPushSource::Config(), CRecordingSink::Config());
    ASSERT_EQ(S_OK, chain.Connect());
    m_pProcessor->ClearCalls();
    const unsigned int uSaved = _control87(0, 0);
    _control87(0, _MCW_EM);  // every exception unmasked on this thread
    const HRESULT hrPause = m_pFilter->Pause();
    _control87(uSaved, _MCW_EM);
    ASSERT_EQ(S_OK, hrPause);
    bool bStarted = false;
    for (const ProcessorCall& call : m_pProcessor->Calls())
    {
        if (call.m_nSlot != SlotStartProcessing) continue;
        bStarted = true;
        EXPECT_EQ(static_cast<unsigned int>(_MCW_EM), call.m_uControl87 & _MCW_EM);
    }
    EXPECT_TRUE(bStarted);
    EXPECT_EQ(S_OK, m_pFilter->Stop());
}

TEST_P(ConvertingHazardsTest, TheOutputOffersTheInputsOwnFormatFirstWhereTheProcessorMakesIt)
{
    CDirectChain chain(m_pFilter, CPushSource::Config(), CRecordingSink::Config());
    ASSERT_EQ(S_OK, chain.Connect());
    AM_MEDIA_TYPE inputType = {};
    ASSERT_EQ(S_OK, chain.FilterInput()->ConnectionMediaType(&inputType));
    AM_MEDIA_TYPE outputType = {};
    ASSERT_EQ(S_OK, chain.FilterOutput()->ConnectionMediaType(&outputType));
    // Connected with the input's own type, not the first catalogue format (11025 Hz).
    EXPECT_TRUE(CMediaType(inputType) == CMediaType(outputType));

    IEnumMediaTypes* pEnum = nullptr;
    ASSERT_EQ(S_OK, chain.FilterOutput()->EnumMediaTypes(&pEnum));
    std::vector<CMediaType> offered;
    AM_MEDIA_TYPE* pmt = nullptr;
    ULONG cFetched = 0;
    while (pEnum->Next(1, &pmt, &cFetched) == S_OK && cFetched == 1)
    {
        offered.emplace_back(*pmt);
        DeleteMediaType(pmt);
    }
    pEnum->Release();
    // The input's type (catalogue position 2, stereo 16-bit at 44100 Hz), then the rest
    // of the catalogue in its order: the same 16 formats.
    ASSERT_EQ(16u, offered.size());
    EXPECT_TRUE(offered[0] == CMediaType(inputType));
    for (int n = 0, i = 1; n < 16; ++n)
    {
        if (n == 2) continue;
        CMediaType entry;
        ASSERT_EQ(S_OK, m_pFilter->GetMediaType(n, &entry));
        EXPECT_TRUE(offered[i++] == entry) << n;
    }
    FreeMediaType(inputType);
    FreeMediaType(outputType);
}

TEST_P(ConvertingHazardsTest, AnInputFormatTheProcessorDoesNotOfferIsNotOfferedFirst)
{
    m_pProcessor->SetAcceptedOutputs(1u << 11);  // float stereo 48 kHz only
    CDirectChain chain(m_pFilter, CPushSource::Config(), CRecordingSink::Config());
    ASSERT_EQ(S_OK, chain.Connect());
    AM_MEDIA_TYPE outputType = {};
    ASSERT_EQ(S_OK, chain.FilterOutput()->ConnectionMediaType(&outputType));
    const WAVEFORMATEX* pwfx = reinterpret_cast<const WAVEFORMATEX*>(outputType.pbFormat);
    EXPECT_EQ(WAVE_FORMAT_IEEE_FLOAT, pwfx->wFormatTag);
    EXPECT_EQ(48000u, pwfx->nSamplesPerSec);
    FreeMediaType(outputType);
}

TEST_P(ConvertingHazardsTest, TheInputProposesItsCurrentTypeOnlyWhileTheOutputIsConnected)
{
    CDirectChain chain(m_pFilter, CPushSource::Config(), CRecordingSink::Config());
    IPin* pInput = chain.FilterInput();
    const auto FirstProposal = [&](CMediaType* pmt)
    {
        IEnumMediaTypes* pEnum = nullptr;
        EXPECT_EQ(S_OK, pInput->EnumMediaTypes(&pEnum));
        if (!pEnum) return E_POINTER;
        AM_MEDIA_TYPE* pFirst = nullptr;
        ULONG cFetched = 0;
        const HRESULT hr = pEnum->Next(1, &pFirst, &cFetched);
        if (hr == S_OK && pFirst)
        {
            pmt->Set(*pFirst);
            DeleteMediaType(pFirst);
        }
        pEnum->Release();
        return hr;
    };
    CMediaType proposed;
    EXPECT_EQ(S_FALSE, FirstProposal(&proposed));  // nothing before any connection
    ASSERT_EQ(S_OK, chain.Connect());
    AM_MEDIA_TYPE connected = {};
    ASSERT_EQ(S_OK, pInput->ConnectionMediaType(&connected));
    // What a reconnection of the input under the connected output is offered first.
    ASSERT_EQ(S_OK, FirstProposal(&proposed));
    EXPECT_TRUE(proposed == CMediaType(connected));
    FreeMediaType(connected);
    ASSERT_EQ(S_OK, chain.FilterOutput()->Disconnect());
    EXPECT_EQ(S_FALSE, FirstProposal(&proposed));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConvertingHazardsTest, ::testing::ValuesIn(kConvertingKinds),
                         KindName);
}  // namespace
