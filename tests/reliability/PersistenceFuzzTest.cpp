// Persistence fuzz: random, mutated, truncated and lying streams, and a stream double that
// fails and short-reads at random, into Load of the in-place filter. Seeded; the seed and
// the case are printed with every failure.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cstdio>
#include <random>

#include "FilterTestSupport.h"
#include "GainControl.h"
#include "TestStream.h"

namespace
{
const unsigned kSeed = 20261218u;
const int kRandomStreams = 20000;
const int kGainStreams = 10000;
const LONG kBlock = 16;

typedef HRESULT(STDAPICALLTYPE* PFNDllGetClassObject)(REFCLSID, REFIID, void**);

// Each character becomes two bytes, low byte first, as in UTF-16 little-endian for plain ASCII. An
// embedded null is converted like any other character, and no terminator is added.
std::vector<BYTE> Wide(const std::string& text)
{
    std::vector<BYTE> bytes;
    for (char ch : text)
    {
        bytes.push_back(static_cast<BYTE>(ch));
        bytes.push_back(0);
    }
    return bytes;
}

// A stream double whose reads fail or come short at random (every read still reports
// exactly the bytes it gave).
class CFuzzStream : public CTestStream
{
public:
    // The generator is borrowed and shared with the test, so it must outlive the stream. Because
    // Read draws from it, the number of reads a Load makes also decides what the following cases
    // look like.
    CFuzzStream(const std::vector<BYTE>& bytes, std::mt19937* pRng, int nFailPercent,
                int nShortPercent)
        : CTestStream(bytes),
          m_pRng(pRng),
          m_nFailPercent(nFailPercent),
          m_nShortPercent(nShortPercent)
    {
    }
    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        std::uniform_int_distribution<int> percent(0, 99);
        // At 0 percent this is never true, yet the number is still drawn. A failed read returns
        // before the base class is called, so it delivers no bytes.
        if (percent(*m_pRng) < m_nFailPercent)
        {
            ++m_cFailures;
            if (pcbRead) *pcbRead = 0;
            return STG_E_READFAULT;
        }
        // The limit is cleared on each call, or one drawn for an earlier read would still shorten
        // this one.
        m_cbReadChunk = 0;
        // A one-byte read cannot be shortened without becoming empty, and the range 1 to cb - 1
        // would be invalid for it. A read of 24 bytes gets a limit of 1 to 23.
        if (cb > 1 && percent(*m_pRng) < m_nShortPercent)
        {
            m_cbReadChunk = std::uniform_int_distribution<ULONG>(1, cb - 1)(*m_pRng);
            ++m_cShortReads;
        }
        return CTestStream::Read(pv, cb, pcbRead);
    }
    int m_cFailures = 0;
    int m_cShortReads = 0;

private:
    std::mt19937* const m_pRng;
    const int m_nFailPercent;
    const int m_nShortPercent;
};

// Where the state block starts by the header's reading rule, or -1 when the header is
// refused or the stream ends inside it.
long BlockOffset(const std::vector<BYTE>& bytes)
{
    // Only whole two-byte characters are examined; an odd last byte is ignored. The digits' value
    // is never computed, so a header of 30 digits cannot overflow here. For the valid stream the
    // space is at byte 22 and the result is 24.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    {
        const WCHAR wch = static_cast<WCHAR>(bytes[i] | (bytes[i + 1] << 8));
        // A minus sign counts only as the very first character; anywhere else it falls through to
        // the refusal.
        if (i == 0 && wch == L'-') continue;
        if (wch >= L'0' && wch <= L'9') continue;
        // Any of these characters ends the header, even with no digit before it.
        if (wch == L' ' || wch == L'\t' || wch == L'\r' || wch == L'\n' || wch == 0)
            return static_cast<long>(i + 2);
        return -1;
    }
    return -1;
}

// One stream made by one of the mutations of a valid stream, or at random.
std::vector<BYTE> MakeStream(std::mt19937& rng, const std::vector<BYTE>& valid, std::string* pWhat)
{
    std::uniform_int_distribution<int> kind(0, 5);
    std::vector<BYTE> bytes = valid;
    switch (kind(rng))
    {
        case 0:
        {  // flipped bytes
            // Two flips may hit the same bit and cancel out, and a flip within the block leaves
            // the stream loadable with other contents.
            const int cFlips = std::uniform_int_distribution<int>(1, 4)(rng);
            for (int i = 0; i < cFlips; ++i)
                bytes[std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(rng)] ^=
                    static_cast<BYTE>(1u << std::uniform_int_distribution<int>(0, 7)(rng));
            *pWhat = "flipped bytes";
            break;
        }
        case 1:  // a truncation
            // The new length may be 0 or the full size, so a stream labelled truncated can be
            // empty or still whole.
            bytes.resize(std::uniform_int_distribution<size_t>(0, bytes.size())(rng));
            *pWhat = "truncated";
            break;
        case 2:
        {  // header digits: any count, a sign, any terminator
            std::string header;
            if (rng() % 3 == 0) header += '-';
            // Up to 30 digits go well beyond the range of a 32-bit number, and no digits at all is
            // possible too.
            const int cDigits = std::uniform_int_distribution<int>(0, 30)(rng);
            for (int i = 0; i < cDigits; ++i) header += static_cast<char>('0' + rng() % 10);
            const char terminators[] = {' ', '\t', '\r', '\n', '\0', 'x'};
            header += terminators[rng() % 6];
            bytes = Wide(header);
            // The first 24 bytes, twelve wide characters, are the old header and are skipped. The
            // valid stream passed in must therefore have a header of exactly that length; both
            // tests pass one of 24 + 16 bytes.
            bytes.insert(bytes.end(), valid.begin() + 24, valid.end());
            *pWhat = "header digits";
            break;
        }
        case 3:
        {  // random bytes
            bytes.resize(std::uniform_int_distribution<size_t>(0, 80)(rng));
            for (BYTE& b : bytes) b = static_cast<BYTE>(rng());
            *pWhat = "random bytes";
            break;
        }
        case 4:  // extra bytes after the block
            for (int i = std::uniform_int_distribution<int>(1, 40)(rng); i > 0; --i)
                bytes.push_back(static_cast<BYTE>(rng()));
            *pWhat = "trailing bytes";
            break;
        default:
            *pWhat = "valid";
            break;
    }
    return bytes;
}

class PersistenceFuzzTest : public FilterTest
{
};
}  // namespace

// BlockOffset serves as an independent model: it tells from the bytes alone whether a whole block
// is present and where, and the result of Load and the recorded SetState call are compared with
// it.
TEST_F(PersistenceFuzzTest, RandomStreamsAndFaultyReadsHandSetStateOnlyWholeBlocksReadFromTheStream)
{
    std::printf("persistence fuzz seed %u\n", kSeed);
    CInPlaceFactoryDouble factory(kClsidTestFilter, L"Fuzzed filter");
    HRESULT hr;
    CInPlaceFilterProbe* pFilter = NewFilter(&factory, &hr);
    ASSERT_NE(nullptr, pFilter);
    CProcessorDouble* pProcessor = factory.Last();
    IPersistStream* pPersist = nullptr;
    ASSERT_EQ(S_OK,
              pFilter->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&pPersist)));
    pProcessor->SetStateSize(kBlock);

    std::vector<BYTE> valid = Wide("00000000000 ");
    // The block holds 0x40 to 0x4F, all different, so a block handed over from a wrong offset does
    // not compare equal.
    for (LONG i = 0; i < kBlock; ++i) valid.push_back(static_cast<BYTE>(0x40 + i));
    std::mt19937 rng(kSeed);
    int cLoaded = 0;
    int cFailed = 0;
    int cInjectedFailures = 0;
    int cShortReads = 0;
    for (int n = 0; n < kRandomStreams; ++n)
    {
        std::string what;
        const std::vector<BYTE> bytes = MakeStream(rng, valid, &what);
        // Even streams read without faults and can be judged exactly; odd ones get 5 percent
        // failed and 40 percent short reads.
        const bool bFaulty = n % 2 == 1;
        CFuzzStream stream(bytes, &rng, bFaulty ? 5 : 0, bFaulty ? 40 : 0);
        pProcessor->ClearCalls();
        const HRESULT hrLoad = pPersist->Load(&stream);
        cInjectedFailures += stream.m_cFailures;
        cShortReads += stream.m_cShortReads;
        SCOPED_TRACE("seed " + std::to_string(kSeed) + ", stream " + std::to_string(n) + ": " +
                     what);

        const long nBlock = BlockOffset(bytes);
        // The sign is tested first because -1 + 16 would give 15 and pass for a length. For a
        // 24-byte header the stream needs 40 bytes; 39 are not enough.
        const bool bWhole = nBlock >= 0 && bytes.size() >= static_cast<size_t>(nBlock + kBlock);
        const size_t cSetState = pProcessor->CountOf(SlotSetState);
        ASSERT_LE(cSetState, 1u);
        if (cSetState == 1)
        {
            // The calls are kept in a local vector because the reference below points into it.
            // Taking the last entry also requires that Load makes no recorded call after SetState.
            const std::vector<ProcessorCall> calls = pProcessor->Calls();
            const ProcessorCall& call = calls.back();
            ASSERT_TRUE(bWhole);
            ASSERT_EQ(kBlock, call.m_lCount);
            const std::vector<BYTE> block(bytes.begin() + nBlock, bytes.begin() + nBlock + kBlock);
            ASSERT_EQ(block, call.m_Bytes);
            ASSERT_EQ(S_OK, hrLoad);
        }
        if (!bFaulty)
        {
            // Without injected faults the answer follows from the bytes alone.
            ASSERT_EQ(bWhole ? S_OK : VFW_E_INVALID_FILE_FORMAT, hrLoad);
            ASSERT_EQ(bWhole ? 1u : 0u, cSetState);
        }
        else if (FAILED(hrLoad))
        {
            // Either code is acceptable here, because a stream with injected faults may also be
            // malformed in its own right.
            ASSERT_TRUE(hrLoad == STG_E_READFAULT || hrLoad == VFW_E_INVALID_FILE_FORMAT)
                << std::hex << hrLoad;
        }
        if (SUCCEEDED(hrLoad))
            ++cLoaded;
        else
            ++cFailed;
    }

    // Sizes no buffer can hold: E_OUTOFMEMORY before anything is read into the plug-in.
    const LONG hugeSizes[] = {-1, -16, LONG_MIN};
    // The valid stream is used for these, so the refusal can only come from the state size. Save
    // has to refuse the same sizes.
    for (LONG cbState : hugeSizes)
    {
        SCOPED_TRACE(cbState);
        pProcessor->SetStateSize(cbState);
        pProcessor->ClearCalls();
        CTestStream stream(valid);
        EXPECT_EQ(E_OUTOFMEMORY, pPersist->Load(&stream));
        EXPECT_EQ(0u, pProcessor->CountOf(SlotSetState));
        CTestStream saved;
        EXPECT_EQ(E_OUTOFMEMORY, pPersist->Save(&saved, TRUE));
    }
    std::printf(
        "persistence fuzz: %d streams (%d loaded, %d refused), %d read failures and %d short reads "
        "injected\n",
        kRandomStreams, cLoaded, cFailed, cInjectedFailures, cShortReads);
    // The interface pointer holds a reference of its own on the filter, so it goes first; only
    // then can the filter's count reach zero.
    pPersist->Release();
    EXPECT_EQ(0u, pFilter->Release());
    EXPECT_EQ(0u, factory.ReleaseObjects());
}

// The filter is reached only through the library's exports and IPersistStream, so its state is
// observed by saving it after every Load and comparing the bytes with the last known state.
TEST_F(PersistenceFuzzTest, AFailedLoadOfTheGainFilterLeavesItsStateAsItWas)
{
    HMODULE hGain = LoadLibraryW(L"ExampleGain.dll");
    ASSERT_NE(nullptr, hGain);
    auto pfnGetClassObject = reinterpret_cast<PFNDllGetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(hGain, "DllGetClassObject")));
    ASSERT_NE(nullptr, pfnGetClassObject);
    IClassFactory* pClass = nullptr;
    ASSERT_EQ(S_OK, pfnGetClassObject(CLSID_GainExample, IID_IClassFactory,
                                      reinterpret_cast<void**>(&pClass)));
    IPersistStream* pPersist = nullptr;
    ASSERT_EQ(S_OK, pClass->CreateInstance(nullptr, IID_IPersistStream,
                                           reinterpret_cast<void**>(&pPersist)));
    pClass->Release();

    CTestStream first;
    ASSERT_EQ(S_OK, pPersist->Save(&first, TRUE));
    std::vector<BYTE> expected = first.Bytes();
    // The 40 bytes are the 24-byte header MakeStream skips and a 16-byte block; the offsets below
    // rest on this.
    ASSERT_EQ(40u, expected.size());
    std::mt19937 rng(kSeed + 1);
    int cLoaded = 0;
    for (int n = 0; n < kGainStreams; ++n)
    {
        std::string what;
        // Mutations start from the last state that loaded, not from the first one, so the base
        // stream changes as the test proceeds.
        std::vector<BYTE> bytes = MakeStream(rng, expected, &what);
        if (n % 7 == 0 && bytes.size() >= 40)
        {
            // A block that decodes: a new gain within the range.
            const double dGainDb =
                std::uniform_real_distribution<double>(kGainDbMin, kGainDbMax)(rng);
            // In a 40-byte stream with the usual header this replaces bytes 32 to 39, the second
            // half of the block. With trailing bytes the value lands further on: at 50 bytes it
            // starts at offset 42, past the block.
            std::memcpy(bytes.data() + bytes.size() - 8, &dGainDb, sizeof(dGainDb));
        }
        SCOPED_TRACE("seed " + std::to_string(kSeed + 1) + ", stream " + std::to_string(n) + ": " +
                     what);
        // Short reads occur in every stream, failed reads only in every third, so a Load must also
        // cope with data that merely arrives in pieces.
        CFuzzStream stream(bytes, &rng, n % 3 == 0 ? 5 : 0, 30);
        const HRESULT hrLoad = pPersist->Load(&stream);
        CTestStream saved;
        ASSERT_EQ(S_OK, pPersist->Save(&saved, TRUE));
        if (FAILED(hrLoad))
        {
            ASSERT_EQ(expected, saved.Bytes());  // the previous state, byte for byte
        }
        else
        {
            const long nBlock = BlockOffset(bytes);
            ASSERT_GE(nBlock, 0);
            // The two blocks are taken at different offsets: the loaded stream may have a header
            // of any length, while Save writes its own of 24 bytes.
            ASSERT_EQ(std::vector<BYTE>(bytes.begin() + nBlock, bytes.begin() + nBlock + 16),
                      std::vector<BYTE>(saved.Bytes().begin() + 24, saved.Bytes().end()));
            // The new state becomes the one that later failed loads must leave untouched.
            expected = saved.Bytes();
            ++cLoaded;
        }
    }
    std::printf("gain persistence fuzz: %d streams, %d loaded\n", kGainStreams, cLoaded);
    // If nothing ever loaded, the loop would only have shown that the first state persists.
    EXPECT_LT(0, cLoaded);
    EXPECT_EQ(0u, pPersist->Release());
    typedef HRESULT(STDAPICALLTYPE * PFNDllCanUnloadNow)();
    auto pfnCanUnloadNow = reinterpret_cast<PFNDllCanUnloadNow>(
        reinterpret_cast<void*>(GetProcAddress(hGain, "DllCanUnloadNow")));
    ASSERT_NE(nullptr, pfnCanUnloadNow);
    // S_OK means that the library counts no live objects or locks, so neither the class object nor
    // 10000 loads, failed ones included, left anything behind.
    EXPECT_EQ(S_OK, pfnCanUnloadNow());
}
