// Sample encodings of WAVE format blocks.
#include "SampleType.h"

#include <ks.h>
#include <ksmedia.h>
#include <vfwmsgs.h>

#include <cstring>
#include <cwchar>

namespace
{

// The extensible sub-formats are the base GUID with the format tag in Data1.
bool IsTagGuid(const GUID& guid, WORD wTag)
{
    static const BYTE kTail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    // Data1 has 32 bits and is compared whole, so a value such as 0x00010001 does not pass for tag
    // 1.
    return guid.Data1 == wTag && guid.Data2 == 0 && guid.Data3 == 0x0010 &&
           std::memcmp(guid.Data4, kTail, sizeof(kTail)) == 0;
}

// The inverse of IsTagGuid. The constants in both must stay equal, or blocks written by
// BuildAudioFormat would be refused by ReadAudioFormat.
GUID TagGuid(WORD wTag)
{
    GUID guid = {wTag, 0, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    return guid;
}

ESampleType TypeOf(bool bFloat, WORD wBits)
{
    // Float widths are settled here and never reach the switch, so a 16-bit float block yields
    // SampleNone and is not taken for 16-bit PCM.
    if (bFloat) return wBits == 32 ? SampleFloat32 : wBits == 64 ? SampleFloat64 : SampleNone;
    switch (wBits)
    {
        case 8:
            return SamplePcm8;
        case 16:
            return SamplePcm16;
        case 24:
            return SamplePcm24;
        case 32:
            return SamplePcm32;
        default:
            return SampleNone;
    }
}

}  // namespace

// These are also the container widths: callers multiply by 8 to get the bits, and BlockAlign
// multiplies by the channels. 24-bit samples are packed in 3 bytes, with no padding to 4.
WORD SampleBytes(ESampleType eType)
{
    switch (eType)
    {
        case SamplePcm8:
            return 1;
        case SamplePcm16:
            return 2;
        case SamplePcm24:
            return 3;
        case SamplePcm32:
        case SampleFloat32:
            return 4;
        case SampleFloat64:
            return 8;
        default:
            return 0;
    }
}

bool IsFloatSample(ESampleType eType)
{
    return eType == SampleFloat32 || eType == SampleFloat64;
}

const wchar_t* SampleTypeName(ESampleType eType)
{
    switch (eType)
    {
        case SamplePcm8:
            return L"8-bit PCM";
        case SamplePcm16:
            return L"16-bit PCM";
        case SamplePcm24:
            return L"24-bit PCM";
        case SamplePcm32:
            return L"32-bit PCM";
        case SampleFloat32:
            return L"32-bit float";
        case SampleFloat64:
            return L"64-bit float";
        default:
            return L"unsupported encoding";
    }
}

ESampleType SampleTypeFromName(const wchar_t* pName)
{
    if (!pName) return SampleNone;
    struct SName
    {
        const wchar_t* m_pName;
        ESampleType m_eType;
    };
    static const SName kNames[] = {
        {L"8", SamplePcm8},   {L"16", SamplePcm16},      {L"24", SamplePcm24},
        {L"32", SamplePcm32}, {L"float", SampleFloat32}, {L"float64", SampleFloat64},
    };
    for (const SName& name : kNames)
    {
        // The match is exact and case-sensitive: "Float" or "32 " gives SampleNone.
        if (std::wcscmp(name.m_pName, pName) == 0) return name.m_eType;
    }
    return SampleNone;
}

// Fills a local format and copies it out only after the last check, so a failure past the null
// checks leaves *pFormat at its defaults and never half filled.
HRESULT ReadAudioFormat(const WAVEFORMATEX* pwfx, ULONG cbFormat, SAudioFormat* pFormat)
{
    if (!pwfx || !pFormat) return E_POINTER;
    *pFormat = SAudioFormat{};
    // PCMWAVEFORMAT ends after wBitsPerSample and has no cbSize. This minimum covers each field
    // read for a plain block; cbSize is read only once the longer extensible length has been
    // established.
    if (cbFormat < sizeof(PCMWAVEFORMAT)) return VFW_E_INVALID_FILE_FORMAT;

    SAudioFormat format;
    bool bFloat = false;
    const WORD wTag = pwfx->wFormatTag;
    if (wTag == WAVE_FORMAT_EXTENSIBLE)
    {
        // The order of the two tests matters, since cbSize may lie beyond a short block. Both the
        // real length and the declared extension, at least 22 bytes, must cover the whole
        // structure.
        if (cbFormat < sizeof(WAVEFORMATEXTENSIBLE) ||
            pwfx->cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX))
        {
            return VFW_E_INVALID_FILE_FORMAT;
        }
        WAVEFORMATEXTENSIBLE wfxe;
        std::memcpy(&wfxe, pwfx, sizeof(wfxe));
        if (IsTagGuid(wfxe.SubFormat, WAVE_FORMAT_IEEE_FLOAT))
        {
            bFloat = true;
        }
        else if (!IsTagGuid(wfxe.SubFormat, WAVE_FORMAT_PCM))
        {
            return VFW_E_UNSUPPORTED_AUDIO;
        }
        format.m_bExtensible = true;
        format.m_dwChannelMask = wfxe.dwChannelMask;
        // May still be 0 here, as it is for a plain block; both are given the container's width
        // further down.
        format.m_wValidBits = wfxe.Samples.wValidBitsPerSample;
    }
    else if (wTag == WAVE_FORMAT_IEEE_FLOAT)
    {
        bFloat = true;
    }
    else if (wTag != WAVE_FORMAT_PCM)
    {
        return VFW_E_UNSUPPORTED_AUDIO;
    }

    if (pwfx->nChannels == 0 || pwfx->nSamplesPerSec == 0) return VFW_E_INVALID_FILE_FORMAT;
    format.m_eType = TypeOf(bFloat, pwfx->wBitsPerSample);
    if (format.m_eType == SampleNone) return VFW_E_UNSUPPORTED_AUDIO;
    format.m_nChannels = pwfx->nChannels;
    format.m_nSamplesPerSec = pwfx->nSamplesPerSec;
    // Relies on the type and channels set just above. Stereo 24-bit must have an alignment of 6,
    // so samples padded to 4 bytes, with an alignment of 8, are refused.
    if (pwfx->nBlockAlign != format.BlockAlign()) return VFW_E_INVALID_FILE_FORMAT;
    // Some writers leave the valid bits 0 in an extensible block; it means all of them.
    if (format.m_wValidBits == 0) format.m_wValidBits = pwfx->wBitsPerSample;
    if (format.m_wValidBits > pwfx->wBitsPerSample) return VFW_E_INVALID_FILE_FORMAT;
    // Only integer samples can fill their container partly; a float that claims fewer valid bits
    // is inconsistent.
    if (bFloat && format.m_wValidBits != pwfx->wBitsPerSample) return VFW_E_INVALID_FILE_FORMAT;
    *pFormat = format;
    return S_OK;
}

DWORD DefaultChannelMask(WORD nChannels)
{
    if (nChannels == 1) return SPEAKER_FRONT_CENTER;
    if (nChannels == 2) return SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    return 0;
}

bool IsDefaultLayout(WORD nChannels, DWORD dwChannelMask)
{
    // Three or more channels have no default layout even with a mask of 0, which is why
    // FileFormatFor makes them extensible.
    if (nChannels == 0 || nChannels > 2) return false;
    return dwChannelMask == 0 || dwChannelMask == DefaultChannelMask(nChannels);
}

// Writes the plain form first and then, for an extensible format, changes the tag and fills the
// rest in place. pwfx must point to a full WAVEFORMATEXTENSIBLE in either case, because the whole
// structure is cleared.
HRESULT BuildAudioFormat(const SAudioFormat& format, WAVEFORMATEXTENSIBLE* pwfx, ULONG* pcbFormat)
{
    if (!pwfx || !pcbFormat) return E_POINTER;
    if (format.m_eType == SampleNone || format.m_nChannels == 0 || format.m_nSamplesPerSec == 0)
    {
        return E_INVALIDARG;
    }
    *pwfx = WAVEFORMATEXTENSIBLE{};
    WAVEFORMATEX& wfx = pwfx->Format;
    const bool bFloat = IsFloatSample(format.m_eType);
    wfx.wFormatTag = bFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    wfx.nChannels = format.m_nChannels;
    wfx.nSamplesPerSec = format.m_nSamplesPerSec;
    wfx.wBitsPerSample = static_cast<WORD>(SampleBytes(format.m_eType) * 8);
    wfx.nBlockAlign = format.BlockAlign();
    // Uses the alignment set on the line before: 44100 Hz stereo at 16 bits has 4 bytes a frame
    // and gives 176400.
    wfx.nAvgBytesPerSec = wfx.nBlockAlign * wfx.nSamplesPerSec;
    wfx.cbSize = 0;
    *pcbFormat = sizeof(WAVEFORMATEX);
    if (!format.m_bExtensible) return S_OK;

    wfx.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    // Counts only the bytes after WAVEFORMATEX, 40 - 18 = 22, the same minimum that
    // ReadAudioFormat demands.
    wfx.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    pwfx->Samples.wValidBitsPerSample =
        format.m_wValidBits ? format.m_wValidBits : wfx.wBitsPerSample;
    pwfx->dwChannelMask = format.m_dwChannelMask;
    // The format tag now says only that the block is extensible, so the sub-format has to tell PCM
    // from float.
    pwfx->SubFormat = TagGuid(bFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM);
    *pcbFormat = sizeof(WAVEFORMATEXTENSIBLE);
    return S_OK;
}

SAudioFormat FileFormatFor(ESampleType eType, WORD nChannels, DWORD nSamplesPerSec,
                           DWORD dwChannelMask, WORD wValidBits)
{
    SAudioFormat format;
    format.m_eType = eType;
    format.m_nChannels = nChannels;
    format.m_nSamplesPerSec = nSamplesPerSec;
    const WORD wBits = static_cast<WORD>(SampleBytes(eType) * 8);
    // 0 or a width at or above the container's becomes the container's. This must come before the
    // test below, which compares against it: 20 bits in 24 force the extensible form, while 0 does
    // not.
    format.m_wValidBits = wValidBits && wValidBits < wBits ? wValidBits : wBits;
    format.m_bExtensible =
        !IsDefaultLayout(nChannels, dwChannelMask) || format.m_wValidBits != wBits;
    // A plain block has no place for a mask, so stereo with the front left and right mask ends up
    // plain with mask 0.
    format.m_dwChannelMask = format.m_bExtensible ? dwChannelMask : 0;
    return format;
}

SAudioFormat OutputFormatFor(const SAudioFormat& input, ESampleType eType)
{
    // Returns the input's format untouched, with its valid bits, and keeps it extensible even
    // where a plain block would do.
    if (eType == input.m_eType) return input;
    // The trailing 0 asks for the full container, since the input's valid width belongs to its old
    // encoding: 20 bits in 24 converted to 32-bit float is described with 32 valid bits.
    return FileFormatFor(eType, input.m_nChannels, input.m_nSamplesPerSec, input.m_dwChannelMask,
                         0);
}
