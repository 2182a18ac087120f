// The bytes of a RIFF WAVE file that come before its samples, written one way for the WAV
// writer filter, the host tool and the tests.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <vector>

// The header of a file whose data chunk follows it directly. A writer that learns the
// data's length only at the end (the WAV writer filter) writes it with cbData 0 and later
// patches the three sizes at the offsets below, as WavSizes gives them.
struct SWavHeader
{
    std::vector<BYTE> m_Bytes;
    DWORD m_cbRiffSizeOffset = 4;  // the RIFF chunk's size field
    DWORD m_cbFactOffset = 0;      // the fact chunk's frame count; 0 when there is none
    DWORD m_cbDataSizeOffset = 0;  // the data chunk's size field
};

// Builds "RIFF" size "WAVE", a "fmt " chunk, a "fact" chunk for every tag but plain PCM
// (WAVE_FORMAT_PCM), and the "data" chunk's header for cbData bytes. The fmt chunk holds
// 16 bytes for plain PCM without extra bytes, else sizeof(WAVEFORMATEX) + cbSize, never
// more than cbFormat, padded to an even length. false when cbFormat is below the 16
// bytes of a PCMWAVEFORMAT.
bool BuildWavHeader(const WAVEFORMATEX* pwfx, ULONG cbFormat, DWORD cbData, SWavHeader* pHeader);

// The RIFF chunk's size for this header followed by cbData bytes of data and, when cbData
// is odd, the pad byte.
DWORD WavRiffSize(const SWavHeader& header, DWORD cbData);

// The bytes a data chunk of cbData bytes is padded with: 1 when cbData is odd.
inline DWORD WavDataPad(DWORD cbData)
{
    return cbData & 1;
}
