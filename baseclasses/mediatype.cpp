// CMediaType and the helpers for media types allocated with CoTaskMemAlloc.
#include "mediatype.h"

#include <string.h>

CMediaType::CMediaType() : AM_MEDIA_TYPE()
{
    // The AM_MEDIA_TYPE() initialiser has zeroed the base, so the FreeMediaType inside
    // InitMediaType finds null pointers instead of stray ones.
    InitMediaType();
}

CMediaType::CMediaType(const GUID* majortype_) : AM_MEDIA_TYPE()
{
    InitMediaType();
    if (majortype_) majortype = *majortype_;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& mt, HRESULT* phr) : AM_MEDIA_TYPE()
{
    InitMediaType();
    const HRESULT hr = Set(mt);
    // *phr is written only on failure, so the caller sets it to a success value beforehand and can
    // pass one variable through several constructors.
    if (FAILED(hr) && phr) *phr = hr;
}

CMediaType::CMediaType(const CMediaType& mt, HRESULT* phr) : AM_MEDIA_TYPE()
{
    InitMediaType();
    const HRESULT hr = Set(mt);
    if (FAILED(hr) && phr) *phr = hr;
}

CMediaType::~CMediaType()
{
    FreeMediaType(*this);
}

CMediaType& CMediaType::operator=(const CMediaType& mt)
{
    // The result of Set is not passed on; after a failed copy this type is empty and IsValid
    // returns FALSE.
    Set(mt);
    return *this;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& mt)
{
    Set(mt);
    return *this;
}

// The sample size, the fixed-size and compression flags and pUnk take no part in the comparison.
bool CMediaType::operator==(const CMediaType& mt) const
{
    if (!IsEqualGUID(majortype, mt.majortype) || !IsEqualGUID(subtype, mt.subtype) ||
        !IsEqualGUID(formattype, mt.formattype) || cbFormat != mt.cbFormat)
        return false;
    if (cbFormat == 0) return true;
    // The lengths are equal and not 0 here; if a block is absent, the types are equal only when
    // both are.
    if (!pbFormat || !mt.pbFormat) return pbFormat == mt.pbFormat;
    return memcmp(pbFormat, mt.pbFormat, cbFormat) == 0;
}

bool CMediaType::operator!=(const CMediaType& mt) const
{
    return !(*this == mt);
}

HRESULT CMediaType::Set(const CMediaType& mt)
{
    // The cast selects the AM_MEDIA_TYPE overload; without it the call would choose this one again
    // and recurse.
    return Set(static_cast<const AM_MEDIA_TYPE&>(mt));
}

// On failure the type is left initialised (no format), never half-copied.
HRESULT CMediaType::Set(const AM_MEDIA_TYPE& mt)
{
    // Setting a type from itself must stop here, because the next step frees the block that would
    // be copied.
    if (&mt == static_cast<const AM_MEDIA_TYPE*>(this)) return S_OK;
    FreeMediaType(*this);
    const HRESULT hr = CopyMediaType(this, &mt);
    if (FAILED(hr))
    {
        // CopyMediaType has already copied the GUIDs when its allocation fails, but left pUnk and
        // the block null, so this resets the fields without releasing anything of the source's.
        InitMediaType();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

BOOL CMediaType::IsValid() const
{
    return !IsEqualGUID(majortype, GUID_NULL);
}

void CMediaType::SetType(const GUID* ptype)
{
    majortype = ptype ? *ptype : GUID_NULL;
}

void CMediaType::SetSubtype(const GUID* ptype)
{
    subtype = ptype ? *ptype : GUID_NULL;
}

void CMediaType::SetFormatType(const GUID* ptype)
{
    formattype = ptype ? *ptype : GUID_NULL;
}

BOOL CMediaType::SetFormat(const BYTE* pFormat, ULONG length)
{
    if (length == 0)
    {
        ResetFormatBuffer();
        return TRUE;
    }
    if (!pFormat) return FALSE;
    // The old block is freed only once the new one exists, so a failed allocation keeps the old
    // format.
    BYTE* pBuffer = AllocFormatBuffer(length);
    if (!pBuffer) return FALSE;
    memcpy(pBuffer, pFormat, length);
    return TRUE;
}

void CMediaType::ResetFormatBuffer()
{
    if (pbFormat) CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

// Null (old block kept) when the allocation fails; null for length 0, with no block.
BYTE* CMediaType::AllocFormatBuffer(ULONG length)
{
    if (length == 0)
    {
        ResetFormatBuffer();
        return nullptr;
    }
    BYTE* pBuffer = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!pBuffer) return nullptr;
    memset(pBuffer, 0, length);
    ResetFormatBuffer();
    pbFormat = pBuffer;
    cbFormat = length;
    return pBuffer;
}

// Growing from 40 to 60 bytes keeps the 40 and zeroes the other 20; shrinking to 16 keeps the
// first 16. Null means a failed allocation with the old block kept, or a length of 0 with the
// block freed.
BYTE* CMediaType::ReallocFormatBuffer(ULONG length)
{
    if (length == 0)
    {
        ResetFormatBuffer();
        return nullptr;
    }
    BYTE* pBuffer = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!pBuffer) return nullptr;
    memset(pBuffer, 0, length);
    if (pbFormat && cbFormat) memcpy(pBuffer, pbFormat, cbFormat < length ? cbFormat : length);
    ResetFormatBuffer();
    pbFormat = pBuffer;
    cbFormat = length;
    return pBuffer;
}

void CMediaType::SetSampleSize(ULONG sz)
{
    if (sz == 0)
    {
        SetVariableSize();
        return;
    }
    bFixedSizeSamples = TRUE;
    lSampleSize = sz;
}

void CMediaType::SetVariableSize()
{
    // lSampleSize keeps its old number; GetSampleSize returns 0 for as long as the flag is clear.
    bFixedSizeSamples = FALSE;
}

void CMediaType::SetTemporalCompression(BOOL bCompressed)
{
    bTemporalCompression = bCompressed;
}

ULONG CMediaType::GetSampleSize() const
{
    return IsFixedSize() ? lSampleSize : 0;
}

void CMediaType::InitMediaType()
{
    // Frees what the type holds before the pointers are overwritten, so both must be null or owned
    // on entry.
    FreeMediaType(*this);
    majortype = GUID_NULL;
    subtype = GUID_NULL;
    formattype = GUID_NULL;
    bFixedSizeSamples = TRUE;
    bTemporalCompression = FALSE;
    lSampleSize = 1;
    pUnk = nullptr;
    cbFormat = 0;
    pbFormat = nullptr;
}

// The partial type's GUID_NULL fields match anything; a format type it names must
// match together with the format block.
BOOL CMediaType::MatchesPartial(const CMediaType* ppartial) const
{
    if (!ppartial) return FALSE;
    if (!IsEqualGUID(ppartial->majortype, GUID_NULL) &&
        !IsEqualGUID(ppartial->majortype, majortype))
        return FALSE;
    if (!IsEqualGUID(ppartial->subtype, GUID_NULL) && !IsEqualGUID(ppartial->subtype, subtype))
        return FALSE;
    // Without a named format type the format blocks are not compared at all.
    if (IsEqualGUID(ppartial->formattype, GUID_NULL)) return TRUE;
    if (!IsEqualGUID(ppartial->formattype, formattype) || ppartial->cbFormat != cbFormat)
        return FALSE;
    if (cbFormat == 0) return TRUE;
    // Stricter than operator==: a nonzero length with both blocks null is no match here.
    if (!pbFormat || !ppartial->pbFormat) return FALSE;
    return memcmp(pbFormat, ppartial->pbFormat, cbFormat) == 0;
}

// Partial when the major type or the format type is GUID_NULL; the subtype is not
// looked at, as documented for IPin::Connect.
BOOL CMediaType::IsPartiallySpecified() const
{
    return IsEqualGUID(majortype, GUID_NULL) || IsEqualGUID(formattype, GUID_NULL);
}

// Frees what the structure points to, not the structure, and leaves the other fields. The nulled
// pointers make a second call do nothing.
void WINAPI FreeMediaType(AM_MEDIA_TYPE& mt)
{
    if (mt.pbFormat) CoTaskMemFree(mt.pbFormat);
    mt.cbFormat = 0;
    mt.pbFormat = nullptr;
    if (mt.pUnk)
    {
        mt.pUnk->Release();
        mt.pUnk = nullptr;
    }
}

void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pmt)
{
    if (!pmt) return;
    FreeMediaType(*pmt);
    CoTaskMemFree(pmt);
}

AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* pSrc)
{
    if (!pSrc) return nullptr;
    AM_MEDIA_TYPE* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!pmt) return nullptr;
    // CopyMediaType does not look at the target's old contents, so the fresh, uninitialised memory
    // needs no clearing first.
    if (FAILED(CopyMediaType(pmt, pSrc)))
    {
        // A failed copy leaves no block and no reference in *pmt, so only the structure itself has
        // to go.
        CoTaskMemFree(pmt);
        return nullptr;
    }
    return pmt;
}

// Overwrites the target without freeing what it held. A source that claims a format
// length but has no block is copied without a format.
HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource)
{
    if (!pmtTarget || !pmtSource) return E_POINTER;
    if (pmtTarget == pmtSource) return S_OK;
    *pmtTarget = *pmtSource;
    // The assignment above made the target point at the source's block. Clearing that first means
    // a failure cannot leave two owners of one block.
    pmtTarget->cbFormat = 0;
    pmtTarget->pbFormat = nullptr;
    if (pmtSource->cbFormat != 0 && pmtSource->pbFormat)
    {
        BYTE* pBuffer = static_cast<BYTE*>(CoTaskMemAlloc(pmtSource->cbFormat));
        if (!pBuffer)
        {
            // No reference has been added yet; a pointer left here would later be released by
            // FreeMediaType without a matching AddRef.
            pmtTarget->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        memcpy(pBuffer, pmtSource->pbFormat, pmtSource->cbFormat);
        pmtTarget->pbFormat = pBuffer;
        pmtTarget->cbFormat = pmtSource->cbFormat;
    }
    if (pmtTarget->pUnk) pmtTarget->pUnk->AddRef();
    return S_OK;
}
