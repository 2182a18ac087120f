// PCM WAVEFORMATEX blocks, the audio media types that carry them and the checks that
// read them back.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <uuids.h>

#include <algorithm>

#include "mediatype.h"

// Integer PCM with nBlockAlign and nAvgBytesPerSec worked out from the other fields.
inline WAVEFORMATEX PcmFormat(WORD nChannels = 2, DWORD nSamplesPerSec = 44100, WORD wBits = 16)
{
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = nChannels;
    wfx.nSamplesPerSec = nSamplesPerSec;
    wfx.wBitsPerSample = wBits;
    wfx.nBlockAlign = static_cast<WORD>(nChannels * wBits / 8);
    wfx.nAvgBytesPerSec = nSamplesPerSec * wfx.nBlockAlign;
    return wfx;
}

// Fixed-size PCM audio with wfx as its format block; cbFormat is the block's size (the
// bytes past a WAVEFORMATEX are left as allocated).
inline CMediaType AudioType(const WAVEFORMATEX& wfx, ULONG cbFormat = sizeof(WAVEFORMATEX))
{
    CMediaType mt(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetTemporalCompression(FALSE);
    mt.SetSampleSize(wfx.nBlockAlign);
    BYTE* pFormat = mt.AllocFormatBuffer(cbFormat);
    CopyMemory(pFormat, &wfx, std::min<ULONG>(cbFormat, sizeof(WAVEFORMATEX)));
    return mt;
}

inline CMediaType PcmType(WORD nChannels, DWORD nSamplesPerSec, WORD wBitsPerSample = 16)
{
    return AudioType(PcmFormat(nChannels, nSamplesPerSec, wBitsPerSample));
}

// The WAVEFORMATEX of a type, or null when it has none.
inline const WAVEFORMATEX* WaveFormat(const AM_MEDIA_TYPE* pmt)
{
    if (!pmt || pmt->formattype != FORMAT_WaveFormatEx || !pmt->pbFormat ||
        pmt->cbFormat < sizeof(PCMWAVEFORMAT))
        return nullptr;
    return reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat);
}

// 16-bit PCM audio with the given channel count (0: any), or not.
inline bool IsPcm16(const AM_MEDIA_TYPE* pmt, WORD nChannels)
{
    const WAVEFORMATEX* pwfx = WaveFormat(pmt);
    return pmt && pmt->majortype == MEDIATYPE_Audio && pmt->subtype == MEDIASUBTYPE_PCM && pwfx &&
           pwfx->wFormatTag == WAVE_FORMAT_PCM && pwfx->wBitsPerSample == 16 &&
           pwfx->nChannels != 0 && (nChannels == 0 || pwfx->nChannels == nChannels) &&
           pwfx->nBlockAlign == pwfx->nChannels * 2;
}
