// Input files for the tool tests: WAV files of a known signal in a chosen format,
// written independently of the code under test.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <string>
#include <vector>

struct SSignalFormat
{
    bool m_bFloat = false;       // 32-bit IEEE float, otherwise 16-bit PCM
    bool m_bExtensible = false;  // WAVE_FORMAT_EXTENSIBLE with the matching subformat
    WORD m_nChannels = 2;
    DWORD m_nSamplesPerSec = 44100;
    WORD m_wBitsPerSample = 0;  // 0: 16 or 32 as above; other values only for PCM
};

// The format block for the format (an extensible one when asked).
WAVEFORMATEXTENSIBLE MakeFormat(const SSignalFormat& format);

// cFrames frames of a sine of the given peak (full scale) per channel, each channel at
// its own frequency, interleaved in the format's sample type.
std::vector<BYTE> MakeSignal(const SSignalFormat& format, LONG cFrames, double dPeak);

// Writes the signal as a WAV file; S_OK or the writer's failure.
HRESULT WriteSignalFile(const std::wstring& path, const SSignalFormat& format, LONG cFrames,
                        double dPeak);
