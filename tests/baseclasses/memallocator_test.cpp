// IMemAllocator and IMediaSample2 conformance: the platform's memory allocator and ours
// (CMemAllocator) answer the shared cases alike. Cases where Wine's allocator departs
// from the documented behaviour run on ours only (OurAllocator below); the departures
// seen under Wine are:
//   - SetProperties accepts an alignment that is not a power of two (Commit then fails
//     with VFW_E_BADALIGN) and negative counts and sizes (Commit then fails, or with a
//     negative prefix succeeds and hands out buffers that start before their slots);
//   - Commit before any SetProperties answers VFW_E_BADALIGN instead of
//     VFW_E_SIZENOTSET;
//   - only the first buffer's prefix starts on the alignment, the later ones do not;
//   - a sample does not hold its allocator: releasing the allocator's last reference
//     while a sample is out frees the sample's buffer under it;
//   - a released sample comes back with the sync-point, preroll and discontinuity flags
//     and the data length of its last use;
//   - IMediaSample2::SetProperties takes undefined flag bits, a data length beyond the
//     buffer and more bytes than the structure holds;
//   - a GetBuffer waiting when Decommit comes returns VFW_E_TIMEOUT, not
//     VFW_E_NOT_COMMITTED (the kinds' table holds each one's answer);
//   - null pointers are not checked (GetTime with a null stop and ReleaseBuffer(null)
//     crash), so the argument checks are ours only.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <cstddef>
#include <vector>

#include "ComScope.h"
#include "combase.h"
#include "mediatype.h"
#include "memallocator.h"

namespace
{

// The shape shared by both ways of creating an allocator, so that a table entry can name either
// one.
typedef HRESULT (*FnCreateAllocator)(IMemAllocator** ppAllocator);

// Wraps the COM call in the signature of CMemAllocator::Create. CoCreateInstance needs COM
// initialised on the calling thread.
HRESULT CreatePlatformAllocator(IMemAllocator** ppAllocator)
{
    return CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                            reinterpret_cast<void**>(ppAllocator));
}

// One implementation under test, with the answers in which the two differ.
struct SKind
{
    const char* pName;
    FnCreateAllocator pfnCreate;
    HRESULT hrWokenByDecommit;  // what a GetBuffer waiting across Decommit returns
};

// The names become the suffixes of the generated test names, so they have to be unique and purely
// alphanumeric.
const SKind kKinds[] = {
    {"Platform", CreatePlatformAllocator, VFW_E_TIMEOUT},
    {"Ours", CMemAllocator::Create, VFW_E_NOT_COMMITTED},
};

// A fresh allocator of the kind under test, released at the end unless the test
// releases it itself (m_pAllocator set to null).
class AllocatorTest : public ::testing::TestWithParam<SKind>
{
protected:
    // A fatal failure here skips the test body, but TearDown still runs, hence its null check.
    void SetUp() override
    {
        ASSERT_EQ(S_OK, GetParam().pfnCreate(&m_pAllocator));
        ASSERT_NE(nullptr, m_pAllocator);
    }
    void TearDown() override
    {
        if (!m_pAllocator) return;
        // Decommit is accepted in any state, so this also works after tests that never committed
        // or have already decommitted.
        m_pAllocator->Decommit();
        m_pAllocator->Release();
    }

    // Sets up buffers without a prefix or special alignment and commits them. A failed ASSERT
    // leaves only this helper, not the calling test, which is why the callers check the sample
    // they take next.
    void Ready(long cBuffers, long cbBuffer)
    {
        ALLOCATOR_PROPERTIES request = {cBuffers, cbBuffer, 1, 0};
        ALLOCATOR_PROPERTIES actual = {};
        ASSERT_EQ(S_OK, m_pAllocator->SetProperties(&request, &actual));
        ASSERT_EQ(S_OK, m_pAllocator->Commit());
    }
    // With the default flags the call waits while all buffers are out, so a test must not take
    // more than it committed or it hangs. On failure the result is null, which the callers have to
    // check.
    IMediaSample* Take(DWORD dwFlags = 0)
    {
        IMediaSample* pSample = nullptr;
        EXPECT_EQ(S_OK, m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, dwFlags));
        return pSample;
    }

    // A member, so that it is built before SetUp creates the allocator and destroyed after
    // TearDown has released it.
    CComScope m_Com;
    IMemAllocator* m_pAllocator = nullptr;
};

struct SPropertiesCase
{
    const char* pName;
    ALLOCATOR_PROPERTIES request;
    HRESULT hrSet;
    HRESULT hrCommit;  // when SetProperties succeeded
};

// The request reads count, size, alignment, prefix. A size or count of zero passes SetProperties
// and is refused only by Commit, whereas a zero alignment is refused at once; hrCommit is not
// looked at then.
const SPropertiesCase kPropertiesCases[] = {
    {"plain", {2, 1024, 1, 0}, S_OK, S_OK},
    {"aligned with a prefix", {3, 100, 16, 8}, S_OK, S_OK},
    {"odd size on an alignment", {2, 101, 4, 0}, S_OK, S_OK},
    {"prefix shorter than the alignment", {1, 100, 64, 3}, S_OK, S_OK},
    {"no alignment", {2, 100, 0, 0}, VFW_E_BADALIGN, S_OK},
    {"no buffer size", {2, 0, 1, 0}, S_OK, VFW_E_SIZENOTSET},
    {"no buffers", {0, 100, 1, 0}, S_OK, VFW_E_BUFFER_NOTSET},
};

TEST_P(AllocatorTest, PropertiesAreGrantedAsAskedAndShapeEveryBuffer)
{
    for (const SPropertiesCase& c : kPropertiesCases)
    {
        SCOPED_TRACE(c.pName);
        // Each case gets its own allocator, so no settings or state carry over from the case
        // before.
        IMemAllocator* pAllocator = nullptr;
        ASSERT_EQ(S_OK, GetParam().pfnCreate(&pAllocator));
        ALLOCATOR_PROPERTIES request = c.request;
        // Filled with an unlikely value, so that a field the call does not write shows.
        ALLOCATOR_PROPERTIES actual = {-7, -7, -7, -7};
        EXPECT_EQ(c.hrSet, pAllocator->SetProperties(&request, &actual));
        ALLOCATOR_PROPERTIES props = {-7, -7, -7, -7};
        EXPECT_EQ(S_OK, pAllocator->GetProperties(&props));
        if (c.hrSet == S_OK)
        {
            // The structure is four longs without padding, so comparing bytes is exact. The
            // request comes back unrounded: a size of 101 on an alignment of 4 stays 101.
            EXPECT_EQ(0, memcmp(&c.request, &actual, sizeof(actual)));
            EXPECT_EQ(0, memcmp(&c.request, &props, sizeof(props)));
            EXPECT_EQ(c.hrCommit, pAllocator->Commit());
        }
        else
        {
            // After a refused request nothing is stored, and the properties still read as zeros.
            const ALLOCATOR_PROPERTIES none = {};
            EXPECT_EQ(0, memcmp(&none, &props, sizeof(props)));
        }
        std::vector<IMediaSample*> samples;
        IMediaSample* pSample = nullptr;
        // Drains the pool without waiting. The loop ends once all buffers are out, or on the first
        // call if the allocator is not committed.
        while (pAllocator->GetBuffer(&pSample, nullptr, nullptr, AM_GBF_NOWAIT) == S_OK)
            samples.push_back(pSample);
        const bool bCommitted = c.hrSet == S_OK && c.hrCommit == S_OK;
        EXPECT_EQ(bCommitted ? static_cast<size_t>(c.request.cBuffers) : 0u, samples.size());
        std::vector<BYTE*> starts;
        for (IMediaSample* p : samples)
        {
            BYTE* pBuffer = nullptr;
            ASSERT_EQ(S_OK, p->GetPointer(&pBuffer));
            EXPECT_EQ(c.request.cbBuffer, p->GetSize());
            // A sample that was just taken reports the whole buffer as its data length.
            EXPECT_EQ(c.request.cbBuffer, p->GetActualDataLength());
            // GetPointer answers the address behind the prefix, and the alignment applies to the
            // start of the prefix. With alignment 16 and prefix 8, the address minus 8 is a
            // multiple of 16 and the address itself is not.
            const uintptr_t uPrefix = reinterpret_cast<uintptr_t>(pBuffer) - c.request.cbPrefix;
            if (starts.empty())
            {
                EXPECT_EQ(0u, uPrefix % static_cast<uintptr_t>(c.request.cbAlign));
            }
            for (BYTE* pOther : starts)
            {
                // Buffers may come in any address order, so the distance is taken from the lower
                // to the higher one. With size 100 and prefix 8 it must be at least 108, or one
                // buffer would reach into the prefix or data of another.
                const LONG_PTR lGap = pBuffer > pOther ? pBuffer - pOther : pOther - pBuffer;
                EXPECT_GE(lGap, c.request.cbBuffer + c.request.cbPrefix);
            }
            starts.push_back(pBuffer);
        }
        // The samples go back before the allocator's last reference, because not every kind keeps
        // its buffers alive for them.
        for (IMediaSample* p : samples) p->Release();
        pAllocator->Decommit();
        pAllocator->Release();
    }
}

TEST_P(AllocatorTest, StateRulesOfCommitDecommitAndSetProperties)
{
    // A junk value that is not null, so the check below proves that a failed GetBuffer clears the
    // pointer.
    IMediaSample* pSample = reinterpret_cast<IMediaSample*>(0x1);
    EXPECT_EQ(VFW_E_NOT_COMMITTED, m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0));
    EXPECT_EQ(nullptr, pSample);
    EXPECT_EQ(S_OK, m_pAllocator->Decommit());

    Ready(2, 256);
    // Committing twice is no error and needs no second Decommit.
    EXPECT_EQ(S_OK, m_pAllocator->Commit());
    ALLOCATOR_PROPERTIES request = {4, 512, 1, 0};
    ALLOCATOR_PROPERTIES actual = {};
    EXPECT_EQ(VFW_E_ALREADY_COMMITTED, m_pAllocator->SetProperties(&request, &actual));

    IMediaSample* pHeld = Take();
    ASSERT_NE(nullptr, pHeld);
    EXPECT_EQ(S_OK, m_pAllocator->Decommit());
    EXPECT_EQ(S_OK, m_pAllocator->Decommit());
    // The held sample still uses the old layout, so the properties stay locked although the
    // allocator is decommitted.
    EXPECT_EQ(VFW_E_BUFFERS_OUTSTANDING, m_pAllocator->SetProperties(&request, &actual));
    pSample = reinterpret_cast<IMediaSample*>(0x1);
    EXPECT_EQ(VFW_E_NOT_COMMITTED, m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0));
    EXPECT_EQ(nullptr, pSample);

    // Returning the last sample completes the pending Decommit, after which new properties are
    // accepted.
    pHeld->Release();
    EXPECT_EQ(S_OK, m_pAllocator->SetProperties(&request, &actual));
    EXPECT_EQ(S_OK, m_pAllocator->Commit());
    pSample = Take();
    ASSERT_NE(nullptr, pSample);
    // The new size shows that Commit built new buffers and did not reuse those of 256 bytes.
    EXPECT_EQ(512, pSample->GetSize());
    pSample->Release();
}

TEST_P(AllocatorTest, NoWaitTimesOutOnlyWhileEveryBufferIsOut)
{
    Ready(2, 64);
    IMediaSample* pFirst = Take(AM_GBF_NOWAIT);
    IMediaSample* pSecond = Take(AM_GBF_NOWAIT);
    ASSERT_NE(nullptr, pFirst);
    ASSERT_NE(nullptr, pSecond);
    EXPECT_NE(pFirst, pSecond);
    IMediaSample* pThird = reinterpret_cast<IMediaSample*>(0x1);
    EXPECT_EQ(VFW_E_TIMEOUT, m_pAllocator->GetBuffer(&pThird, nullptr, nullptr, AM_GBF_NOWAIT));
    EXPECT_EQ(nullptr, pThird);

    pFirst->Release();
    pThird = Take(AM_GBF_NOWAIT);
    // The returned sample is the only free one, so the same object has to come back.
    EXPECT_EQ(pFirst, pThird);
    pThird->Release();
    pSecond->Release();
}

TEST_P(AllocatorTest, SampleStaysUsableAfterDecommitUntilReleased)
{
    Ready(1, 128);
    IMediaSample* pSample = Take();
    ASSERT_NE(nullptr, pSample);
    ASSERT_EQ(S_OK, m_pAllocator->Decommit());
    BYTE* pBuffer = nullptr;
    ASSERT_EQ(S_OK, pSample->GetPointer(&pBuffer));
    // Writes the whole buffer, which would touch freed memory if Decommit had not waited for the
    // sample.
    FillMemory(pBuffer, 128, 0x5A);
    EXPECT_EQ(S_OK, pSample->SetActualDataLength(128));
    EXPECT_EQ(0u, pSample->Release());
}

TEST_P(AllocatorTest, CommitAfterDecommitKeepsTheSamplesStillOut)
{
    Ready(1, 128);
    IMediaSample* pSample = Take();
    ASSERT_NE(nullptr, pSample);
    ASSERT_EQ(S_OK, m_pAllocator->Decommit());
    ASSERT_EQ(S_OK, m_pAllocator->Commit());
    IMediaSample* pNone = nullptr;
    // The sample still out counts towards the one buffer asked for; Commit must not make another
    // in its place.
    EXPECT_EQ(VFW_E_TIMEOUT, m_pAllocator->GetBuffer(&pNone, nullptr, nullptr, AM_GBF_NOWAIT));

    pSample->Release();
    IMediaSample* pAgain = Take(AM_GBF_NOWAIT);
    EXPECT_EQ(pSample, pAgain);
    // Take may have answered null, and the EXPECT above does not stop the test.
    if (pAgain) pAgain->Release();
}

// Which of the two times are passed to SetTime, the others being null, and what GetTime then
// answers.
struct STimeCase
{
    const char* pName;
    bool bStart;
    bool bStop;
    HRESULT hrGet;
    REFERENCE_TIME tEndSeen;  // when hrGet succeeds
};

// With no stop time, GetTime gives the start plus one, here 401, and a success code other than
// S_OK. A stop without a start counts as no time at all.
const STimeCase kTimeCases[] = {
    {"start and stop", true, true, S_OK, 800},
    {"start only", true, false, VFW_S_NO_STOP_TIME, 401},
    {"neither", false, false, VFW_E_SAMPLE_TIME_NOT_SET, 0},
    {"stop only", false, true, VFW_E_SAMPLE_TIME_NOT_SET, 0},
};

TEST_P(AllocatorTest, SampleTimesFollowWhatWasSet)
{
    Ready(1, 64);
    IMediaSample* pSample = Take();
    ASSERT_NE(nullptr, pSample);
    REFERENCE_TIME tStart = 0, tEnd = 0;
    EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, pSample->GetTime(&tStart, &tEnd));
    for (const STimeCase& c : kTimeCases)
    {
        SCOPED_TRACE(c.pName);
        REFERENCE_TIME tSetStart = 400, tSetStop = 800;
        REFERENCE_TIME tOldStart = 1, tOldStop = 2;
        // Sets both times first, so that each case also proves that a null argument clears the old
        // value. In "stop only" a leftover start of 1 would make GetTime succeed.
        ASSERT_EQ(S_OK, pSample->SetTime(&tOldStart, &tOldStop));
        ASSERT_EQ(S_OK,
                  pSample->SetTime(c.bStart ? &tSetStart : nullptr, c.bStop ? &tSetStop : nullptr));
        tStart = tEnd = -1;
        EXPECT_EQ(c.hrGet, pSample->GetTime(&tStart, &tEnd));
        // SUCCEEDED also covers VFW_S_NO_STOP_TIME, where both outputs are filled in.
        if (SUCCEEDED(c.hrGet))
        {
            EXPECT_EQ(400, tStart);
            EXPECT_EQ(c.tEndSeen, tEnd);
        }
    }
    pSample->Release();
}

TEST_P(AllocatorTest, MediaTimesFollowWhatWasSet)
{
    Ready(1, 64);
    IMediaSample* pSample = Take();
    ASSERT_NE(nullptr, pSample);
    LONGLONG llStart = 0, llStop = 0;
    EXPECT_EQ(VFW_E_MEDIA_TIME_NOT_SET, pSample->GetMediaTime(&llStart, &llStop));
    LONGLONG llSetStart = 10, llSetStop = 20;
    ASSERT_EQ(S_OK, pSample->SetMediaTime(&llSetStart, &llSetStop));
    EXPECT_EQ(S_OK, pSample->GetMediaTime(&llStart, &llStop));
    EXPECT_EQ(10, llStart);
    EXPECT_EQ(20, llStop);
    // One null alone is an error and leaves the earlier times set, as the next call shows. Only
    // two nulls together clear them.
    EXPECT_EQ(E_POINTER, pSample->SetMediaTime(&llSetStart, nullptr));
    EXPECT_EQ(S_OK, pSample->GetMediaTime(&llStart, &llStop));
    EXPECT_EQ(S_OK, pSample->SetMediaTime(nullptr, nullptr));
    EXPECT_EQ(VFW_E_MEDIA_TIME_NOT_SET, pSample->GetMediaTime(&llStart, &llStop));
    pSample->Release();
}

// Pairs a setter and its query with the flag both stand for. The member pointers go through the
// interface, so the call reaches the sample's own implementation.
struct SFlagCase
{
    const char* pName;
    HRESULT (STDMETHODCALLTYPE IMediaSample::*pfnSet)(BOOL);
    HRESULT (STDMETHODCALLTYPE IMediaSample::*pfnIs)();
    DWORD dwSampleFlag;
};

const SFlagCase kFlagCases[] = {
    {"sync point", &IMediaSample::SetSyncPoint, &IMediaSample::IsSyncPoint, AM_SAMPLE_SPLICEPOINT},
    {"preroll", &IMediaSample::SetPreroll, &IMediaSample::IsPreroll, AM_SAMPLE_PREROLL},
    {"discontinuity", &IMediaSample::SetDiscontinuity, &IMediaSample::IsDiscontinuity,
     AM_SAMPLE_DATADISCONTINUITY},
};

TEST_P(AllocatorTest, FlagsAnswerTheirSettersAndShowInTheProperties)
{
    Ready(1, 64);
    IMediaSample* pSample = Take();
    ASSERT_NE(nullptr, pSample);
    IMediaSample2* pSample2 = nullptr;
    // QueryInterface adds a reference, so the sample only goes back after both pointers are
    // released.
    ASSERT_EQ(S_OK,
              pSample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&pSample2)));
    for (const SFlagCase& c : kFlagCases)
    {
        SCOPED_TRACE(c.pName);
        // S_FALSE is a success code, so a clear flag has to be told apart by the exact value and
        // not with SUCCEEDED.
        EXPECT_EQ(S_FALSE, (pSample->*c.pfnIs)());
        EXPECT_EQ(S_OK, (pSample->*c.pfnSet)(TRUE));
        EXPECT_EQ(S_OK, (pSample->*c.pfnIs)());
        AM_SAMPLE2_PROPERTIES props = {};
        ASSERT_EQ(S_OK, pSample2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)));
        // Compares the whole flag word, so a setter that touches another flag fails. This relies
        // on each round clearing its flag at the end.
        EXPECT_EQ(c.dwSampleFlag, props.dwSampleFlags);
        EXPECT_EQ(S_OK, (pSample->*c.pfnSet)(FALSE));
        EXPECT_EQ(S_FALSE, (pSample->*c.pfnIs)());
    }
    pSample2->Release();
    pSample->Release();
}

struct SLengthCase
{
    long lLen;
    HRESULT hr;
};

// Tested on a buffer of 100 bytes: 100 fills it exactly, 101 is one too many, and a negative
// length gets the same answer as one that is too long.
const SLengthCase kLengthCases[] = {
    {0, S_OK}, {1, S_OK}, {100, S_OK}, {101, VFW_E_BUFFER_OVERFLOW}, {-1, VFW_E_BUFFER_OVERFLOW},
};

TEST_P(AllocatorTest, DataLengthStaysWithinTheBuffer)
{
    Ready(1, 100);
    IMediaSample* pSample = Take();
    ASSERT_NE(nullptr, pSample);
    for (const SLengthCase& c : kLengthCases)
    {
        SCOPED_TRACE(c.lLen);
        // Sets a known length first; a refused call has to leave this 50 in place.
        ASSERT_EQ(S_OK, pSample->SetActualDataLength(50));
        EXPECT_EQ(c.hr, pSample->SetActualDataLength(c.lLen));
        EXPECT_EQ(c.hr == S_OK ? c.lLen : 50, pSample->GetActualDataLength());
    }
    pSample->Release();
}

TEST_P(AllocatorTest, MediaTypeIsReportedOnlyOnceSet)
{
    Ready(1, 64);
    IMediaSample* pSample = Take();
    ASSERT_NE(nullptr, pSample);
    AM_MEDIA_TYPE* pType = reinterpret_cast<AM_MEDIA_TYPE*>(0x1);
    // Having no type is reported as S_FALSE with a null pointer, so a caller that only tests for
    // failure must still check the pointer.
    EXPECT_EQ(S_FALSE, pSample->GetMediaType(&pType));
    EXPECT_EQ(nullptr, pType);

    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    ASSERT_EQ(S_OK, pSample->SetMediaType(&mt));
    ASSERT_EQ(S_OK, pSample->GetMediaType(&pType));
    ASSERT_NE(nullptr, pType);
    // The caller gets a separate copy, which it must free with DeleteMediaType.
    EXPECT_NE(static_cast<AM_MEDIA_TYPE*>(&mt), pType);
    EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_PCM, pType->subtype));
    DeleteMediaType(pType);

    EXPECT_EQ(S_OK, pSample->SetMediaType(nullptr));
    pType = reinterpret_cast<AM_MEDIA_TYPE*>(0x1);
    EXPECT_EQ(S_FALSE, pSample->GetMediaType(&pType));
    EXPECT_EQ(nullptr, pType);
    pSample->Release();
}

TEST_P(AllocatorTest, SampleTwoPropertiesReadAndWriteThePlainProperties)
{
    Ready(1, 100);
    IMediaSample* pSample = Take();
    ASSERT_NE(nullptr, pSample);
    IMediaSample2* pSample2 = nullptr;
    ASSERT_EQ(S_OK,
              pSample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&pSample2)));
    REFERENCE_TIME tStart = 400, tStop = 800;
    ASSERT_EQ(S_OK, pSample->SetTime(&tStart, &tStop));
    ASSERT_EQ(S_OK, pSample->SetActualDataLength(60));

    AM_SAMPLE2_PROPERTIES props = {};
    ASSERT_EQ(S_OK, pSample2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)));
    BYTE* pBuffer = nullptr;
    pSample->GetPointer(&pBuffer);
    EXPECT_EQ(sizeof(props), props.cbData);
    // The two time flags come from SetTime above; nothing else was set, so the whole word is
    // compared.
    EXPECT_EQ(static_cast<DWORD>(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID), props.dwSampleFlags);
    EXPECT_EQ(60, props.lActual);
    EXPECT_EQ(400, props.tStart);
    EXPECT_EQ(800, props.tStop);
    EXPECT_EQ(static_cast<DWORD>(AM_STREAM_MEDIA), props.dwStreamId);
    EXPECT_EQ(nullptr, props.pMediaType);
    EXPECT_EQ(pBuffer, props.pbBuffer);
    EXPECT_EQ(100, props.cbBuffer);

    AM_SAMPLE2_PROPERTIES part;
    FillMemory(&part, sizeof(part), 0xCD);
    // Covers the fields before lActual, which include the flags. A shorter size is a valid request
    // for just the leading fields.
    const DWORD cbPart = offsetof(AM_SAMPLE2_PROPERTIES, lActual);
    ASSERT_EQ(S_OK, pSample2->GetProperties(cbPart, reinterpret_cast<BYTE*>(&part)));
    EXPECT_EQ(props.dwSampleFlags, part.dwSampleFlags);
    // The fill pattern is still there, so nothing was written beyond the size asked for.
    EXPECT_EQ(static_cast<LONG>(0xCDCDCDCD), part.lActual);

    // What was read can be written back as it is, with the sample's own buffer pointer and size in
    // it.
    EXPECT_EQ(S_OK, pSample2->SetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)));
    AM_SAMPLE2_PROPERTIES change = props;
    // A null buffer and a zero size are accepted and change nothing, unlike a different buffer or
    // size.
    change.pbBuffer = nullptr;
    change.cbBuffer = 0;
    // The flags decide which times count: tStop still holds 800, but without AM_SAMPLE_STOPVALID
    // the sample ends up with a start only.
    change.dwSampleFlags = AM_SAMPLE_TIMEVALID | AM_SAMPLE_SPLICEPOINT;
    change.tStart = 5;
    change.lActual = 10;
    ASSERT_EQ(S_OK, pSample2->SetProperties(sizeof(change), reinterpret_cast<BYTE*>(&change)));
    EXPECT_EQ(VFW_S_NO_STOP_TIME, pSample->GetTime(&tStart, &tStop));
    EXPECT_EQ(5, tStart);
    EXPECT_EQ(S_OK, pSample->IsSyncPoint());
    EXPECT_EQ(10, pSample->GetActualDataLength());

    change.dwSampleFlags = 0;
    // Lies beyond cbPart, so the short write below must ignore it and the length stays 10. The
    // cleared flags are within it and remove the times and the sync point.
    change.lActual = 99;
    ASSERT_EQ(S_OK, pSample2->SetProperties(cbPart, reinterpret_cast<BYTE*>(&change)));
    EXPECT_EQ(S_FALSE, pSample->IsSyncPoint());
    EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, pSample->GetTime(&tStart, &tStop));
    EXPECT_EQ(10, pSample->GetActualDataLength());
    pSample2->Release();
    pSample->Release();
}

// Holds every buffer, then starts a taker that must block until the trigger frees it.
struct SBlockedTaker
{
    IMemAllocator* pAllocator;
    // Written by the thread; the test reads it and pSample only after waiting for the thread.
    HRESULT hr;
    IMediaSample* pSample;

    // Thread entry point. Flags of 0 make GetBuffer wait for as long as no buffer is free.
    static DWORD WINAPI Run(void* pv)
    {
        SBlockedTaker* p = static_cast<SBlockedTaker*>(pv);
        p->hr = p->pAllocator->GetBuffer(&p->pSample, nullptr, nullptr, 0);
        return 0;
    }
};

TEST_P(AllocatorTest, BlockedTakerIsReleasedByAReturnedSampleAndByDecommit)
{
    Ready(2, 64);
    // The Decommit round has to come last, as it leaves the allocator decommitted. The Commit at
    // its start finds the allocator still committed, which is allowed.
    for (int iTrigger = 0; iTrigger < 2; ++iTrigger)
    {
        const bool bDecommit = iTrigger == 1;
        SCOPED_TRACE(bDecommit ? "Decommit" : "Release");
        if (bDecommit)
        {
            ASSERT_EQ(S_OK, m_pAllocator->Commit());
        }
        IMediaSample* held[2] = {Take(), Take()};
        ASSERT_NE(nullptr, held[0]);
        ASSERT_NE(nullptr, held[1]);
        // Starts with a failure code, so that a thread that never stored its result is not taken
        // for a success.
        SBlockedTaker taker = {m_pAllocator, E_FAIL, nullptr};
        HANDLE hThread = CreateThread(nullptr, 0, SBlockedTaker::Run, &taker, 0, nullptr);
        ASSERT_NE(nullptr, hThread);
        // The timeout is the wanted result here: a taker that did not block would have ended its
        // thread by now.
        EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(hThread, 200));

        if (bDecommit)
            EXPECT_EQ(S_OK, m_pAllocator->Decommit());
        else
        {
            held[0]->Release();
            // Cleared so that the clean-up at the end does not release it a second time.
            held[0] = nullptr;
        }
        DWORD dwWait = WaitForSingleObject(hThread, 10000);
        // Only the Decommit round can get here with held[0] set. If Decommit did not wake the
        // taker, a returned sample may, since the thread must not outlive the structure on this
        // stack.
        if (dwWait != WAIT_OBJECT_0 && held[0])
        {
            held[0]->Release();  // frees the taker so that the test ends
            held[0] = nullptr;
            WaitForSingleObject(hThread, 10000);
        }
        CloseHandle(hThread);
        EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), dwWait);
        if (bDecommit)
        {
            EXPECT_EQ(GetParam().hrWokenByDecommit, taker.hr);
            EXPECT_EQ(nullptr, taker.pSample);
        }
        else
        {
            EXPECT_EQ(S_OK, taker.hr);
            EXPECT_NE(nullptr, taker.pSample);
        }
        // In the Release round the taker now owns the buffer that held[0] gave back, so it has to
        // be returned before the next round takes two.
        if (taker.pSample) taker.pSample->Release();
        for (IMediaSample* p : held)
            if (p) p->Release();
    }
}

// Two threads take two samples at a time from a pool of three and give them back, so
// that each often waits for the other; each marks the buffers it holds and checks the
// marks before giving them back, so a buffer handed to both at once shows. Bounded by
// the count, not by time.
struct SHammer
{
    IMemAllocator* pAllocator;
    // Has to differ between the threads, or a shared buffer would go unnoticed.
    BYTE bMark;
    LONG cRounds;
    // Counts the buffers whose mark was overwritten while this thread held them.
    LONG cDoubled;
    HRESULT hr;

    static DWORD WINAPI Run(void* pv)
    {
        SHammer* p = static_cast<SHammer*>(pv);
        // The first failed GetBuffer ends the loop, which is how the test can stop a stuck thread
        // with Decommit.
        for (LONG i = 0; i < p->cRounds && SUCCEEDED(p->hr); ++i)
        {
            // Cleared in every round, so that the return loop can tell which samples were really
            // taken if the second GetBuffer fails.
            IMediaSample* pair[2] = {};
            BYTE* buffers[2] = {};
            for (int k = 0; k < 2 && SUCCEEDED(p->hr); ++k)
            {
                p->hr = p->pAllocator->GetBuffer(&pair[k], nullptr, nullptr, 0);
                if (SUCCEEDED(p->hr)) pair[k]->GetPointer(&buffers[k]);
                if (buffers[k]) buffers[k][0] = p->bMark;
            }
            // Holds the buffers a little longer, which gives the other thread a chance to write
            // into one handed out twice.
            for (int k = 0; k < 20; ++k) YieldProcessor();
            for (int k = 0; k < 2; ++k)
            {
                if (!pair[k]) continue;
                // The mark must be read before Release, because the buffer may belong to the other
                // thread right after it.
                if (buffers[k][0] != p->bMark) ++p->cDoubled;
                pair[k]->Release();
            }
        }
        return 0;
    }
};

TEST_P(AllocatorTest, TwoThreadsTakingAndReturningLoseAndDoubleNoBuffer)
{
    // Three buffers for two threads that want two each: even if both hold one, the third lets one
    // of them finish its pair and return it. With two buffers they could wait for each other for
    // ever.
    const long cBuffers = 3;
    Ready(cBuffers, 16);
    SHammer hammers[2] = {{m_pAllocator, 0x11, 3000, 0, S_OK}, {m_pAllocator, 0x22, 3000, 0, S_OK}};
    HANDLE threads[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        threads[i] = CreateThread(nullptr, 0, SHammer::Run, &hammers[i], 0, nullptr);
        ASSERT_NE(nullptr, threads[i]);
    }
    const DWORD dwWait = WaitForMultipleObjects(2, threads, TRUE, 60000);
    if (dwWait == WAIT_TIMEOUT)
    {
        m_pAllocator->Decommit();  // fails the takers so that the test ends
        // Waits again after the wake-up, because the threads still use the structures on this
        // stack.
        WaitForMultipleObjects(2, threads, TRUE, 10000);
    }
    for (HANDLE h : threads) CloseHandle(h);
    // Checked only after the handles are closed, because a failed ASSERT returns at once.
    ASSERT_NE(static_cast<DWORD>(WAIT_TIMEOUT), dwWait);
    for (const SHammer& h : hammers)
    {
        EXPECT_EQ(S_OK, h.hr);
        EXPECT_EQ(0, h.cDoubled);
    }

    std::vector<IMediaSample*> all;
    IMediaSample* pSample = nullptr;
    // With both threads finished every buffer has to be free again. Fewer than three means one was
    // lost; more, or the same pointer twice, means one was returned twice.
    while (m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, AM_GBF_NOWAIT) == S_OK)
        all.push_back(pSample);
    EXPECT_EQ(static_cast<size_t>(cBuffers), all.size());
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j) EXPECT_NE(all[i], all[j]);
    for (IMediaSample* p : all) p->Release();
}

INSTANTIATE_TEST_SUITE_P(Kinds, AllocatorTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<SKind>& kind)
                         { return std::string(kind.param.pName); });

// Cases of ours alone, where Wine's allocator departs from the documented behaviour
// (see the top of the file), and the live-object count that only our objects join.
class OurAllocator : public ::testing::Test
{
protected:
    // The count is taken before the allocator exists, so TearDown can demand exactly the same
    // number again.
    void SetUp() override
    {
        m_cObjects = CBaseObject::ObjectsActive();
        ASSERT_EQ(S_OK, CMemAllocator::Create(&m_pAllocator));
    }
    void TearDown() override
    {
        // There is no Decommit first: the last Release must free the buffers of a committed
        // allocator by itself, and the count below shows whether it did.
        if (m_pAllocator) m_pAllocator->Release();
        EXPECT_EQ(m_cObjects, CBaseObject::ObjectsActive());
    }
    // Unlike its namesake in AllocatorTest, this also takes the first sample, which the caller
    // must release.
    IMediaSample* Ready(long cBuffers, long cbBuffer)
    {
        ALLOCATOR_PROPERTIES request = {cBuffers, cbBuffer, 1, 0};
        ALLOCATOR_PROPERTIES actual = {};
        EXPECT_EQ(S_OK, m_pAllocator->SetProperties(&request, &actual));
        EXPECT_EQ(S_OK, m_pAllocator->Commit());
        IMediaSample* pSample = nullptr;
        EXPECT_EQ(S_OK, m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0));
        return pSample;
    }

    LONG m_cObjects = 0;
    // A test that releases the allocator itself sets this to null, so that TearDown does not
    // release it again.
    IMemAllocator* m_pAllocator = nullptr;
};

struct SRefusedCase
{
    const char* pName;
    ALLOCATOR_PROPERTIES request;
    HRESULT hr;
};

// An alignment has to be a positive power of two and gets its own error code; negative counts,
// sizes and prefixes are invalid arguments.
const SRefusedCase kRefusedCases[] = {
    {"alignment of 3", {2, 100, 3, 0}, VFW_E_BADALIGN},
    {"negative alignment", {2, 100, -4, 0}, VFW_E_BADALIGN},
    {"negative count", {-1, 100, 1, 0}, E_INVALIDARG},
    {"negative size", {2, -5, 1, 0}, E_INVALIDARG},
    {"negative prefix", {2, 100, 1, -4}, E_INVALIDARG},
};

TEST_F(OurAllocator, SetPropertiesRefusesWhatNoBufferCouldHonour)
{
    for (const SRefusedCase& c : kRefusedCases)
    {
        SCOPED_TRACE(c.pName);
        ALLOCATOR_PROPERTIES request = c.request;
        ALLOCATOR_PROPERTIES actual = {-7, -7, -7, -7};
        EXPECT_EQ(c.hr, m_pAllocator->SetProperties(&request, &actual));
        // A refused request leaves the output as it was.
        EXPECT_EQ(-7, actual.cBuffers);
        // Commit still finds no size, so nothing of the refused request was kept. This also lets
        // all cases share one allocator.
        EXPECT_EQ(VFW_E_SIZENOTSET, m_pAllocator->Commit());
    }
}

TEST_F(OurAllocator, ReturnedSampleComesBackAsFresh)
{
    IMediaSample* pSample = Ready(1, 100);
    ASSERT_NE(nullptr, pSample);
    REFERENCE_TIME tStart = 1, tStop = 2;
    LONGLONG llStart = 3, llStop = 4;
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    pSample->SetTime(&tStart, &tStop);
    pSample->SetMediaTime(&llStart, &llStop);
    pSample->SetSyncPoint(TRUE);
    pSample->SetPreroll(TRUE);
    pSample->SetDiscontinuity(TRUE);
    pSample->SetMediaType(&mt);
    pSample->SetActualDataLength(7);
    IMediaSample2* pSample2 = nullptr;
    ASSERT_EQ(S_OK,
              pSample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&pSample2)));
    AM_SAMPLE2_PROPERTIES props = {};
    pSample2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props));
    // IMediaSample has no setters for these two fields, so they are changed through the structure.
    // It was read first so that the other values go back unchanged.
    props.dwTypeSpecificFlags = 0x40;
    props.dwStreamId = AM_STREAM_CONTROL;
    ASSERT_EQ(S_OK, pSample2->SetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)));
    pSample2->Release();
    pSample->Release();

    IMediaSample* pAgain = nullptr;
    ASSERT_EQ(S_OK, m_pAllocator->GetBuffer(&pAgain, nullptr, nullptr, 0));
    // The pool has one buffer, so this is the same object and anything left over from its first
    // use would show.
    EXPECT_EQ(pSample, pAgain);
    EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, pAgain->GetTime(&tStart, &tStop));
    EXPECT_EQ(VFW_E_MEDIA_TIME_NOT_SET, pAgain->GetMediaTime(&llStart, &llStop));
    EXPECT_EQ(S_FALSE, pAgain->IsSyncPoint());
    EXPECT_EQ(S_FALSE, pAgain->IsPreroll());
    EXPECT_EQ(S_FALSE, pAgain->IsDiscontinuity());
    // The length is back to the whole buffer and not the 7 set before.
    EXPECT_EQ(100, pAgain->GetActualDataLength());
    AM_MEDIA_TYPE* pType = nullptr;
    EXPECT_EQ(S_FALSE, pAgain->GetMediaType(&pType));
    ASSERT_EQ(S_OK, pAgain->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&pSample2)));
    pSample2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props));
    EXPECT_EQ(0u, props.dwSampleFlags);
    EXPECT_EQ(0u, props.dwTypeSpecificFlags);
    EXPECT_EQ(static_cast<DWORD>(AM_STREAM_MEDIA), props.dwStreamId);
    pSample2->Release();
    pAgain->Release();
}

// The samples join the live-object count, so the count shows when they are freed.
TEST_F(OurAllocator, DecommitFreesTheBuffersWhenTheLastSampleComesBack)
{
    // Already includes the allocator itself, which SetUp created, so the differences below are
    // samples alone.
    const LONG cBefore = CBaseObject::ObjectsActive();
    IMediaSample* pFirst = Ready(3, 64);
    ASSERT_NE(nullptr, pFirst);
    IMediaSample* pSecond = nullptr;
    ASSERT_EQ(S_OK, m_pAllocator->GetBuffer(&pSecond, nullptr, nullptr, 0));
    // Commit creates all three samples at once, although only two have been taken.
    EXPECT_EQ(cBefore + 3, CBaseObject::ObjectsActive());

    ASSERT_EQ(S_OK, m_pAllocator->Decommit());
    pFirst->Release();
    // One sample is still out, so nothing is freed yet, not even the two that are back. The last
    // return then frees all three together.
    EXPECT_EQ(cBefore + 3, CBaseObject::ObjectsActive());
    pSecond->Release();
    EXPECT_EQ(cBefore, CBaseObject::ObjectsActive());

    ASSERT_EQ(S_OK, m_pAllocator->Commit());
    EXPECT_EQ(cBefore + 3, CBaseObject::ObjectsActive());
    ASSERT_EQ(S_OK, m_pAllocator->Decommit());
    // With no sample out, Decommit frees them straight away.
    EXPECT_EQ(cBefore, CBaseObject::ObjectsActive());
}

TEST_F(OurAllocator, SamplesOutHoldTheAllocatorAndItsBuffers)
{
    IMediaSample* pSample = Ready(2, 64);
    ASSERT_NE(nullptr, pSample);
    ASSERT_EQ(S_OK, m_pAllocator->Decommit());
    // The remaining reference belongs to the sample that is out.
    EXPECT_EQ(1u, m_pAllocator->Release());
    m_pAllocator = nullptr;
    EXPECT_LT(m_cObjects, CBaseObject::ObjectsActive());
    BYTE* pBuffer = nullptr;
    ASSERT_EQ(S_OK, pSample->GetPointer(&pBuffer));
    FillMemory(pBuffer, 64, 0x5A);
    // Returning the sample drops the last reference to the allocator, and the object count in
    // TearDown proves that both are gone.
    EXPECT_EQ(0u, pSample->Release());
}

TEST_F(OurAllocator, EveryBufferStartsItsPrefixOnTheAlignment)
{
    // Prefix and size make 109 bytes, not a multiple of 32. Slots laid end to end would start the
    // second at offset 109, which is 13 past a boundary, so each slot has to be padded to at least
    // 128.
    ALLOCATOR_PROPERTIES request = {4, 101, 32, 8};
    ALLOCATOR_PROPERTIES actual = {};
    ASSERT_EQ(S_OK, m_pAllocator->SetProperties(&request, &actual));
    ASSERT_EQ(S_OK, m_pAllocator->Commit());
    IMediaSample* samples[4] = {};
    // A reference to the array element, so that GetBuffer stores into the array for the release
    // loop below.
    for (IMediaSample*& p : samples)
    {
        ASSERT_EQ(S_OK, m_pAllocator->GetBuffer(&p, nullptr, nullptr, 0));
        BYTE* pBuffer = nullptr;
        p->GetPointer(&pBuffer);
        EXPECT_EQ(0u, (reinterpret_cast<uintptr_t>(pBuffer) - 8) % 32);
    }
    for (IMediaSample* p : samples) p->Release();
    m_pAllocator->Decommit();
}

TEST_F(OurAllocator, CommitBeforeSetPropertiesNamesTheMissingSize)
{
    // The count is unset as well, but the missing size is what Commit reports.
    EXPECT_EQ(VFW_E_SIZENOTSET, m_pAllocator->Commit());
}

TEST_F(OurAllocator, SampleTwoSetPropertiesRefusesWhatTheSampleCannotHold)
{
    IMediaSample* pSample = Ready(1, 100);
    ASSERT_NE(nullptr, pSample);
    IMediaSample2* pSample2 = nullptr;
    ASSERT_EQ(S_OK,
              pSample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&pSample2)));
    AM_SAMPLE2_PROPERTIES good = {};
    ASSERT_EQ(S_OK, pSample2->GetProperties(sizeof(good), reinterpret_cast<BYTE*>(&good)));
    // Gives the cases an address that is certainly not the sample's buffer.
    BYTE other = 0;
    struct
    {
        const char* pName;
        // Changes one field of an otherwise acceptable structure; the second argument is the
        // foreign buffer address, which only one case uses.
        void (*pfnSpoil)(AM_SAMPLE2_PROPERTIES*, BYTE*);
    } const cases[] = {
        {"undefined flag", [](AM_SAMPLE2_PROPERTIES* p, BYTE*) { p->dwSampleFlags |= 0x10000; }},
        {"length beyond the buffer", [](AM_SAMPLE2_PROPERTIES* p, BYTE*) { p->lActual = 101; }},
        {"negative length", [](AM_SAMPLE2_PROPERTIES* p, BYTE*) { p->lActual = -1; }},
        {"another buffer", [](AM_SAMPLE2_PROPERTIES* p, BYTE* pOther) { p->pbBuffer = pOther; }},
        {"another size", [](AM_SAMPLE2_PROPERTIES* p, BYTE*) { p->cbBuffer = 50; }},
        {"type change without a type",
         [](AM_SAMPLE2_PROPERTIES* p, BYTE*) { p->dwSampleFlags |= AM_SAMPLE_TYPECHANGED; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pName);
        AM_SAMPLE2_PROPERTIES bad = good;
        // A valid change next to the bad one. If a refused call had applied part of the structure,
        // the sample would now be a sync point, so everything has to be checked before anything is
        // stored.
        bad.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
        c.pfnSpoil(&bad, &other);
        EXPECT_EQ(E_INVALIDARG,
                  pSample2->SetProperties(sizeof(bad), reinterpret_cast<BYTE*>(&bad)));
        EXPECT_EQ(S_FALSE, pSample->IsSyncPoint());
    }
    BYTE more[sizeof(AM_SAMPLE2_PROPERTIES) + 8] = {};
    CopyMemory(more, &good, sizeof(good));
    // The leading part is acceptable, so the size alone causes the refusal.
    EXPECT_EQ(E_INVALIDARG, pSample2->SetProperties(sizeof(more), more));

    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    AM_SAMPLE2_PROPERTIES typed = good;
    // The same flag that was refused without a type is accepted with one.
    typed.dwSampleFlags = AM_SAMPLE_TYPECHANGED;
    typed.pMediaType = &mt;
    ASSERT_EQ(S_OK, pSample2->SetProperties(sizeof(typed), reinterpret_cast<BYTE*>(&typed)));
    AM_MEDIA_TYPE* pType = nullptr;
    ASSERT_EQ(S_OK, pSample->GetMediaType(&pType));
    EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Audio, pType->majortype));
    DeleteMediaType(pType);
    // The structure read at the start has neither the flag nor a type, so writing it back removes
    // the type from the sample.
    ASSERT_EQ(S_OK, pSample2->SetProperties(sizeof(good), reinterpret_cast<BYTE*>(&good)));
    EXPECT_EQ(S_FALSE, pSample->GetMediaType(&pType));
    pSample2->Release();
    pSample->Release();
}

TEST_F(OurAllocator, NullAndForeignArgumentsAreRefused)
{
    IMediaSample* pSample = Ready(1, 100);
    ASSERT_NE(nullptr, pSample);
    REFERENCE_TIME t = 0;
    LONGLONG ll = 0;
    // No time was ever set, so this also shows that the pointers are checked before the sample
    // looks for a time.
    EXPECT_EQ(E_POINTER, pSample->GetTime(&t, nullptr));
    EXPECT_EQ(E_POINTER, pSample->GetTime(nullptr, &t));
    EXPECT_EQ(E_POINTER, pSample->GetMediaTime(&ll, nullptr));
    EXPECT_EQ(E_POINTER, pSample->GetPointer(nullptr));
    EXPECT_EQ(E_POINTER, pSample->GetMediaType(nullptr));
    IMediaSample2* pSample2 = nullptr;
    ASSERT_EQ(S_OK,
              pSample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&pSample2)));
    EXPECT_EQ(E_POINTER, pSample2->GetProperties(4, nullptr));
    EXPECT_EQ(E_POINTER, pSample2->SetProperties(4, nullptr));
    pSample2->Release();
    ALLOCATOR_PROPERTIES props = {};
    EXPECT_EQ(E_POINTER, m_pAllocator->GetProperties(nullptr));
    EXPECT_EQ(E_POINTER, m_pAllocator->SetProperties(nullptr, &props));
    // The zeroed request would be refused for its alignment too; the null pointer is reported
    // first.
    EXPECT_EQ(E_POINTER, m_pAllocator->SetProperties(&props, nullptr));
    EXPECT_EQ(E_POINTER, m_pAllocator->GetBuffer(nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(E_POINTER, m_pAllocator->ReleaseBuffer(nullptr));
    EXPECT_EQ(E_INVALIDARG, m_pAllocator->ReleaseBuffer(pSample));  // still referenced
    IMediaSample* pNone = nullptr;
    // The only buffer is still out, so the refused ReleaseBuffer above did not put it back into
    // the pool.
    EXPECT_EQ(VFW_E_TIMEOUT, m_pAllocator->GetBuffer(&pNone, nullptr, nullptr, AM_GBF_NOWAIT));
    EXPECT_EQ(0u, pSample->Release());
}

}  // namespace
