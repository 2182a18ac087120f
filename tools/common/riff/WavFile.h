// RIFF WAVE files for checking: writes a canonical file with the header every writer of ours
// shares, and reads one back with a parser of its own, independent of the filters it checks.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <vector>

class CWavFile
{
public:
    CWavFile();

    // Writes the shared header (BuildWavHeader: a "fact" chunk for every tag but plain
    // PCM), the data and a pad byte after odd data.
    static HRESULT Write(const WCHAR* pPath, const WAVEFORMATEX& wfx, const void* pData,
                         DWORD cbData);

    // Parses the file: unknown chunks are skipped. The error of CreateFileW when it cannot
    // be opened; VFW_E_INVALID_FILE_FORMAT when it is not RIFF WAVE, has no "fmt " chunk
    // of at least 16 bytes or no "data" chunk, or a chunk runs past the end of the file.
    HRESULT Read(const WCHAR* pPath);

    // The format (extra bytes beyond cbSize are not kept), the data chunk's bytes, and the
    // sizes as the header declares them and as found.
    const WAVEFORMATEX& Format() const { return m_wfx; }
    const std::vector<BYTE>& Data() const { return m_Data; }
    DWORD RiffSize() const { return m_cbRiff; }
    DWORD FmtChunkSize() const { return m_cbFmt; }
    DWORD FileSize() const { return m_cbFile; }
    // The frame count of a "fact" chunk, when the file has one.
    bool HasFact() const { return m_bFact; }
    DWORD FactFrames() const { return m_cFactFrames; }

private:
    WAVEFORMATEX m_wfx;
    std::vector<BYTE> m_Data;
    DWORD m_cbRiff;
    DWORD m_cbFmt;
    DWORD m_cbFile;
    bool m_bFact;
    DWORD m_cFactFrames;
};
