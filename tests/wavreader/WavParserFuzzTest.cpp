// Files of random chunks, sizes and format fields: the parser either refuses them with a
// file-format result or describes data that lies inside the file in whole frames, and
// the reader streams exactly that data.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmreg.h>
#include <vfwmsgs.h>

#include <string>
#include <vector>

#include "EdgeWavFiles.h"
#include "ReaderToSinkFixture.h"
#include "WavParser.h"

namespace
{

// Generates a pseudo-random WAV file from each seed and checks what the parser and the reader make
// of it. The generators nest: RandomFile draws chunks through RandomChunk, which draws fmt bodies
// through RandomFmt, and one SRandom passes through them by pointer, so every draw changes the
// ones after it. The test parses the file first, then streams an accepted one from reader to sink
// and compares the bytes with the range that the layout names. The xorshift state must not be
// zero, as zero maps to itself; the added 1 gives seed 0 the state 1.
struct SRandom
{
    explicit SRandom(unsigned uSeed) : m_uState(uSeed * 2654435761u + 1u) {}
    unsigned Next()
    {
        m_uState ^= m_uState << 13;
        m_uState ^= m_uState >> 17;
        m_uState ^= m_uState << 5;
        return m_uState;
    }
    // n must not be zero. Callers that pass a size add 1 or check for empty first.
    unsigned Below(unsigned n) { return Next() % n; }
    unsigned m_uState;
};

// A fmt body that is valid more often than not, with fields broken now and then.
std::vector<BYTE> RandomFmt(SRandom* pRandom)
{
    static const WORD kPcmBits[] = {8, 16, 24, 32};
    // The 64 here is wrong only for PCM; a float format that draws it is still well formed, so a
    // broken draw can yield a file that is accepted.
    static const WORD kOddBits[] = {0, 12, 20, 64};
    const bool bBroken = pRandom->Below(3) == 0;
    // Broken draws give 0 to 3 channels, the others 1 to 6.
    const WORD nChannels = static_cast<WORD>(bBroken ? pRandom->Below(4) : 1 + pRandom->Below(6));
    const WORD wPcmBits = bBroken ? kOddBits[pRandom->Below(4)] : kPcmBits[pRandom->Below(4)];
    const WORD wFloatBits =
        bBroken ? kOddBits[pRandom->Below(4)] : WORD(32 + 32 * pRandom->Below(2));
    std::vector<BYTE> body;
    switch (pRandom->Below(4))
    {
        case 0:
            body = FmtBody(WAVE_FORMAT_PCM, nChannels, 44100, wPcmBits);
            break;
        case 1:
            body = FmtBody(WAVE_FORMAT_IEEE_FLOAT, nChannels, 48000, wFloatBits, true);
            break;
        case 2:
            // Valid bits run from 0 to one above the container: for 16 bits, 0 to 17, where 17
            // cannot fit.
            body =
                ExtensibleFmtBody(false, nChannels, 96000, wPcmBits,
                                  static_cast<WORD>(pRandom->Below(wPcmBits + 2)), pRandom->Next());
            break;
        default:
            body = bBroken ? PatternBytes(pRandom->Below(48), pRandom->Next())
                           : ExtensibleFmtBody(true, nChannels, 22050, wFloatBits, wFloatBits, 0);
            break;
    }
    if (bBroken && !body.empty() && pRandom->Below(2) == 0)
    {
        body[pRandom->Below(unsigned(body.size()))] ^= 0xFF;
    }
    // The new length is 0 up to the full size; the added 1 also keeps Below from dividing by zero
    // when the body is empty.
    if (bBroken && pRandom->Below(2) == 0) body.resize(pRandom->Below(unsigned(body.size()) + 1));
    return body;
}

SChunk RandomChunk(SRandom* pRandom, const char* pTag)
{
    SChunk chunk;
    chunk.m_Tag = pTag;
    chunk.m_Body = chunk.m_Tag == "fmt " ? RandomFmt(pRandom)
                                         : PatternBytes(pRandom->Below(3000), pRandom->Next());
    chunk.m_bPad = pRandom->Below(8) != 0;
    // One chunk in five states a size of its own. Half of these are any 32-bit value, the rest 0
    // to 3999, which can fall on either side of a body of up to 2999 bytes.
    if (pRandom->Below(5) == 0)
    {
        chunk.m_bClaim = true;
        chunk.m_cbClaimed = pRandom->Below(2) ? pRandom->Next() : pRandom->Below(4000);
    }
    return chunk;
}

// Half the files have a fmt and a data chunk among others; the rest are any chunks.
std::vector<BYTE> RandomFile(unsigned uSeed)
{
    SRandom random(uSeed);
    static const char* kTags[] = {"fmt ", "data", "JUNK", "ds64", "LIST", "fact"};
    std::vector<SChunk> chunks;
    const unsigned cChunks = random.Below(5);
    for (unsigned i = 0; i < cChunks; ++i)
        chunks.push_back(RandomChunk(&random, kTags[random.Below(6)]));
    if (random.Below(2) == 0)
    {
        const size_t iAt = random.Below(unsigned(chunks.size()) + 1);
        chunks.insert(chunks.begin() + iAt, RandomChunk(&random, "data"));
        // The data chunk sits at iAt, so an index up to iAt puts fmt before it and iAt + 1 puts it
        // right after. With iAt = 2 the draw is 0 to 3, and 3 gives data before fmt. The index
        // stays valid because the vector already holds at least iAt + 1 chunks.
        chunks.insert(chunks.begin() + random.Below(unsigned(iAt) + 2),
                      RandomChunk(&random, "fmt "));
    }
    std::vector<BYTE> file = RiffFile(chunks, random.Below(5) == 0 ? "RF64" : "RIFF",
                                      random.Below(3) == 0 ? random.Next() : 0);
    // One file in six is cut at any length from nothing to its full size, so the cut can fall
    // inside a header.
    if (random.Below(6) == 0) file.resize(random.Below(unsigned(file.size()) + 1));
    return file;
}

TEST_F(ReaderToSink, RandomFilesAreRefusedOrStreamedWithinTheFileInWholeFrames)
{
    int cAccepted = 0;
    for (unsigned uSeed = 1; uSeed <= 400; ++uSeed)
    {
        SCOPED_TRACE(uSeed);
        const std::vector<BYTE> bytes = RandomFile(uSeed);
        CTempWav file(bytes);
        HANDLE h = CreateFileW(file.Path(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        SWavLayout layout;
        const HRESULT hr = ParseWavFile(h, &layout);
        CloseHandle(h);
        if (FAILED(hr))
        {
            // Any other failure code, such as a read error, counts as a test failure.
            EXPECT_TRUE(hr == VFW_E_INVALID_FILE_FORMAT || hr == VFW_E_UNSUPPORTED_AUDIO) << hr;
            continue;
        }
        ++cAccepted;
        // These three checks are fatal because later lines rest on them: the modulo needs a real
        // block size, and the expected range needs an offset and size inside the file.
        ASSERT_NE(SampleNone, layout.m_Format.m_eType);
        ASSERT_LE(layout.m_llDataOffset + layout.m_cbData, bytes.size());
        ASSERT_EQ(0u, layout.m_cbData % layout.m_Format.BlockAlign());

        // The reader streams exactly those bytes.
        CWavReaderFilter* pReader = nullptr;
        CRecordingSink* pSink = nullptr;
        ASSERT_EQ(S_OK, CWavReaderFilter::Create(nullptr, &pReader));
        ASSERT_EQ(S_OK, CRecordingSink::Create(RecordingConfig(), &pSink));
        ASSERT_EQ(S_OK, pReader->Load(file.Path(), nullptr));
        ASSERT_EQ(S_OK, pReader->OutputPin()->Connect(pSink->InputPin(), nullptr));
        // Run and Stop reach the sink before the reader, the downstream-first order a DirectShow
        // graph uses.
        ASSERT_EQ(S_OK, pSink->Run(0));
        ASSERT_EQ(S_OK, pReader->Run(0));
        // Non-fatal, so that both filters are still stopped, disconnected and released after a
        // timeout.
        EXPECT_EQ(S_OK, pSink->WaitForEndOfStream(kWaitMs));
        EXPECT_EQ(S_OK, pSink->Stop());
        EXPECT_EQ(S_OK, pReader->Stop());
        const std::vector<BYTE> expected(bytes.begin() + layout.m_llDataOffset,
                                         bytes.begin() + layout.m_llDataOffset + layout.m_cbData);
        EXPECT_TRUE(expected == pSink->Data());
        // A connected pin holds a reference to its peer, so both ends are disconnected before the
        // counts are expected to reach zero.
        pReader->OutputPin()->Disconnect();
        pSink->InputPin()->Disconnect();
        EXPECT_EQ(0u, pReader->Release());
        EXPECT_EQ(0u, pSink->Release());
    }
    // The generator makes some files that are taken, or the test checks nothing.
    EXPECT_GT(cAccepted, 40);
}

}  // namespace
