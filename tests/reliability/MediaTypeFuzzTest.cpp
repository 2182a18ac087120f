// Media-type fuzz: random and malformed WAVEFORMATEX and WAVEFORMATEXTENSIBLE blocks
// offered through QueryAccept to the pins of the in-place filter and of both converting
// filters, unconnected and connected.
// Each is refused or accepted with S_OK or S_FALSE; an accepted block holds what it
// claims, and the plug-in is never handed a block shorter than a WAVEFORMATEX and its
// cbSize. Seeded; the seed and the case are printed with every failure.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmreg.h>
#include <uuids.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <random>

#include "PushSourcePin.h"
#include "RecordingSinkPin.h"
#include "ReliabilityGraph.h"

namespace
{
// Each case draws from one mt19937 started here, so case n can only be reached by running the
// cases before it. Adding, removing or reordering a draw changes every later case.
const unsigned kSeed = 20261219u;
const int kTypes = 20000;

// A format block placed so that its last byte ends a page followed by an inaccessible
// page: a read past the block faults at once.
class CGuardedBlock
{
public:
    // Both pages come from one allocation so that they are adjacent. The second then loses all
    // access, while the first stays writable for Place.
    CGuardedBlock()
        : m_pBase(static_cast<BYTE*>(
              VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE)))
    {
        DWORD dwOld = 0;
        if (m_pBase) VirtualProtect(m_pBase + kPage, kPage, PAGE_NOACCESS, &dwOld);
    }
    ~CGuardedBlock()
    {
        if (m_pBase) VirtualFree(m_pBase, 0, MEM_RELEASE);
    }
    CGuardedBlock(const CGuardedBlock&) = delete;
    CGuardedBlock& operator=(const CGuardedBlock&) = delete;
    // An 18-byte block starts at offset 4078, so reading its byte 18 touches offset 4096 and
    // faults. An empty block yields the address of the closed page itself. The block must not
    // exceed kPage, and the pointer holds good only until the next Place, which overwrites the
    // same bytes. Odd lengths give odd addresses.
    BYTE* Place(const std::vector<BYTE>& bytes)
    {
        BYTE* p = m_pBase + kPage - bytes.size();
        if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
        return p;
    }
    bool IsValid() const { return m_pBase != nullptr; }

private:
    static const size_t kPage = 4096;
    BYTE* const m_pBase;
};

// The rules an accepted block must meet (the same the filter states).
bool HoldsWhatItClaims(const std::vector<BYTE>& block)
{
    if (block.size() < 16) return false;
    WAVEFORMATEXTENSIBLE wfx = {};
    // Only the bytes that exist are copied, into a zeroed structure, so fields beyond a short
    // block read as zero.
    std::memcpy(&wfx, block.data(), std::min(block.size(), sizeof(wfx)));
    const WAVEFORMATEX& f = wfx.Format;
    // A block of 16 or 17 bytes ends before cbSize is complete, so it counts as claiming no extra
    // bytes.
    const WORD cbSize = block.size() >= sizeof(WAVEFORMATEX) ? f.cbSize : 0;
    // A 40-byte block may claim up to 22 extra bytes, since 18 + 22 = 40; a claim of 23 fails. The
    // sum is a size_t, so even a cbSize of 0xFFFF cannot wrap.
    if (f.nBlockAlign == 0 ||
        (block.size() >= sizeof(WAVEFORMATEX) && sizeof(WAVEFORMATEX) + cbSize > block.size()))
        return false;
    if (f.wFormatTag == WAVE_FORMAT_EXTENSIBLE &&
        (block.size() < sizeof(WAVEFORMATEXTENSIBLE) || cbSize < 22))
        return false;
    // The product is an int and is not cut to 16 bits: 0xFFFF channels of 16 bits need 131070,
    // which no nBlockAlign can equal. Ordinary stereo at 16 bits needs 4.
    if (f.wFormatTag == WAVE_FORMAT_PCM || f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ||
        f.wFormatTag == WAVE_FORMAT_EXTENSIBLE)
        return f.nChannels != 0 && f.wBitsPerSample != 0 && f.wBitsPerSample % 8 == 0 &&
               f.nBlockAlign == f.nChannels * (f.wBitsPerSample / 8);
    // Other tags, such as the 0x0055 and 0 that MakeBlock draws, need only a non-zero nBlockAlign
    // and a cbSize that fits.
    return true;
}

// A random block: a valid stereo 16-bit block of a random tag, its length and fields
// then bent at random.
std::vector<BYTE> MakeBlock(std::mt19937& rng)
{
    WAVEFORMATEXTENSIBLE wfx = {};
    const WORD tags[] = {WAVE_FORMAT_PCM, WAVE_FORMAT_IEEE_FLOAT, WAVE_FORMAT_EXTENSIBLE, 0x0055,
                         0};
    WAVEFORMATEX& f = wfx.Format;
    f.wFormatTag = tags[rng() % 5];
    f.nChannels = 2;
    f.nSamplesPerSec = 44100;
    f.wBitsPerSample = f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? 32 : 16;
    f.nBlockAlign = static_cast<WORD>(f.nChannels * f.wBitsPerSample / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    f.cbSize = f.wFormatTag == WAVE_FORMAT_EXTENSIBLE ? 22 : 0;
    wfx.Samples.wValidBitsPerSample = f.wBitsPerSample;
    wfx.dwChannelMask = 3;
    wfx.SubFormat = MEDIASUBTYPE_PCM;  // the same GUID as KSDATAFORMAT_SUBTYPE_PCM
    size_t cbBlock = f.wFormatTag == WAVE_FORMAT_EXTENSIBLE ? sizeof(WAVEFORMATEXTENSIBLE)
                                                            : sizeof(WAVEFORMATEX);

    const int cBends = std::uniform_int_distribution<int>(0, 3)(rng);
    const WORD extremes[] = {0, 1, 3, 0x7FFF, 0xFFFF};
    for (int i = 0; i < cBends; ++i)
    {
        switch (rng() % 7)
        {
            case 0:
                f.nChannels = extremes[rng() % 5];
                break;
            case 1:
                f.nBlockAlign = extremes[rng() % 5];
                break;
            case 2:
                f.wBitsPerSample = rng() % 2 ? extremes[rng() % 5] : static_cast<WORD>(rng() % 40);
                break;
            case 3:
                f.nSamplesPerSec = rng() % 2 ? 0 : 0xFFFFFFFFu;
                break;
            case 4:
                f.cbSize = rng() % 2 ? extremes[rng() % 5] : static_cast<WORD>(rng() % 40);
                break;
            case 5:
                cbBlock =
                    std::uniform_int_distribution<size_t>(0, sizeof(WAVEFORMATEXTENSIBLE) + 8)(rng);
                break;
            default:
                cbBlock = 16 + rng() % 3;  // 16, 17, 18
                break;
        }
    }
    std::vector<BYTE> block(cbBlock, 0);
    std::memcpy(block.data(), &wfx, std::min(cbBlock, sizeof(wfx)));
    return block;
}

// One fuzz pin: the pin, what it is for the trace, the processor its filter asks, and
// whether it refuses temporally compressed types (an output pin's check, CheckTransform,
// leaves the flag alone).
struct FuzzPin
{
    IPin* m_pPin;
    const char* m_pWhat;
    CProcessorDouble* m_pProcessor;
    bool m_bRefusesCompression = true;
};

// kTypes random types, each offered to one of the pins through QueryAccept: S_OK only for
// a usable type whose block holds what it claims, and the plug-in asked only about such
// blocks (its format as the input or the output of a pair), never with a cbSize past the
// block. Returns how many were accepted.
int FuzzPins(const std::vector<FuzzPin>& pins)
{
    std::printf("media-type fuzz seed %u\n", kSeed);
    CGuardedBlock guard;
    EXPECT_TRUE(guard.IsValid());
    if (!guard.IsValid()) return 0;
    std::mt19937 rng(kSeed);
    int cAccepted = 0;
    for (int n = 0; n < kTypes; ++n)
    {
        const std::vector<BYTE> block = MakeBlock(rng);
        AM_MEDIA_TYPE mt = {};
        mt.majortype = rng() % 20 ? MEDIATYPE_Audio : MEDIATYPE_Video;
        mt.subtype = rng() % 2 ? MEDIASUBTYPE_PCM : GUID_NULL;
        mt.formattype = rng() % 10 ? FORMAT_WaveFormatEx : GUID_NULL;
        mt.bFixedSizeSamples = TRUE;
        mt.bTemporalCompression = rng() % 20 == 0;
        mt.lSampleSize = 4;
        mt.cbFormat = static_cast<ULONG>(block.size());
        mt.pbFormat = rng() % 50 ? guard.Place(block) : nullptr;
        const FuzzPin& pin = pins[rng() % pins.size()];
        SCOPED_TRACE("seed " + std::to_string(kSeed) + ", type " + std::to_string(n) + " on the " +
                     pin.m_pWhat + ", block of " + std::to_string(block.size()) + " bytes");
        pin.m_pProcessor->ClearCalls();
        const HRESULT hrAccept = pin.m_pPin->QueryAccept(&mt);
        EXPECT_TRUE(hrAccept == S_OK || hrAccept == S_FALSE) << std::hex << hrAccept;
        const bool bUsable = mt.majortype == MEDIATYPE_Audio &&
                             !(mt.bTemporalCompression && pin.m_bRefusesCompression) && mt.pbFormat;
        if (hrAccept == S_OK)
        {
            EXPECT_TRUE(bUsable);
            EXPECT_TRUE(HoldsWhatItClaims(block));
            ++cAccepted;
        }
        const size_t cbExtra =
            block.size() > sizeof(WAVEFORMATEX) ? block.size() - sizeof(WAVEFORMATEX) : 0;
        for (const ProcessorCall& call : pin.m_pProcessor->Calls())
        {
            if (call.m_nSlot != SlotCheckInputFormat && call.m_nSlot != SlotCheckFormatPair)
                continue;
            EXPECT_TRUE(HoldsWhatItClaims(block)) << "slot " << call.m_nSlot;
            if (call.m_nSlot == SlotCheckInputFormat)
            {
                EXPECT_LE(static_cast<size_t>(call.m_Format.cbSize), cbExtra);
            }
        }
        if (::testing::Test::HasFailure()) break;
    }
    std::printf("media-type fuzz: %d types, %d accepted\n", kTypes, cAccepted);
    return cAccepted;
}
}  // namespace

TEST_F(ReliabilityTest, MalformedAudioFormatsAreRefusedOrHeldToTheirBlockOnBothPins)
{
    BuildGraph();
    ASSERT_FALSE(HasFatalFailure());
    HRESULT hr;
    CInPlaceFilterProbe* pLone = NewFilter(&m_Factory, &hr);  // pins unconnected
    ASSERT_NE(nullptr, pLone);
    CProcessorDouble* pLoneProcessor = m_Factory.Last();
    const std::vector<FuzzPin> pins = {{pLone->GetPin(0), "unconnected input", pLoneProcessor},
                                       {m_pFilter->GetPin(0), "connected input", m_pProcessor},
                                       {m_pFilter->GetPin(1), "connected output", m_pProcessor}};
    EXPECT_LT(0, FuzzPins(pins));
    EXPECT_EQ(0u, pLone->Release());
}

namespace
{
class ConvertingMediaTypeFuzzTest : public ReliabilityKindTest
{
};

const WrapperKind kConvertingKinds[] = {kBufToBufKind, kAsyncKind};
}  // namespace

// Both pins of a converting filter, unconnected and connected: the connected output judges
// each type as an output paired with the connected input (CheckTransform), the connected
// input as an input paired with the connected output.
TEST_P(ConvertingMediaTypeFuzzTest, MalformedAudioFormatsAreRefusedOrHeldToTheirBlockOnBothPins)
{
    BuildGraph();
    ASSERT_FALSE(HasFatalFailure());
    m_Factory.m_ProcessorOptions.m_eKind = m_pKind->m_eProcessor;
    HRESULT hr = kPoisonHr;
    CWrapperProbe* pLone = m_pKind->m_pfnMake(&m_Factory, &hr, nullptr);  // pins unconnected
    ASSERT_NE(nullptr, pLone);
    CProcessorDouble* pLoneProcessor = m_Factory.Last();
    CTransformFilter* pFilter = m_pConverting->Filter();
    const std::vector<FuzzPin> pins = {
        {pLone->Filter()->GetPin(0), "unconnected input", pLoneProcessor},
        {pLone->Filter()->GetPin(1), "unconnected output", pLoneProcessor, false},
        {pFilter->GetPin(0), "connected input", m_pProcessor},
        {pFilter->GetPin(1), "connected output", m_pProcessor, false}};
    EXPECT_LT(0, FuzzPins(pins));
    EXPECT_EQ(0u, pLone->Filter()->Release());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConvertingMediaTypeFuzzTest, ::testing::ValuesIn(kConvertingKinds),
                         KindName);
