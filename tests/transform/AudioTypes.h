// PCM media types for the transform tests, and the one-field variations of them that
// the media-type tables are made of.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <mmreg.h>

#include "PcmTypes.h"
#include "mediatype.h"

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
