// PCM WAVEFORMATEX blocks and the audio media types that carry them.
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
