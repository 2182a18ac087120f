// Finds the format and the samples of a RIFF/WAVE (or RF64) file by walking its chunks.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include "SampleType.h"

// Where a file's samples are and what they are.
struct SWavLayout
{
    SAudioFormat m_Format;
    ULONGLONG m_llFileSize = 0;
    ULONGLONG m_llDataOffset = 0;   // of the first sample
    ULONGLONG m_cbData = 0;         // whole frames that the file holds
    ULONGLONG m_cbDataClaimed = 0;  // the data chunk's size as written (ds64's for RF64)
    // The data chunk claims more bytes than the file holds, or a size that is not a whole
    // number of frames; m_cbData keeps what is there.
    bool m_bDataSizeClamped = false;
    bool m_bDataBeforeFormat = false;
    bool m_bRf64 = false;

    LONGLONG Frames() const;
};

// Reads the chunks of the open file (any position; the handle's position is left
// anywhere). Chunks are word-aligned (an odd size is followed by a pad byte); unknown
// chunks and chunks after the data are skipped; "fmt " may follow "data". RF64 files
// take their sizes from the "ds64" chunk.
//
// S_OK; E_POINTER; the read error; VFW_E_INVALID_FILE_FORMAT when the file is not RIFF
// or RF64 of form WAVE, has no "fmt " chunk of at least 16 bytes or no "data" chunk, a
// "fmt " chunk runs past the end of the file, or the format block is inconsistent;
// VFW_E_UNSUPPORTED_AUDIO for an encoding other than those of SampleType.h.
HRESULT ParseWavFile(HANDLE hFile, SWavLayout* pLayout);

// Reads cb bytes at llOffset; fewer only at the end of the file (*pcbRead says how many).
HRESULT ReadFileAt(HANDLE hFile, ULONGLONG llOffset, void* pBuffer, DWORD cb, DWORD* pcbRead);
