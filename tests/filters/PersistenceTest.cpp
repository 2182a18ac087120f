// Filter state persistence for every filter kind: the stream byte for byte, header
// variants, malformed and short streams, chunked reads, failures, the size and the dirty
// flag.
#include <gtest/gtest.h>

#include <vfwmsgs.h>

#include <string>

#include "FilterTestSupport.h"
#include "TestStream.h"

namespace
{
// UTF-16LE bytes of an ASCII text, as the header is written.
std::vector<BYTE> Wide(const std::string& text)
{
    // The high byte is written as zero, so this holds only for ASCII: "0 " becomes 30 00 20 00,
    // two bytes a character.
    std::vector<BYTE> bytes;
    for (char ch : text)
    {
        bytes.push_back(static_cast<BYTE>(ch));
        bytes.push_back(0);
    }
    return bytes;
}

// The first vector is taken by value, so a shared constant such as kHeader stays as it is while
// the copy grows.
std::vector<BYTE> Concat(std::vector<BYTE> a, const std::vector<BYTE>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Twelve UTF-16 units, eleven digits and the terminating space, make 24 bytes. The sizes,
// positions and read numbers expected below are built on that.
const std::vector<BYTE> kHeader = Wide("00000000000 ");

class PersistenceTest : public WrapperTest
{
protected:
    void SetUp() override
    {
        WrapperTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function. Without this check the
        // query below would go on with a filter that may not be there.
        if (HasFatalFailure()) return;
        ASSERT_EQ(S_OK, m_pFilter->QueryInterface(IID_IPersistStream,
                                                  reinterpret_cast<void**>(&m_pPersist)));
        // Drops what construction recorded, so that the slot lists in the tests hold only the
        // calls the tests cause.
        m_pProcessor->ClearCalls();
    }
    void TearDown() override
    {
        // Released ahead of the base TearDown, so that the fixture's extra reference on the filter
        // is gone by then.
        if (m_pPersist) m_pPersist->Release();
        WrapperTest::TearDown();
    }

    // Owned reference; stays null when SetUp stops early, which TearDown allows for.
    IPersistStream* m_pPersist = nullptr;
};

// A state size of zero makes the size query the only plug-in call on both roads: neither GetState
// nor SetState is made for a block of no bytes.
TEST_P(PersistenceTest, AZeroByteStateSavesTheHeaderAloneAndLoadsWithoutSetState)
{
    CTestStream stream;
    EXPECT_EQ(S_OK, m_pPersist->Save(&stream, TRUE));
    EXPECT_EQ(kHeader, stream.Bytes());
    // One write for the whole header. Writing it unit by unit, or adding an empty block write,
    // would make this list longer.
    EXPECT_EQ((std::vector<ULONG>{24}), stream.m_WriteSizes);
    EXPECT_EQ(std::vector<int>{SlotGetStateSize}, m_pProcessor->Slots());

    ULARGE_INTEGER cbMax;
    // Junk on entry, so a GetSizeMax that leaves its output alone, or adds to it, cannot pass.
    cbMax.QuadPart = 0xDEADBEEF;
    EXPECT_EQ(S_OK, m_pPersist->GetSizeMax(&cbMax));
    EXPECT_EQ(24u, cbMax.QuadPart);

    m_pProcessor->ClearCalls();
    CTestStream saved(stream.Bytes());
    EXPECT_EQ(S_OK, m_pPersist->Load(&saved));
    // The terminator is consumed with the digits, and nothing is read past it.
    EXPECT_EQ(24u, saved.Position());
    EXPECT_EQ(std::vector<int>{SlotGetStateSize}, m_pProcessor->Slots());
}

// A round trip over two filters of the same kind: the bytes the first one saves become the stream
// the second one loads, so the state has no other way across.
TEST_P(PersistenceTest, AFourByteStateFollowsTheHeaderAndLoadsIntoAnotherFilter)
{
    m_pProcessor->SetStateSize(4);
    m_pProcessor->SetStateBytes({0x01, 0x02, 0x03, 0x04});
    CTestStream stream;
    EXPECT_EQ(S_OK, m_pPersist->Save(&stream, TRUE));
    EXPECT_EQ(Concat(kHeader, {0x01, 0x02, 0x03, 0x04}), stream.Bytes());
    // Header and block are separate writes, in this order. The write numbers in the save failure
    // cases depend on it: 0 is the header, 1 the block.
    EXPECT_EQ((std::vector<ULONG>{24, 4}), stream.m_WriteSizes);
    EXPECT_EQ((std::vector<int>{SlotGetStateSize, SlotGetState}), m_pProcessor->Slots());
    // Call 0 is the size query and call 1 is GetState, which must be given the size just reported.
    EXPECT_EQ(4, m_pProcessor->Calls()[1].m_lCount);

    ULARGE_INTEGER cbMax;
    cbMax.QuadPart = 0xDEADBEEF;
    EXPECT_EQ(S_OK, m_pPersist->GetSizeMax(&cbMax));
    EXPECT_EQ(28u, cbMax.QuadPart);

    CInPlaceFactoryDouble otherFactory(kClsidTestFilter, L"Loading filter");
    // Has to be set before the filter is made, because constructing the filter is what makes the
    // factory create its processor.
    otherFactory.m_ProcessorOptions.m_eKind = GetParam().m_eProcessor;
    HRESULT hr;
    CWrapperProbe* pOtherProbe = GetParam().m_pfnMake(&otherFactory, &hr, nullptr);
    ASSERT_NE(nullptr, pOtherProbe);
    CTransformFilter* pOther = pOtherProbe->Filter();
    CProcessorDouble* pOtherProcessor = otherFactory.Last();
    // Only the size is set, not the bytes, so the four bytes checked below can have come from the
    // stream alone.
    pOtherProcessor->SetStateSize(4);
    pOtherProcessor->ClearCalls();
    IPersistStream* pOtherPersist = nullptr;
    ASSERT_EQ(S_OK,
              pOther->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&pOtherPersist)));
    CTestStream saved(stream.Bytes());
    EXPECT_EQ(S_OK, pOtherPersist->Load(&saved));
    EXPECT_EQ((std::vector<int>{SlotGetStateSize, SlotSetState}), pOtherProcessor->Slots());
    EXPECT_EQ((std::vector<BYTE>{0x01, 0x02, 0x03, 0x04}), pOtherProcessor->Calls()[1].m_Bytes);
    EXPECT_EQ(4, pOtherProcessor->Calls()[1].m_lCount);
    pOtherPersist->Release();
    // The interface reference went first, so this one is the last and destroys the filter. The
    // factory's count then shows that the filter left no reference on the processor.
    EXPECT_EQ(0u, pOther->Release());
    EXPECT_EQ(0u, otherFactory.ReleaseObjects());
}

struct HeaderCase
{
    const char* m_pLabel;
    std::vector<BYTE> m_Header;
    HRESULT m_hrExpected;
};

// The header has no fixed length for the reader: the block starts 4 bytes in after "0 " and 24
// bytes in after kHeader. The text ends at a space, tab, carriage return, line feed or NUL.
TEST_P(PersistenceTest, HeadersAreReadUpToTheirTerminatorAndMalformedOnesFail)
{
    const std::vector<BYTE> block = {0xAA, 0xBB, 0xCC, 0xDD};
    // The NUL terminator is appended as two raw bytes, since a string made from a literal would
    // end before it.
    const HeaderCase cases[] = {
        {"eleven zero digits and a space", kHeader, S_OK},
        {"one zero digit and a space", Wide("0 "), S_OK},
        {"minus, five and a tab", Wide("-5\t"), S_OK},
        {"a carriage return", Wide("12\r"), S_OK},
        {"a line feed", Wide("7\n"), S_OK},
        {"a NUL", Concat(Wide("3"), {0, 0}), S_OK},
        {"the lowest version", Wide("-2147483648 "), S_OK},
        {"a letter first", Wide("x0000000000 "), VFW_E_INVALID_FILE_FORMAT},
        {"a letter after digits", Wide("00a "), VFW_E_INVALID_FILE_FORMAT},
    };
    m_pProcessor->SetStateSize(4);
    for (const HeaderCase& c : cases)
    {
        SCOPED_TRACE(c.m_pLabel);
        m_pProcessor->ClearCalls();
        // The block follows the terminator directly, so a reader that stops a unit early or late
        // would hand the plug-in shifted bytes.
        CTestStream stream(Concat(c.m_Header, block));
        EXPECT_EQ(c.m_hrExpected, m_pPersist->Load(&stream));
        if (c.m_hrExpected == S_OK)
        {
            // Fatal, because the next line indexes the second call.
            ASSERT_EQ((std::vector<int>{SlotGetStateSize, SlotSetState}), m_pProcessor->Slots());
            EXPECT_EQ(block, m_pProcessor->Calls()[1].m_Bytes);
            // Header and block are consumed to the last byte: for "7\n" that is 4 + 4 = 8.
            EXPECT_EQ(stream.Bytes().size(), stream.Position());
            // Whatever version the stream was written by, the filter saves its own.
            m_pProcessor->SetStateBytes(block);
            CTestStream saved;
            EXPECT_EQ(S_OK, m_pPersist->Save(&saved, TRUE));
            EXPECT_EQ(Concat(kHeader, block), saved.Bytes());
        }
        else
        {
            EXPECT_TRUE(m_pProcessor->Calls().empty());  // the plug-in is left untouched
        }
    }
}

TEST_P(PersistenceTest, StreamsThatEndEarlyFailWithoutHandingThePlugInAPartialBlock)
{
    struct ShortCase
    {
        const char* m_pLabel;
        std::vector<BYTE> m_Bytes;
        bool m_bHeaderRead;  // GetStateSize is asked once the header is through
    };
    const ShortCase cases[] = {
        {"an empty stream", {}, false},
        {"digits without a terminator", Wide("0000"), false},
        {"half a code unit", {0x30}, false},
        {"the header alone", kHeader, true},
        {"three of four block bytes", Concat(kHeader, {0x01, 0x02, 0x03}), true},
    };
    // With four bytes wanted, the last row is a single byte short: 24 of header and 3 of block.
    // The shortage is found only after the size was asked.
    m_pProcessor->SetStateSize(4);
    for (const ShortCase& c : cases)
    {
        SCOPED_TRACE(c.m_pLabel);
        m_pProcessor->ClearCalls();
        CTestStream stream(c.m_Bytes);
        // Running out of bytes gives the same code in the header and in the block. A read that
        // itself fails is reported differently, by its own code.
        EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, m_pPersist->Load(&stream));
        EXPECT_EQ(c.m_bHeaderRead ? std::vector<int>{SlotGetStateSize} : std::vector<int>{},
                  m_pProcessor->Slots());
    }
}

TEST_P(PersistenceTest, ChunkedReadsDeliverTheSameBlockAsOneRead)
{
    std::vector<BYTE> block;
    // Ten different values, so that a chunk stored at a wrong offset changes the result.
    for (BYTE b = 1; b <= 10; ++b) block.push_back(b);
    m_pProcessor->SetStateSize(10);
    // No chunk is smaller than 2, so a header unit still arrives in one read and only the block is
    // split up.
    const ULONG chunks[] = {2, 3, 7};
    for (ULONG cbChunk : chunks)
    {
        SCOPED_TRACE(cbChunk);
        m_pProcessor->ClearCalls();
        CTestStream stream(Concat(kHeader, block));
        stream.m_cbReadChunk = cbChunk;
        EXPECT_EQ(S_OK, m_pPersist->Load(&stream));
        ASSERT_EQ((std::vector<int>{SlotGetStateSize, SlotSetState}), m_pProcessor->Slots());
        EXPECT_EQ(block, m_pProcessor->Calls()[1].m_Bytes);
        // After the twelve 2-byte header reads, each read asks for what is still missing.
        std::vector<ULONG> expected(12, 2);
        // For a chunk of 3 the requests are 10, 7, 4 and 1; for 7 they are 10 and 3. The minimum
        // keeps the unsigned remainder from wrapping on the last step.
        for (ULONG cbLeft = 10; cbLeft > 0; cbLeft -= std::min(cbLeft, cbChunk))
            expected.push_back(cbLeft);
        EXPECT_EQ(expected, stream.m_ReadRequests);
    }
}

// Leaves freed heap blocks of the given size full of a pattern, where the next
// allocation of that size is likely to come from.
void LeaveStaleBlocks(size_t cbBlock)
{
    for (int i = 0; i < 8; ++i)
    {
        // Destroyed at the end of each pass, which hands the block back to the heap right after it
        // was filled.
        std::vector<BYTE> stale(cbBlock, 0xA5);
        EXPECT_EQ(0xA5, stale.back());
    }
}

// The stream holds 128 of the 256 state bytes and claims more than it delivers, so the count alone
// cannot show that half of the buffer was not written.
TEST_P(PersistenceTest, AReadThatReportsBytesItNeverDeliveredHandsThePlugInNoStaleMemory)
{
    const LONG cbState = 256;
    m_pProcessor->SetStateSize(cbState);
    const std::vector<BYTE> half(cbState / 2, 0x11);
    struct LyingCase
    {
        const char* m_pLabel;
        ULONG m_cbOverReport;  // on the block's read; the delivered half is 128 bytes
        HRESULT m_hrExpected;
    };
    // The excess is added to the 128 bytes really delivered: 128 + 128 = 256 equals the request,
    // while 128 + 256 = 384 is more than the buffer holds.
    const LyingCase cases[] = {
        // A count that matches the request cannot be told from the truth: the bytes the
        // stream never wrote must be the buffer's zeros, not what the heap held before.
        {"reports the count it was asked for", cbState / 2, S_OK},
        {"reports more than it was asked for", cbState, STG_E_READFAULT},
    };
    for (const LyingCase& c : cases)
    {
        SCOPED_TRACE(c.m_pLabel);
        m_pProcessor->ClearCalls();
        CTestStream stream(Concat(kHeader, half));
        stream.m_nOverReportFrom = 12;  // the block's read, after the twelve header units
        stream.m_cbOverReport = c.m_cbOverReport;
        // Comes after the stream was built and right before Load, so that fewer allocations get
        // between the freed blocks and the load's buffer.
        LeaveStaleBlocks(static_cast<size_t>(cbState));
        EXPECT_EQ(c.m_hrExpected, m_pPersist->Load(&stream));
        if (c.m_hrExpected == S_OK)
        {
            ASSERT_EQ((std::vector<int>{SlotGetStateSize, SlotSetState}), m_pProcessor->Slots());
            // The 128 delivered bytes, then 128 zeros; an 0xA5 in the second half would be heap
            // contents.
            std::vector<BYTE> expected = half;
            expected.resize(static_cast<size_t>(cbState), 0);
            EXPECT_EQ(expected, m_pProcessor->Calls()[1].m_Bytes);
        }
        else
        {
            // The impossible count ends the load between the size query and SetState.
            EXPECT_EQ((std::vector<int>{SlotGetStateSize}), m_pProcessor->Slots());
        }
    }
}

// The bytes of a memory stream from its start, and its position.
std::vector<BYTE> MemoryStreamBytes(IStream* pStream, ULONGLONG* pllPos)
{
    // Moving by zero from the current position reports it without changing it, so the caller's
    // next Save or Load is not disturbed.
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER pos = {};
    EXPECT_EQ(S_OK, pStream->Seek(zero, STREAM_SEEK_CUR, &pos));
    *pllPos = pos.QuadPart;
    // The length is taken from the stream, since the global block behind it may be larger than
    // what was written.
    STATSTG stat = {};
    EXPECT_EQ(S_OK, pStream->Stat(&stat, STATFLAG_NONAME));
    HGLOBAL hGlobal = nullptr;
    EXPECT_EQ(S_OK, GetHGlobalFromStream(pStream, &hGlobal));
    const BYTE* p = static_cast<const BYTE*>(GlobalLock(hGlobal));
    // Copied while the block is locked. The handle still belongs to the stream and must not be
    // freed here.
    std::vector<BYTE> bytes(p, p + stat.cbSize.QuadPart);
    GlobalUnlock(hGlobal);
    return bytes;
}

TEST_P(PersistenceTest, AMemoryStreamHoldsAndGivesBackExactlyTheBytesOfAnyOtherStream)
{
    const std::vector<BYTE> block = {9, 8, 7, 6, 5};
    m_pProcessor->SetStateSize(5);
    m_pProcessor->SetStateBytes(block);
    IStream* pStream = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &pStream));
    // Three bytes in front make Save and Load work from the current position instead of the start:
    // 3 + 24 + 5 = 32.
    const std::vector<BYTE> prefix = {0xEE, 0xEE, 0xEE};
    ASSERT_EQ(S_OK, pStream->Write(prefix.data(), 3, nullptr));
    EXPECT_EQ(S_OK, m_pPersist->Save(pStream, TRUE));
    ULONGLONG llPos = 0;
    EXPECT_EQ(Concat(prefix, Concat(kHeader, block)), MemoryStreamBytes(pStream, &llPos));
    EXPECT_EQ(32u, llPos);

    // Loaded from where the header starts; the position ends after the block.
    LARGE_INTEGER li;
    li.QuadPart = 3;
    ASSERT_EQ(S_OK, pStream->Seek(li, STREAM_SEEK_SET, nullptr));
    m_pProcessor->ClearCalls();
    EXPECT_EQ(S_OK, m_pPersist->Load(pStream));
    ASSERT_EQ((std::vector<int>{SlotGetStateSize, SlotSetState}), m_pProcessor->Slots());
    EXPECT_EQ(block, m_pProcessor->Calls()[1].m_Bytes);
    // Called for the position only; the bytes are not needed.
    MemoryStreamBytes(pStream, &llPos);
    EXPECT_EQ(32u, llPos);

    // One block byte short: the general road's failure, and the plug-in is not called.
    ASSERT_EQ(S_OK, pStream->SetSize(ULARGE_INTEGER{{31, 0}}));
    ASSERT_EQ(S_OK, pStream->Seek(li, STREAM_SEEK_SET, nullptr));
    m_pProcessor->ClearCalls();
    EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, m_pPersist->Load(pStream));
    EXPECT_EQ(0u, m_pProcessor->CountOf(SlotSetState));

    // GetState answering zero writes no block: the stream ends with the header.
    ASSERT_EQ(S_OK, pStream->SetSize(ULARGE_INTEGER{{0, 0}}));
    li.QuadPart = 0;
    ASSERT_EQ(S_OK, pStream->Seek(li, STREAM_SEEK_SET, nullptr));
    // The state size is still 5, so Save gets as far as writing the header and asking for the
    // block.
    m_pProcessor->SetAnswer(SlotGetState, FALSE);
    EXPECT_EQ(E_FAIL, m_pPersist->Save(pStream, TRUE));
    EXPECT_EQ(kHeader, MemoryStreamBytes(pStream, &llPos));
    EXPECT_EQ(24u, llPos);
    // Reaching zero shows that neither Save nor Load kept a reference on the stream.
    EXPECT_EQ(0u, pStream->Release());
}

TEST_P(PersistenceTest, AFailingReadIsReturnedAndThePlugInIsNotCalled)
{
    m_pProcessor->SetStateSize(4);
    const int failAt[] = {0, 5, 12};  // first header unit, a later one, the block
    for (int nRead : failAt)
    {
        SCOPED_TRACE(nRead);
        m_pProcessor->ClearCalls();
        CTestStream stream(Concat(kHeader, {1, 2, 3, 4}));
        stream.m_nFailReadAt = nRead;
        stream.m_hrFailure = STG_E_READFAULT;
        // The stream's own code comes back unchanged, unlike a short read, which turns into
        // VFW_E_INVALID_FILE_FORMAT.
        EXPECT_EQ(STG_E_READFAULT, m_pPersist->Load(&stream));
        // Only SetState is counted, because a failure at the block comes after the size query.
        EXPECT_EQ(0u, m_pProcessor->CountOf(SlotSetState));
    }
}

TEST_P(PersistenceTest, SaveFailuresAreReturnedAndLeaveTheDirtyFlag)
{
    m_pProcessor->SetStateSize(4);
    CTestStream dirtying;
    // Saving without clearing sets the flag, so that a failed save which clears it by mistake is
    // noticed in the cases below.
    ASSERT_EQ(S_OK, m_pPersist->Save(&dirtying, FALSE));
    ASSERT_EQ(S_OK, m_pPersist->IsDirty());

    struct SaveCase
    {
        const char* m_pLabel;
        int m_nFailWriteAt;
        BOOL m_bGetState;
        HRESULT m_hrExpected;
        size_t m_cbWritten;
    };
    // Minus one lets the writes succeed. The last two rows leave 24 bytes behind: the header is
    // out before the block is fetched, and it is not taken back.
    const SaveCase cases[] = {
        {"the header write fails", 0, TRUE, STG_E_MEDIUMFULL, 0},
        {"the block write fails", 1, TRUE, STG_E_MEDIUMFULL, 24},
        {"GetState answers zero", -1, FALSE, E_FAIL, 24},
    };
    for (const SaveCase& c : cases)
    {
        SCOPED_TRACE(c.m_pLabel);
        CTestStream stream;
        stream.m_nFailWriteAt = c.m_nFailWriteAt;
        m_pProcessor->SetAnswer(SlotGetState, c.m_bGetState);
        // Asks for the flag to be cleared, which may take effect only when the save succeeds.
        EXPECT_EQ(c.m_hrExpected, m_pPersist->Save(&stream, TRUE));
        EXPECT_EQ(c.m_cbWritten, stream.Bytes().size());
        EXPECT_EQ(S_OK, m_pPersist->IsDirty());
    }
}

TEST_P(PersistenceTest, SetStateAnsweringZeroFailsTheLoadAfterTheBlockWasConsumed)
{
    m_pProcessor->SetStateSize(4);
    m_pProcessor->SetAnswer(SlotSetState, FALSE);
    CTestStream stream(Concat(kHeader, {9, 8, 7, 6}));
    EXPECT_EQ(E_FAIL, m_pPersist->Load(&stream));
    // 24 + 4: the whole block is read before SetState is asked, and the stream is not wound back
    // after the refusal.
    EXPECT_EQ(28u, stream.Position());
    EXPECT_EQ((std::vector<BYTE>{9, 8, 7, 6}), m_pProcessor->Calls().back().m_Bytes);
}

TEST_P(PersistenceTest, TheDirtyFlagFollowsOnlyTheClearDirtyArgumentOfSave)
{
    EXPECT_EQ(S_FALSE, m_pPersist->IsDirty());
    CTestStream first;
    // The flag is clear before this call and set after it: FALSE does more than leave the flag
    // alone.
    EXPECT_EQ(S_OK, m_pPersist->Save(&first, FALSE));
    EXPECT_EQ(S_OK, m_pPersist->IsDirty());
    // The header alone is a complete stream here, since the state size was not changed from zero.
    CTestStream loaded(kHeader);
    EXPECT_EQ(S_OK, m_pPersist->Load(&loaded));
    EXPECT_EQ(S_OK, m_pPersist->IsDirty());  // Load leaves it
    CTestStream second;
    EXPECT_EQ(S_OK, m_pPersist->Save(&second, TRUE));
    EXPECT_EQ(S_FALSE, m_pPersist->IsDirty());
}

// The negative size is met only after the header, so Save leaves 24 bytes written and Load leaves
// 24 bytes consumed when they fail.
TEST_P(PersistenceTest, ANegativeStateSizeCannotBeAllocated)
{
    m_pProcessor->SetStateSize(-5);
    CTestStream saved;
    EXPECT_EQ(E_OUTOFMEMORY, m_pPersist->Save(&saved, TRUE));
    EXPECT_EQ(kHeader, saved.Bytes());
    CTestStream loading(Concat(kHeader, {1, 2, 3, 4, 5}));
    EXPECT_EQ(E_OUTOFMEMORY, m_pPersist->Load(&loading));
    EXPECT_EQ(24u, loading.Position());
    ULARGE_INTEGER cbMax;
    cbMax.QuadPart = 0xDEADBEEF;
    EXPECT_EQ(S_OK, m_pPersist->GetSizeMax(&cbMax));
    // The size enters the sum as it stands, 24 - 5 = 19. No buffer is needed for the answer, so
    // this call succeeds where the other two fail.
    EXPECT_EQ(19u, cbMax.QuadPart);
    EXPECT_EQ(0u, m_pProcessor->CountOf(SlotGetState));
    EXPECT_EQ(0u, m_pProcessor->CountOf(SlotSetState));
}
// The TEST_P bodies have no parameter to run with until the suite is instantiated.
INSTANTIATE_FOR_EVERY_WRAPPER(PersistenceTest);
}  // namespace
