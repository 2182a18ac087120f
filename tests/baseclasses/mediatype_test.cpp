// CMediaType value semantics, comparison, format buffers, partial matching and the
// CoTaskMemAlloc helpers.
#include <gtest/gtest.h>

#include <dshow.h>

#include "mediatype.h"

namespace
{

// Two made-up subtypes that differ in the first field and the last byte, so a subtype mismatch can
// be tested apart from the other fields.
const GUID kSubA = {0x11111111, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
const GUID kSubB = {0x22222222, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};

// Builds the fully specified type most tests start from: major type, subtype, format type and a
// six-byte block. The tests treat the block as opaque bytes; it is far shorter than a real
// WAVEFORMATEX.
CMediaType MakeType()
{
    CMediaType mt(&MEDIATYPE_Audio);
    mt.SetSubtype(&kSubA);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    const BYTE block[6] = {1, 2, 3, 4, 5, 6};
    // An EXPECT, because googletest's fatal ASSERT macros only work in functions that return void.
    EXPECT_TRUE(mt.SetFormat(block, sizeof(block)));
    return mt;
}

TEST(CMediaTypeTest, NewTypeIsEmptyWithFixedSamplesOfOneByte)
{
    CMediaType mt;
    EXPECT_TRUE(IsEqualGUID(GUID_NULL, *mt.Type()));
    EXPECT_TRUE(IsEqualGUID(GUID_NULL, *mt.Subtype()));
    EXPECT_TRUE(IsEqualGUID(GUID_NULL, *mt.FormatType()));
    EXPECT_EQ(0u, mt.FormatLength());
    EXPECT_EQ(nullptr, mt.Format());
    EXPECT_EQ(nullptr, mt.pUnk);
    EXPECT_TRUE(mt.IsFixedSize());
    EXPECT_EQ(1u, mt.GetSampleSize());
    EXPECT_FALSE(mt.IsValid());
    // A major type alone makes a type valid; subtype and format may stay null.
    EXPECT_TRUE(CMediaType(&MEDIATYPE_Audio).IsValid());
}

TEST(CMediaTypeTest, CopyOwnsItsOwnFormatBlock)
{
    const CMediaType original = MakeType();
    CMediaType copy(original);
    EXPECT_TRUE(copy == original);
    // Fatal on failure, because the write below would otherwise go into the block of the original
    // as well.
    ASSERT_NE(original.Format(), copy.Format());

    copy.Format()[0] = 99;
    EXPECT_TRUE(copy != original);
    EXPECT_EQ(1, original.Format()[0]);

    CMediaType assigned;
    assigned = original;
    EXPECT_TRUE(assigned == original);
    // Self-assignment must not free the block before copying from it; the comparison after it
    // would then see a lost or damaged format.
    assigned = assigned;
    EXPECT_TRUE(assigned == original);
    // Seen through this reference the source is the plain structure, so the assignment below
    // starts from AM_MEDIA_TYPE and not from the class.
    const AM_MEDIA_TYPE& raw = original;
    CMediaType fromRaw;
    fromRaw = raw;
    EXPECT_TRUE(fromRaw == original);
}

// One way to make a copy differ from the reference. The change is a plain function pointer, so the
// lambdas in the table cannot capture anything.
struct EqualityCase
{
    const char* label;
    void (*change)(CMediaType& mt);
};

TEST(CMediaTypeTest, EqualityNeedsEveryComparedFieldToAgree)
{
    // Each entry breaks one thing only. Growing the block from 6 to 7 bytes keeps the first six,
    // so just the length differs; the byte case alters index 5, the last one, which a comparison
    // that stops short would miss.
    const EqualityCase cases[] = {
        {"major type", [](CMediaType& mt) { mt.SetType(&MEDIATYPE_Video); }},
        {"subtype", [](CMediaType& mt) { mt.SetSubtype(&kSubB); }},
        {"format type", [](CMediaType& mt) { mt.SetFormatType(&FORMAT_VideoInfo); }},
        {"format length", [](CMediaType& mt) { mt.ReallocFormatBuffer(7); }},
        {"format byte", [](CMediaType& mt) { mt.Format()[5] = 0; }},
        {"no format", [](CMediaType& mt) { mt.ResetFormatBuffer(); }},
    };
    const CMediaType reference = MakeType();
    for (const EqualityCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        // A new copy for each case, so that the changes do not add up.
        CMediaType changed = reference;
        c.change(changed);
        EXPECT_FALSE(changed == reference);
        EXPECT_TRUE(changed != reference);
    }

    // Sample size and compression are not part of the identity.
    CMediaType other = reference;
    other.SetSampleSize(4);
    other.SetTemporalCompression(TRUE);
    EXPECT_TRUE(other == reference);
}

TEST(CMediaTypeTest, FormatBufferCanBeAllocatedGrownAndReset)
{
    CMediaType mt;
    BYTE* p = mt.AllocFormatBuffer(4);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(4u, mt.FormatLength());
    // The OR is zero only if all four bytes are, so a new block has to arrive zeroed.
    EXPECT_EQ(0, p[0] | p[1] | p[2] | p[3]);
    p[0] = 7;
    p[3] = 9;

    // The pointer is taken again after each call, since the block may move. Growing from 4 to 8
    // keeps bytes 0 to 3 and zeroes the new tail; shrinking to 2 keeps what still fits.
    p = mt.ReallocFormatBuffer(8);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(8u, mt.FormatLength());
    EXPECT_EQ(7, p[0]);
    EXPECT_EQ(9, p[3]);
    EXPECT_EQ(0, p[7]);

    p = mt.ReallocFormatBuffer(2);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(7, p[0]);
    EXPECT_EQ(2u, mt.FormatLength());

    // A null block with a length is refused and leaves the present two-byte block alone. A null
    // block of length zero is a valid request and clears the format.
    EXPECT_FALSE(mt.SetFormat(nullptr, 3));
    EXPECT_EQ(2u, mt.FormatLength());
    EXPECT_TRUE(mt.SetFormat(nullptr, 0));
    EXPECT_EQ(0u, mt.FormatLength());
    EXPECT_EQ(nullptr, mt.Format());
}

TEST(CMediaTypeTest, SampleSizeZeroMeansVariableSize)
{
    CMediaType mt;
    mt.SetSampleSize(4);
    EXPECT_TRUE(mt.IsFixedSize());
    EXPECT_EQ(4u, mt.GetSampleSize());
    // Zero switches the type to variable size, just as the 4 above left it fixed; the size and the
    // fixed flag have to agree.
    mt.SetSampleSize(0);
    EXPECT_FALSE(mt.IsFixedSize());
    EXPECT_EQ(0u, mt.GetSampleSize());
    mt.SetTemporalCompression(TRUE);
    EXPECT_TRUE(mt.IsTemporalCompressed());
}

TEST(CMediaTypeTest, InitMediaTypeFreesTheFormatAndResets)
{
    CMediaType mt = MakeType();
    // Moves the type away from its default first, so that the fixed-size check below proves a
    // reset.
    mt.SetVariableSize();
    mt.InitMediaType();
    // Equality ignores the sample size, which is why the size is checked separately below.
    EXPECT_TRUE(mt == CMediaType());
    EXPECT_TRUE(mt.IsFixedSize());
    EXPECT_EQ(1u, mt.GetSampleSize());
}

// A partial type given by its three GUIDs, where GUID_NULL leaves a field open, and the answer a
// full type must give to it.
struct PartialCase
{
    const char* label;
    const GUID* major;
    const GUID* sub;
    const GUID* format;
    bool bWithBlock;
    BOOL expected;
};

TEST(CMediaTypeTest, PartialTypeTreatsNullFieldsAsWildcards)
{
    // Naming a format type brings the block into the comparison: without one the partial type has
    // length 0 against 6 and fails. An equal block does not make up for a different format type.
    const PartialCase cases[] = {
        {"all wildcards", &GUID_NULL, &GUID_NULL, &GUID_NULL, false, TRUE},
        {"major type only", &MEDIATYPE_Audio, &GUID_NULL, &GUID_NULL, false, TRUE},
        {"other major type", &MEDIATYPE_Video, &GUID_NULL, &GUID_NULL, false, FALSE},
        {"subtype only", &GUID_NULL, &kSubA, &GUID_NULL, false, TRUE},
        {"other subtype", &MEDIATYPE_Audio, &kSubB, &GUID_NULL, false, FALSE},
        {"format type without block", &MEDIATYPE_Audio, &kSubA, &FORMAT_WaveFormatEx, false, FALSE},
        {"format type with equal block", &GUID_NULL, &GUID_NULL, &FORMAT_WaveFormatEx, true, TRUE},
        {"other format type", &GUID_NULL, &GUID_NULL, &FORMAT_VideoInfo, true, FALSE},
    };
    const CMediaType full = MakeType();
    for (const PartialCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        CMediaType partial(c.major);
        partial.SetSubtype(c.sub);
        partial.SetFormatType(c.format);
        if (c.bWithBlock) partial.SetFormat(full.Format(), full.FormatLength());
        EXPECT_EQ(c.expected, full.MatchesPartial(&partial));
    }
    // A null pointer matches nothing; it is not taken as a wildcard.
    EXPECT_FALSE(full.MatchesPartial(nullptr));
}

TEST(CMediaTypeTest, PartiallySpecifiedMeansNoMajorTypeOrNoFormatType)
{
    CMediaType mt = MakeType();
    EXPECT_FALSE(mt.IsPartiallySpecified());
    // An open subtype alone does not make a type partial.
    mt.SetSubtype(&GUID_NULL);
    EXPECT_FALSE(mt.IsPartiallySpecified());
    mt.SetFormatType(&GUID_NULL);
    EXPECT_TRUE(mt.IsPartiallySpecified());
    // Starts again from the full type, so that the major type is the only thing missing.
    mt = MakeType();
    mt.SetType(&GUID_NULL);
    EXPECT_TRUE(mt.IsPartiallySpecified());
}

// Counts references so that the pUnk of a media type can be checked.
class CCounted : public IUnknown
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Plain counting without interlocked operations, enough for one thread. Release never deletes,
    // because the object lives on the test's stack and its count is read afterwards.
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--m_cRef); }
    // The starting 1 stands for the test's own reference.
    LONG m_cRef = 1;
};

TEST(CMediaTypeTest, CopiesCountTheTypesUnknown)
{
    CCounted unk;
    {
        CMediaType mt = MakeType();
        mt.pUnk = &unk;
        // The type releases its pUnk when destroyed, so it needs a reference of its own. The count
        // goes 1, 2 here, 3 with the copy, 4 with the created type, and back to 3 once that is
        // deleted.
        unk.AddRef();
        CMediaType copy(mt);
        EXPECT_EQ(3, unk.m_cRef);
        AM_MEDIA_TYPE* pCreated = CreateMediaType(&mt);
        ASSERT_NE(nullptr, pCreated);
        EXPECT_EQ(4, unk.m_cRef);
        DeleteMediaType(pCreated);
        EXPECT_EQ(3, unk.m_cRef);
    }
    // Both types went out of scope with the inner block and gave back their references, leaving
    // the test's own.
    EXPECT_EQ(1, unk.m_cRef);
}

TEST(CMediaTypeTest, HelpersCopyAndFreeTaskMemoryTypes)
{
    const CMediaType mt = MakeType();
    AM_MEDIA_TYPE* pCreated = CreateMediaType(&mt);
    ASSERT_NE(nullptr, pCreated);
    // The temporary copies the structure and frees only its copy, so pCreated stays valid and
    // still has to be deleted.
    EXPECT_TRUE(CMediaType(*pCreated) == mt);
    EXPECT_NE(mt.Format(), pCreated->pbFormat);

    AM_MEDIA_TYPE target;
    // The target starts as garbage, so CopyMediaType must fill every field without reading or
    // freeing the old pointers.
    memset(&target, 0xcc, sizeof(target));
    ASSERT_EQ(S_OK, CopyMediaType(&target, pCreated));
    EXPECT_TRUE(CMediaType(target) == mt);
    // Frees what the structure holds but not the structure, which is on the stack here;
    // DeleteMediaType below frees both.
    FreeMediaType(target);
    EXPECT_EQ(0u, target.cbFormat);
    EXPECT_EQ(nullptr, target.pbFormat);

    DeleteMediaType(pCreated);
    DeleteMediaType(nullptr);
    EXPECT_EQ(nullptr, CreateMediaType(nullptr));
    EXPECT_EQ(E_POINTER, CopyMediaType(nullptr, &mt));
    EXPECT_EQ(E_POINTER, CopyMediaType(&target, nullptr));
}

TEST(CMediaTypeTest, FormatLengthWithoutBlockIsCopiedAsNoFormat)
{
    AM_MEDIA_TYPE broken = {};
    broken.majortype = MEDIATYPE_Audio;
    // Claims 16 bytes but has no block to copy them from. The copy must drop the length, so that
    // length and pointer agree again, and keep the other fields.
    broken.cbFormat = 16;
    broken.pbFormat = nullptr;
    HRESULT hr = S_OK;
    CMediaType mt(broken, &hr);
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(0u, mt.FormatLength());
    EXPECT_EQ(nullptr, mt.Format());
    EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Audio, *mt.Type()));
}

}  // namespace
