// RIFF/WAVE files as the host tool reads and writes them: the header checks behind its
// "bad WAV" messages, sample access for statistics, and writing generated audio.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <string>
#include <vector>

enum EWavResult
{
    WavOk,
    WavMissing,      // no such file
    WavUnreadable,   // exists but cannot be opened or read
    WavNotRiffWave,  // no RIFF header with the WAVE form type
    WavMalformed,    // RIFF/WAVE without a usable fmt or data chunk
    WavUnsupported,  // a format other than integer PCM or IEEE float
};

struct SWavInfo
{
    WAVEFORMATEXTENSIBLE m_Format = {};  // the fmt chunk's first bytes, the rest zero
    DWORD m_cbFormat = 0;                // size of the fmt chunk
    bool m_bFloat = false;               // IEEE float samples, otherwise integer PCM
    ULONGLONG m_llDataOffset = 0;
    DWORD m_cbData = 0;                // clamped to the bytes the file holds
    DWORD m_cbDataClaimed = 0;         // the data chunk's size field as written
    bool m_bDataBeforeFormat = false;  // the data chunk precedes the fmt chunk

    LONGLONG Frames() const;
    // For example "2 channels, 44100 Hz, 16-bit PCM".
    std::wstring Describe() const;
    // Whether the data chunk claims more bytes than the file holds; then *pText says so,
    // for example "its data chunk claims 8000 bytes but the file holds 4000; the 1000
    // whole frames there are " and pUse ("processed").
    bool IsTruncated(const wchar_t* pUse, std::wstring* pText) const;
};

// Reads the header of a WAV file. Supported: integer PCM of 8, 16, 24 or 32 bits and
// IEEE float of 32 or 64 bits, plainly or as WAVE_FORMAT_EXTENSIBLE. On anything but
// WavOk, *pWhy says what is wrong.
EWavResult ProbeWavFile(const wchar_t* pPath, SWavInfo* pInfo, std::wstring* pWhy);

// All samples of a probed file, interleaved, as floats in full scale (integer PCM divided
// by 2^(bits-1)). false with *pWhy on a read failure.
bool ReadWavSamples(const wchar_t* pPath, const SWavInfo& info, std::vector<float>* pSamples,
                    std::wstring* pWhy);

// Writes a complete WAV file: the format block (sizeof(WAVEFORMATEX) + cbSize bytes) as
// the fmt chunk, then the data. false with *pWhy on failure.
bool WriteWavFile(const wchar_t* pPath, const WAVEFORMATEX* pwfx, const void* pData, DWORD cbData,
                  std::wstring* pWhy);
