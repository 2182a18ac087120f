// RIFF WAVE header building shared by every writer of WAV files.
#include "WavHeader.h"

#include <algorithm>
#include <cstring>

namespace
{
// Takes the four characters only; the string's terminator does not go into the file.
void PutTag(std::vector<BYTE>* pOut, const char* pTag)
{
    pOut->insert(pOut->end(), pTag, pTag + 4);
}

// Copies the value as it lies in memory, which on Windows is the little-endian order RIFF asks
// for.
void PutDword(std::vector<BYTE>* pOut, DWORD dw)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(&dw);
    pOut->insert(pOut->end(), p, p + sizeof(dw));
}
}  // namespace

bool BuildWavHeader(const WAVEFORMATEX* pwfx, ULONG cbFormat, DWORD cbData, SWavHeader* pHeader)
{
    if (!pwfx || !pHeader || cbFormat < sizeof(PCMWAVEFORMAT)) return false;
    // cbSize lies beyond the 16 bytes of a PCMWAVEFORMAT, so it is read only when the caller's
    // block reaches that far.
    const WORD cbExtra = cbFormat >= sizeof(WAVEFORMATEX) ? pwfx->cbSize : 0;
    DWORD cbFmt = 16;
    if (pwfx->wFormatTag != WAVE_FORMAT_PCM || cbExtra != 0)
    {
        // Bounded by cbFormat so that the copy below never reads past the caller's block, even if
        // cbSize claims more.
        cbFmt = std::min<DWORD>(static_cast<DWORD>(sizeof(WAVEFORMATEX)) + cbExtra, cbFormat);
    }

    std::vector<BYTE>& bytes = pHeader->m_Bytes;
    bytes.clear();
    PutTag(&bytes, "RIFF");
    // Placeholder: the RIFF size depends on the finished header's length and is filled in at the
    // end.
    PutDword(&bytes, 0);
    PutTag(&bytes, "WAVE");
    PutTag(&bytes, "fmt ");
    PutDword(&bytes, cbFmt);
    const BYTE* pFmt = reinterpret_cast<const BYTE*>(pwfx);
    bytes.insert(bytes.end(), pFmt, pFmt + cbFmt);
    if (cbFmt & 1) bytes.push_back(0);  // chunks are word-aligned
    // Every format but plain PCM carries its length in frames in a "fact" chunk.
    pHeader->m_cbFactOffset = 0;
    if (pwfx->wFormatTag != WAVE_FORMAT_PCM)
    {
        PutTag(&bytes, "fact");
        PutDword(&bytes, 4);
        pHeader->m_cbFactOffset = static_cast<DWORD>(bytes.size());
        // Whole frames only: 1003 bytes with a block of 4 give 250. A block size of 0 gives 0
        // rather than a division by zero.
        PutDword(&bytes, pwfx->nBlockAlign ? cbData / pwfx->nBlockAlign : 0);
    }
    PutTag(&bytes, "data");
    pHeader->m_cbDataSizeOffset = static_cast<DWORD>(bytes.size());
    PutDword(&bytes, cbData);
    pHeader->m_cbRiffSizeOffset = 4;
    // Must follow the last append, as WavRiffSize takes the header's length from m_Bytes.
    const DWORD cbRiff = WavRiffSize(*pHeader, cbData);
    std::memcpy(bytes.data() + pHeader->m_cbRiffSizeOffset, &cbRiff, sizeof(cbRiff));
    return true;
}

// The RIFF size leaves out its own tag and size field, hence the 8. A 44-byte plain PCM header
// with 1001 data bytes gives 44 - 8 + 1001 + 1 = 1038.
DWORD WavRiffSize(const SWavHeader& header, DWORD cbData)
{
    return static_cast<DWORD>(header.m_Bytes.size()) - 8 + cbData + WavDataPad(cbData);
}
