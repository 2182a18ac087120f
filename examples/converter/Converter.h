// Public facts of the converter example, for hosts and tests: its class identifier, the
// catalogue positions it can offer, and its settings block.
#pragma once

#include <windows.h>
#include <mmreg.h>

// {153A0AC6-C598-4AEA-A5C1-4C1515EE1A35}
static const CLSID CLSID_ConverterExample = {
    0x153A0AC6, 0xC598, 0x4AEA, {0xA5, 0xC1, 0x4C, 0x15, 0x15, 0xEE, 0x1A, 0x35}};

// Input the converter takes: 16-bit PCM or 32-bit float, mono or stereo, at these rates.
static const DWORD kConverterMinRate = 8000;
static const DWORD kConverterMaxRate = 192000;

// The library's output catalogue: position p is stereo for p mod 8 below 4, mono
// otherwise; 16-bit PCM for p below 8, 32-bit float from 8 on; at the rate p mod 4 of
// 11025, 22050, 44100, 48000. The converter offers the positions whose bit is set in its
// offered-outputs mask (bit p for position p).
static const int kCatalogueSize = 16;
static const DWORD kAllCatalogueOutputs = 0xFFFF;

inline void CatalogueFormat(int nPosition, WAVEFORMATEX* pwfx)
{
    static const DWORD kRates[4] = {11025, 22050, 44100, 48000};
    const bool bFloat = nPosition >= 8;
    pwfx->wFormatTag = bFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    pwfx->nChannels = (nPosition % 8) < 4 ? 2 : 1;
    pwfx->nSamplesPerSec = kRates[nPosition % 4];
    pwfx->wBitsPerSample = bFloat ? 32 : 16;
    pwfx->nBlockAlign = static_cast<WORD>(pwfx->wBitsPerSample / 8 * pwfx->nChannels);
    pwfx->nAvgBytesPerSec = pwfx->nBlockAlign * pwfx->nSamplesPerSec;
    pwfx->cbSize = 0;
}
