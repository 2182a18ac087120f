// The sample encodings of uncompressed WAVE audio, read from and built into WAVEFORMATEX
// and WAVEFORMATEXTENSIBLE blocks.
#pragma once

#include <windows.h>
#include <mmreg.h>

enum ESampleType
{
    SampleNone,   // not an encoding we read or write
    SamplePcm8,   // unsigned 8-bit integers, 128 is silence
    SamplePcm16,  // signed little-endian integers of 16, 24 and 32 bits
    SamplePcm24,
    SamplePcm32,
    SampleFloat32,  // IEEE float, full scale at +-1.0
    SampleFloat64,
};

// Bytes of one sample of one channel; 0 for SampleNone.
WORD SampleBytes(ESampleType eType);
bool IsFloatSample(ESampleType eType);
// For messages: "8-bit PCM", "24-bit PCM", "32-bit float", ...
const wchar_t* SampleTypeName(ESampleType eType);

// The encoding a command line names: "8", "16", "24", "32" (integer PCM), "float"
// (32-bit) or "float64"; SampleNone for anything else, or a null name.
ESampleType SampleTypeFromName(const wchar_t* pName);

// What a format block describes, checked for consistency.
struct SAudioFormat
{
    ESampleType m_eType = SampleNone;
    WORD m_nChannels = 0;
    DWORD m_nSamplesPerSec = 0;
    WORD m_wValidBits = 0;      // bits that carry the signal, at most the container's
    DWORD m_dwChannelMask = 0;  // the extensible format's mask; 0 for a plain format
    bool m_bExtensible = false;

    WORD BlockAlign() const { return static_cast<WORD>(SampleBytes(m_eType) * m_nChannels); }
};

// Reads a WAVEFORMATEX of cbFormat bytes: WAVE_FORMAT_PCM of 8, 16, 24 or 32 bits,
// WAVE_FORMAT_IEEE_FLOAT of 32 or 64 bits, or WAVE_FORMAT_EXTENSIBLE with either
// sub-format, its valid bits (1 to the container's) and mask. S_OK; E_POINTER;
// VFW_E_INVALID_FILE_FORMAT for a block too short or inconsistent (no channels or rate,
// a block alignment that is not bytes per sample times channels, valid bits out of
// range); VFW_E_UNSUPPORTED_AUDIO for another tag, sub-format or sample width.
HRESULT ReadAudioFormat(const WAVEFORMATEX* pwfx, ULONG cbFormat, SAudioFormat* pFormat);

// The channel mask a plain format implies: front center for mono, front left and right
// for stereo, 0 (no assignment) for more channels.
DWORD DefaultChannelMask(WORD nChannels);
// True when a format of this many channels and mask needs no extensible block: one or
// two channels in their default order (mask 0 or the default mask).
bool IsDefaultLayout(WORD nChannels, DWORD dwChannelMask);

// Writes the format block: plain (WAVEFORMATEX, cbSize 0, 18 bytes) unless m_bExtensible,
// then WAVEFORMATEXTENSIBLE (40 bytes) with the valid bits (the container's when 0) and
// mask. *pcbFormat gets the length. E_INVALIDARG for SampleNone, no channels or no rate.
HRESULT BuildAudioFormat(const SAudioFormat& format, WAVEFORMATEXTENSIBLE* pwfx, ULONG* pcbFormat);

// The form a writer should give a file of this encoding, channels, rate and mask: plain
// where the layout is the default one and the valid bits fill the container, otherwise
// extensible with the mask and valid bits.
SAudioFormat FileFormatFor(ESampleType eType, WORD nChannels, DWORD nSamplesPerSec,
                           DWORD dwChannelMask, WORD wValidBits);

// The file format for writing what came from input in eType: the input's own format
// when eType is its encoding, else eType with the input's channels, rate and mask
// (FileFormatFor).
SAudioFormat OutputFormatFor(const SAudioFormat& input, ESampleType eType);
