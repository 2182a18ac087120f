// Describing and making audio media types for dsphost info.
#include "MediaTypeText.h"

#include <dshow.h>

#include <strsafe.h>

#include "FilterMapperView.h"

// Turns audio media types into text, and builds and frees the structures that carry them.
// MakeWaveFormat fills a format block and AudioMediaType wraps a pointer to it, so the block stays
// the caller's. DescribeMediaType reads fields only after checking both GUIDs, the pointer and the
// block size. DeleteEnumeratedType is for types an enumerator allocated; a type from
// AudioMediaType must not reach it, since it would free memory the caller owns.
std::wstring DescribeMediaType(const AM_MEDIA_TYPE& mt)
{
    if (!IsEqualGUID(mt.majortype, MEDIATYPE_Audio) ||
        !IsEqualGUID(mt.formattype, FORMAT_WaveFormatEx) || mt.pbFormat == nullptr ||
        mt.cbFormat < sizeof(PCMWAVEFORMAT))
    {
        return MediaTypeGuidsText(mt.majortype, mt.subtype);
    }
    const WAVEFORMATEX* pwfx = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    const wchar_t* pKind = L"tag";
    WORD wTag = pwfx->wFormatTag;
    // The size test guards the read of SubFormat, which lies beyond a plain WAVEFORMATEX. Standard
    // audio subformats carry the format tag in Data1, so Data1 = 3 is described as float.
    if (wTag == WAVE_FORMAT_EXTENSIBLE && mt.cbFormat >= sizeof(WAVEFORMATEXTENSIBLE))
    {
        wTag =
            static_cast<WORD>(reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(pwfx)->SubFormat.Data1);
    }
    if (wTag == WAVE_FORMAT_PCM)
        pKind = L"PCM";
    else if (wTag == WAVE_FORMAT_IEEE_FLOAT)
        pKind = L"float";
    wchar_t szText[128];
    StringCchPrintfW(szText, 128, L"%u ch, %lu Hz, %u-bit %ls%ls, block %u", pwfx->nChannels,
                     static_cast<unsigned long>(pwfx->nSamplesPerSec), pwfx->wBitsPerSample, pKind,
                     pwfx->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? L" (extensible)" : L"",
                     pwfx->nBlockAlign);
    return szText;
}

void MakeWaveFormat(bool bFloat, WORD wBits, WORD nChannels, DWORD nSamplesPerSec,
                    WAVEFORMATEX* pwfx)
{
    *pwfx = {};
    pwfx->wFormatTag = bFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    pwfx->nChannels = nChannels;
    pwfx->nSamplesPerSec = nSamplesPerSec;
    pwfx->wBitsPerSample = wBits;
    // Bits become whole bytes first: 24-bit stereo gives 2 * (24 / 8) = 6 bytes a frame, and
    // 288000 bytes a second at 48000 Hz.
    pwfx->nBlockAlign = static_cast<WORD>(nChannels * (wBits / 8));
    pwfx->nAvgBytesPerSec = nSamplesPerSec * pwfx->nBlockAlign;
    pwfx->cbSize = 0;
}

AM_MEDIA_TYPE AudioMediaType(WAVEFORMATEX* pwfx)
{
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype =
        pwfx->wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? MEDIASUBTYPE_IEEE_FLOAT : MEDIASUBTYPE_PCM;
    mt.bFixedSizeSamples = TRUE;
    mt.lSampleSize = pwfx->nBlockAlign;
    mt.formattype = FORMAT_WaveFormatEx;
    mt.cbFormat = sizeof(WAVEFORMATEX);
    mt.pbFormat = reinterpret_cast<BYTE*>(pwfx);
    return mt;
}

void DeleteEnumeratedType(AM_MEDIA_TYPE* pmt)
{
    if (pmt == nullptr) return;
    // The format block goes before the structure, which holds the only pointer to it here.
    if (pmt->cbFormat != 0) CoTaskMemFree(pmt->pbFormat);
    if (pmt->pUnk != nullptr) pmt->pUnk->Release();
    CoTaskMemFree(pmt);
}
