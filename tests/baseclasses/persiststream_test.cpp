// CPersistStream's version header, WriteInt and ReadInt's reading rule.
#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>
#include <vector>

#include <vfwmsgs.h>

#include "StreamStub.h"
#include "persiststream.h"

namespace
{

// In-memory stream that can fail its reads or writes; reads past the end deliver
// fewer bytes than asked, as IStream does.
class CMemStream : public CStreamStub
{
public:
    explicit CMemStream(std::vector<BYTE> data = {}) : m_Data(std::move(data)) {}

    // Copies the units as they lie in memory, two bytes for each WCHAR, so a case of three units
    // becomes a stream of six bytes.
    static CMemStream FromUnits(const std::vector<WCHAR>& units)
    {
        std::vector<BYTE> bytes(units.size() * sizeof(WCHAR));
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!units.empty()) memcpy(bytes.data(), units.data(), bytes.size());
        return CMemStream(bytes);
    }

    // Refuses whatever interface is asked for, so code under test has to work through the IStream
    // methods below.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The tests keep these streams on the stack, so the reference count is a constant and Release
    // destroys nothing.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        // Counted before the failure check, so a refused read is counted too.
        m_cReads++;
        if (FAILED(m_hrRead)) return m_hrRead;
        // Cannot wrap below zero, because m_Pos advances by no more than what was left. With 3
        // bytes and m_Pos at 2, a request for 2 bytes copies 1 and ends at 3.
        const size_t cLeft = m_Data.size() - m_Pos;
        const ULONG cbCopy = cb < cLeft ? cb : static_cast<ULONG>(cLeft);
        if (cbCopy) memcpy(pv, m_Data.data() + m_Pos, cbCopy);
        m_Pos += cbCopy;
        if (pcbRead) *pcbRead = cbCopy;
        // A short read is still S_OK, so a caller can notice the end of the data only through the
        // count in pcbRead.
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (FAILED(m_hrWrite)) return m_hrWrite;
        const BYTE* p = static_cast<const BYTE*>(pv);
        // Appends at the end whatever m_Pos is. A test can therefore write a number and read it
        // back from the same object without seeking.
        m_Data.insert(m_Data.end(), p, p + cb);
        if (pcbWritten) *pcbWritten = cb;
        return S_OK;
    }
    // Not supported here, so the tests look at m_Pos directly to see how far a read went.
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override
    {
        return E_NOTIMPL;
    }
    std::vector<BYTE> m_Data;
    size_t m_Pos = 0;
    HRESULT m_hrRead = S_OK;
    HRESULT m_hrWrite = S_OK;
    int m_cReads = 0;
};

// Persistence with a four-byte body whose hooks can fail and record their calls.
class CTestPersist : public CPersistStream
{
public:
    CTestPersist() : CPersistStream(nullptr, &m_hrCtor) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClsid) override
    {
        *pClsid = GUID_NULL;
        return S_OK;
    }

    // Size of the body alone. GetSizeMax adds the 24 bytes of the version header to it.
    int SizeMax() override { return m_cbSize; }
    HRESULT WriteToStream(IStream* pStream) override
    {
        // Fails before touching the stream, so what a failed Save leaves behind is the header and
        // no part of the body.
        if (FAILED(m_hrWriteBody)) return m_hrWriteBody;
        return pStream->Write(m_Body, sizeof(m_Body), nullptr);
    }
    HRESULT ReadFromStream(IStream* pStream) override
    {
        // Lets a test tell a body that was not read from one that was read and happened to hold
        // the same bytes.
        m_cBodyReads++;
        return pStream->Read(m_Body, sizeof(m_Body), nullptr);
    }
    // Shows the version that Load took from the header, which the base class keeps.
    DWORD FileVersion() const { return mPS_dwFileVersion; }

    HRESULT m_hrCtor = S_OK;
    HRESULT m_hrWriteBody = S_OK;
    // Signed, so that a test can give a negative size and see how it is widened to 64 bits.
    int m_cbSize = 4;
    int m_cBodyReads = 0;
    BYTE m_Body[4] = {1, 2, 3, 4};
};

// Spells out the expected bytes low byte first, without the closing NUL. The character 5 becomes
// 0x35 0x00.
std::vector<BYTE> Utf16(const wchar_t* pText)
{
    std::vector<BYTE> bytes;
    for (; *pText; ++pText)
    {
        bytes.push_back(static_cast<BYTE>(*pText & 0xff));
        bytes.push_back(static_cast<BYTE>(*pText >> 8));
    }
    return bytes;
}

struct WriteIntCase
{
    int n;
    const wchar_t* text;
};

// The sign counts towards the eleven characters: -5 is a minus and ten digits, and INT_MIN fills
// the width exactly. With the closing space each number takes 12 units, or 24 bytes.
TEST(PersistStreamTest, WriteIntWritesElevenPaddedCharactersAndASpace)
{
    const WriteIntCase cases[] = {
        {0, L"00000000000 "},       {5, L"00000000005 "},       {-5, L"-0000000005 "},
        {INT_MAX, L"02147483647 "}, {INT_MIN, L"-2147483648 "},
    };
    for (const WriteIntCase& c : cases)
    {
        SCOPED_TRACE(c.n);
        CMemStream stream;
        EXPECT_EQ(S_OK, WriteInt(&stream, c.n));
        EXPECT_EQ(Utf16(c.text), stream.m_Data);

        HRESULT hr = S_OK;
        // Nothing has been read from this stream yet, so reading starts at the first byte WriteInt
        // stored.
        EXPECT_EQ(c.n, ReadInt(&stream, hr));
        EXPECT_EQ(S_OK, hr);
        EXPECT_EQ(24u, stream.m_Pos);
    }
    EXPECT_EQ(E_POINTER, WriteInt(nullptr, 0));
}

// Bytes before the number in the platform memory streams below.
const size_t kPrefix = 3;

// A stream of CreateStreamOnHGlobal holding kPrefix bytes and then data, positioned at
// data; null on failure.
IStream* PlatformMemoryStream(const std::vector<BYTE>& data)
{
    IStream* pStream = nullptr;
    // A null handle makes the platform allocate the memory, and TRUE frees it with the last
    // Release. The caller owns the one reference that is returned.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &pStream))) return nullptr;
    // The first two bytes form the character 1, so a reader that started at the beginning instead
    // of the current position would take in a wrong digit. The odd length also puts the number at
    // an odd offset.
    const BYTE prefix[kPrefix] = {0x31, 0x00, 0x20};
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(kPrefix);
    // The writes leave the position at the end, so the seek back to offset 3 has to come last.
    // Empty data skips its write and leaves the stream positioned at its end.
    if (FAILED(pStream->Write(prefix, sizeof(prefix), nullptr)) ||
        (!data.empty() &&
         FAILED(pStream->Write(data.data(), static_cast<ULONG>(data.size()), nullptr))) ||
        FAILED(pStream->Seek(li, STREAM_SEEK_SET, nullptr)))
    {
        pStream->Release();
        return nullptr;
    }
    return pStream;
}

// Moves by zero from the current position to learn it. A failure gives the largest size_t, which
// matches no position the tests expect.
size_t StreamPosition(IStream* pStream)
{
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER pos = {};
    if (FAILED(pStream->Seek(zero, STREAM_SEEK_CUR, &pos))) return static_cast<size_t>(-1);
    return static_cast<size_t>(pos.QuadPart);
}

struct ReadIntCase
{
    const char* label;
    std::vector<WCHAR> units;
    int value;
    HRESULT hr;
    size_t consumed;  // bytes read, terminator included
};

// Digits run up to a space, tab, carriage return, line feed or NUL, and a minus may stand only in
// front. The terminator is consumed and what follows it is not. A bad unit is consumed as well,
// then reading stops with the value 0.
TEST(PersistStreamTest, ReadIntFollowsTheReadingRule)
{
    // The wrapping case is 4294967297, which is 2 to the power of 32 plus 1 and so leaves 1; its
    // 11 units make 22 bytes. Data that ends without a terminator is an error even after valid
    // digits.
    const ReadIntCase cases[] = {
        {"one digit and a space", {L'0', L' ', L'x'}, 0, S_OK, 4},
        {"minus five and a tab", {L'-', L'5', L'\t', L'x'}, -5, S_OK, 6},
        {"carriage return ends", {L'1', L'2', L'\r'}, 12, S_OK, 6},
        {"line feed ends", {L'7', L'\n'}, 7, S_OK, 4},
        {"NUL ends", {L'3', 0}, 3, S_OK, 4},
        {"terminator alone", {L' '}, 0, S_OK, 2},
        {"lone minus", {L'-', L' '}, 0, S_OK, 4},
        {"wraps in 32 bits",
         {L'4', L'2', L'9', L'4', L'9', L'6', L'7', L'2', L'9', L'7', L' '},
         1,
         S_OK,
         22},
        {"most negative",
         {L'-', L'2', L'1', L'4', L'7', L'4', L'8', L'3', L'6', L'4', L'8', L' '},
         INT_MIN,
         S_OK,
         24},
        {"letter first", {L'A', L' '}, 0, VFW_E_INVALID_FILE_FORMAT, 2},
        {"letter after digits", {L'1', L'x', L' '}, 0, VFW_E_INVALID_FILE_FORMAT, 4},
        {"minus after a digit", {L'1', L'-', L'2', L' '}, 0, VFW_E_INVALID_FILE_FORMAT, 4},
        {"plus sign", {L'+', L'1', L' '}, 0, VFW_E_INVALID_FILE_FORMAT, 2},
        {"empty stream", {}, 0, VFW_E_INVALID_FILE_FORMAT, 0},
        {"ends after digits", {L'1', L'2'}, 0, VFW_E_INVALID_FILE_FORMAT, 4},
        {"ends after the minus", {L'-'}, 0, VFW_E_INVALID_FILE_FORMAT, 2},
    };
    for (const ReadIntCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        CMemStream stream = CMemStream::FromUnits(c.units);
        HRESULT hr = S_OK;
        EXPECT_EQ(c.value, ReadInt(&stream, hr));
        EXPECT_EQ(c.hr, hr);
        EXPECT_EQ(c.consumed, stream.m_Pos);

        // The platform's memory stream, read from its own memory: the same value, result
        // and position, from wherever the number starts.
        const CMemStream bytes = CMemStream::FromUnits(c.units);
        IStream* pStream = PlatformMemoryStream(bytes.m_Data);
        ASSERT_NE(nullptr, pStream);
        hr = S_OK;
        EXPECT_EQ(c.value, ReadInt(pStream, hr));
        EXPECT_EQ(c.hr, hr);
        // The position counts from the start of the stream, so the prefix is added: for 12 and a
        // carriage return it is 3 + 6 = 9.
        EXPECT_EQ(kPrefix + c.consumed, StreamPosition(pStream));
        pStream->Release();
    }
}

// The first read delivers a whole unit, the second one byte with S_OK. That short count ends the
// number with an error and value 0, although the digit 1 had been read. Two reads in total show
// that there is no retry.
TEST(PersistStreamTest, ReadIntStopsAtAStreamEndingInsideAUnit)
{
    CMemStream stream({L'1', 0, L'2'});  // one unit and half of the next
    HRESULT hr = S_OK;
    EXPECT_EQ(0, ReadInt(&stream, hr));
    EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, hr);
    EXPECT_EQ(2, stream.m_cReads);
    EXPECT_EQ(3u, stream.m_Pos);

    IStream* pStream = PlatformMemoryStream(stream.m_Data);
    ASSERT_NE(nullptr, pStream);
    hr = S_OK;
    EXPECT_EQ(0, ReadInt(pStream, hr));
    EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, hr);
    EXPECT_EQ(kPrefix + 3, StreamPosition(pStream));
    pStream->Release();
}

// The stream's own error code comes back unchanged instead of being turned into a format error,
// and a null stream gives E_POINTER.
TEST(PersistStreamTest, ReadIntPassesOnAFailingRead)
{
    CMemStream stream = CMemStream::FromUnits({L'1', L' '});
    stream.m_hrRead = STG_E_ACCESSDENIED;
    HRESULT hr = S_OK;
    EXPECT_EQ(0, ReadInt(&stream, hr));
    EXPECT_EQ(STG_E_ACCESSDENIED, hr);
    hr = S_OK;
    EXPECT_EQ(0, ReadInt(nullptr, hr));
    EXPECT_EQ(E_POINTER, hr);
}

// The version is 0 because CTestPersist does not override GetSoftwareVersion. The size is 24 bytes
// of header plus the 4 that SizeMax reports.
TEST(PersistStreamTest, SaveWritesTheHeaderThenTheBody)
{
    CTestPersist persist;
    CMemStream stream;

    EXPECT_EQ(S_OK, persist.Save(&stream, TRUE));

    std::vector<BYTE> expected = Utf16(L"00000000000 ");
    expected.insert(expected.end(), {1, 2, 3, 4});
    EXPECT_EQ(expected, stream.m_Data);
    ULARGE_INTEGER size = {};
    EXPECT_EQ(S_OK, persist.GetSizeMax(&size));
    EXPECT_EQ(28u, size.QuadPart);
}

TEST(PersistStreamTest, DefaultsPersistTheHeaderAlone)
{
    // Overrides just the IUnknown methods and GetClassID, so the version, size and body hooks are
    // the base's own. Saving and loading succeed although GetClassID fails.
    class CBare : public CPersistStream
    {
    public:
        CBare() : CPersistStream(nullptr, nullptr) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
        HRESULT STDMETHODCALLTYPE GetClassID(CLSID*) override { return E_NOTIMPL; }
    } bare;
    CMemStream stream;

    EXPECT_EQ(S_OK, bare.Save(&stream, TRUE));
    EXPECT_EQ(Utf16(L"00000000000 "), stream.m_Data);
    EXPECT_EQ(0u, bare.GetSoftwareVersion());
    ULARGE_INTEGER size = {};
    EXPECT_EQ(S_OK, bare.GetSizeMax(&size));
    EXPECT_EQ(24u, size.QuadPart);
    EXPECT_EQ(S_OK, bare.Load(&stream));
    EXPECT_EQ(24u, stream.m_Pos);
}

// IsDirty answers S_OK for dirty and S_FALSE for clean. Save with FALSE therefore turns a clean
// object dirty, rather than leaving the flag as it was.
TEST(PersistStreamTest, SaveSetsTheDirtyFlagToTheOppositeOfClearDirty)
{
    CTestPersist persist;
    CMemStream stream;
    EXPECT_EQ(S_FALSE, persist.IsDirty());
    EXPECT_EQ(S_OK, persist.Save(&stream, FALSE));
    EXPECT_EQ(S_OK, persist.IsDirty());
    EXPECT_EQ(S_OK, persist.Save(&stream, TRUE));
    EXPECT_EQ(S_FALSE, persist.IsDirty());
    persist.SetDirty(TRUE);
    EXPECT_EQ(S_OK, persist.IsDirty());
}

// Save was asked to clear the flag, but does so only on success. A failing body does not take back
// the header, so its 24 bytes stay in the stream.
TEST(PersistStreamTest, FailedSaveKeepsTheDirtyFlag)
{
    CTestPersist persist;
    persist.SetDirty(TRUE);

    CMemStream refusing;
    refusing.m_hrWrite = STG_E_MEDIUMFULL;
    EXPECT_EQ(STG_E_MEDIUMFULL, persist.Save(&refusing, TRUE));
    EXPECT_TRUE(refusing.m_Data.empty());
    EXPECT_EQ(S_OK, persist.IsDirty());

    CMemStream stream;
    persist.m_hrWriteBody = E_FAIL;
    EXPECT_EQ(E_FAIL, persist.Save(&stream, TRUE));
    EXPECT_EQ(Utf16(L"00000000000 "), stream.m_Data);
    EXPECT_EQ(S_OK, persist.IsDirty());
}

// The header need not have the width that Save writes: here it is three units, and the body starts
// at byte 6, right after the tab. Loading leaves the dirty flag set.
TEST(PersistStreamTest, LoadReadsTheVersionThenTheBody)
{
    CTestPersist persist;
    std::vector<BYTE> data = Utf16(L"-5\t");
    data.insert(data.end(), {9, 8, 7, 6});
    CMemStream stream(data);
    persist.SetDirty(TRUE);

    EXPECT_EQ(S_OK, persist.Load(&stream));

    EXPECT_EQ(static_cast<DWORD>(-5), persist.FileVersion());
    EXPECT_EQ(1, persist.m_cBodyReads);
    const BYTE expected[4] = {9, 8, 7, 6};
    EXPECT_EQ(0, memcmp(expected, persist.m_Body, 4));
    EXPECT_EQ(S_OK, persist.IsDirty());
}

// The headers are one with a leading letter, one that ends without a terminator, and an empty one.
// The first body byte keeps its initial 1.
TEST(PersistStreamTest, LoadOfABadHeaderDoesNotReadTheBody)
{
    const std::vector<BYTE> headers[] = {Utf16(L"A0000000000 "), Utf16(L"000"), {}};
    for (const std::vector<BYTE>& header : headers)
    {
        CTestPersist persist;
        CMemStream stream(header);
        EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, persist.Load(&stream));
        EXPECT_EQ(0, persist.m_cBodyReads);
        EXPECT_EQ(1, persist.m_Body[0]);
    }
}

// The sum is -30 + 24 = -6 in 64 bits. Widening without the sign would give 4294967290 instead.
TEST(PersistStreamTest, SizeMaxIsWidenedWithItsSign)
{
    CTestPersist persist;
    persist.m_cbSize = -30;
    ULARGE_INTEGER size = {};
    EXPECT_EQ(S_OK, persist.GetSizeMax(&size));
    EXPECT_EQ(static_cast<ULONGLONG>(-6LL), size.QuadPart);
}

TEST(PersistStreamTest, NullPointersGetEPointer)
{
    CTestPersist persist;
    EXPECT_EQ(E_POINTER, persist.Load(nullptr));
    EXPECT_EQ(E_POINTER, persist.Save(nullptr, TRUE));
    EXPECT_EQ(E_POINTER, persist.GetSizeMax(nullptr));
}

}  // namespace
