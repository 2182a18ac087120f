// AM_MEDIA_TYPE with value semantics: the format block and pUnk are owned and copied.
#pragma once

#include <windows.h>
#include <strmif.h>

class CMediaType : public AM_MEDIA_TYPE
{
public:
    CMediaType();
    explicit CMediaType(const GUID* majortype);
    CMediaType(const AM_MEDIA_TYPE& mt, HRESULT* phr = nullptr);
    CMediaType(const CMediaType& mt, HRESULT* phr = nullptr);
    ~CMediaType();

    CMediaType& operator=(const CMediaType& mt);
    CMediaType& operator=(const AM_MEDIA_TYPE& mt);
    // Equal when major type, subtype, format type, format length and format bytes agree.
    bool operator==(const CMediaType& mt) const;
    bool operator!=(const CMediaType& mt) const;

    HRESULT Set(const CMediaType& mt);
    HRESULT Set(const AM_MEDIA_TYPE& mt);

    BOOL IsValid() const;  // major type is not GUID_NULL
    const GUID* Type() const { return &majortype; }
    const GUID* Subtype() const { return &subtype; }
    const GUID* FormatType() const { return &formattype; }
    ULONG FormatLength() const { return cbFormat; }
    BYTE* Format() const { return pbFormat; }

    void SetType(const GUID* ptype);
    void SetSubtype(const GUID* ptype);
    void SetFormatType(const GUID* ptype);
    BOOL SetFormat(const BYTE* pFormat, ULONG length);  // copies the block
    void ResetFormatBuffer();
    BYTE* AllocFormatBuffer(ULONG length);    // replaces the block with length zeroed bytes
    BYTE* ReallocFormatBuffer(ULONG length);  // keeps the first bytes of the old block

    void SetSampleSize(ULONG sz);
    void SetVariableSize();
    void SetTemporalCompression(BOOL bCompressed);
    BOOL IsFixedSize() const { return bFixedSizeSamples; }
    BOOL IsTemporalCompressed() const { return bTemporalCompression; }
    ULONG GetSampleSize() const;

    void InitMediaType();  // frees the format, zeroes the type, fixed size of 1
    // TRUE when every field this type leaves at GUID_NULL is a wildcard and the rest match.
    BOOL MatchesPartial(const CMediaType* ppartial) const;
    BOOL IsPartiallySpecified() const;
};

// Helpers for media types allocated with CoTaskMemAlloc, as IEnumMediaTypes hands out.
void WINAPI FreeMediaType(AM_MEDIA_TYPE& mt);
void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pmt);
AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* pSrc);
HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource);
