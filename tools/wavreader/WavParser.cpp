// RIFF/WAVE chunk walk.
#include "WavParser.h"

#include <vfwmsgs.h>

#include <algorithm>
#include <cstring>

namespace
{

// A file of more chunks than this before its fmt and data is not taken for audio.
const int kMaxChunks = 100000;

// Assembles the value byte by byte, so p needs no alignment: 10 00 00 00 in hex gives 16.
DWORD Le32(const BYTE* p)
{
    return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}

ULONGLONG Le64(const BYTE* p)
{
    return ULONGLONG(Le32(p)) | (ULONGLONG(Le32(p + 4)) << 32);
}

bool IsTag(const BYTE* p, const char* pTag)
{
    // Compares exactly four bytes, so case and the trailing space of "fmt " count.
    return std::memcmp(p, pTag, 4) == 0;
}

HRESULT LastError()
{
    const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
    // If no error code was set, the conversion gives S_OK; E_FAIL keeps a failed call from looking
    // like success.
    return FAILED(hr) ? hr : E_FAIL;
}

}  // namespace

LONGLONG SWavLayout::Frames() const
{
    const WORD nBlockAlign = m_Format.BlockAlign();
    // An empty layout has no block size and counts as no frames. With 4-byte frames, 1000 data
    // bytes give 250.
    return nBlockAlign ? static_cast<LONGLONG>(m_cbData / nBlockAlign) : 0;
}

HRESULT ReadFileAt(HANDLE hFile, ULONGLONG llOffset, void* pBuffer, DWORD cb, DWORD* pcbRead)
{
    *pcbRead = 0;
    LARGE_INTEGER pos = {};
    pos.QuadPart = static_cast<LONGLONG>(llOffset);
    if (!SetFilePointerEx(hFile, pos, nullptr, FILE_BEGIN)) return LastError();
    BYTE* p = static_cast<BYTE*>(pBuffer);
    // A read may return less than asked, so it repeats until the request is met. A read of zero
    // bytes is the end of the file, reported as S_OK with a short count that callers must check.
    while (cb > 0)
    {
        DWORD cbDone = 0;
        if (!ReadFile(hFile, p, cb, &cbDone, nullptr)) return LastError();
        if (cbDone == 0) break;
        p += cbDone;
        cb -= cbDone;
        *pcbRead += cbDone;
    }
    return S_OK;
}

HRESULT ParseWavFile(HANDLE hFile, SWavLayout* pLayout)
{
    if (!pLayout) return E_POINTER;
    *pLayout = SWavLayout{};
    if (hFile == INVALID_HANDLE_VALUE || !hFile) return E_HANDLE;

    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(hFile, &size)) return LastError();
    // Filled locally and copied out only on success, so a failure leaves the caller's layout in
    // its reset state.
    SWavLayout layout;
    layout.m_llFileSize = static_cast<ULONGLONG>(size.QuadPart);

    BYTE riff[12];
    DWORD cbRead = 0;
    HRESULT hr = ReadFileAt(hFile, 0, riff, sizeof(riff), &cbRead);
    if (FAILED(hr)) return hr;
    if (cbRead < sizeof(riff) || !IsTag(riff + 8, "WAVE")) return VFW_E_INVALID_FILE_FORMAT;
    if (IsTag(riff, "RF64"))
    {
        layout.m_bRf64 = true;
    }
    else if (!IsTag(riff, "RIFF"))
    {
        return VFW_E_INVALID_FILE_FORMAT;
    }

    // The RIFF size may lie too; the file's own size bounds the walk.
    ULONGLONG llDs64Data = 0;
    bool bDs64 = false;
    bool bFormat = false;
    bool bData = false;
    WAVEFORMATEXTENSIBLE wfx = {};
    ULONGLONG llOffset = sizeof(riff);
    for (int iChunk = 0; iChunk < kMaxChunks && !(bFormat && bData); ++iChunk)
    {
        if (llOffset + 8 > layout.m_llFileSize) break;
        BYTE header[8];
        hr = ReadFileAt(hFile, llOffset, header, sizeof(header), &cbRead);
        if (FAILED(hr)) return hr;
        if (cbRead < sizeof(header)) break;
        ULONGLONG cbChunk = Le32(header + 4);
        const ULONGLONG llBody = llOffset + 8;

        // A "ds64" chunk that is too short, or sits in a plain RIFF file, falls through and is
        // skipped like an unknown one.
        if (IsTag(header, "ds64") && layout.m_bRf64 && cbChunk >= 24)
        {
            BYTE ds64[24];
            hr = ReadFileAt(hFile, llBody, ds64, sizeof(ds64), &cbRead);
            if (FAILED(hr)) return hr;
            if (cbRead < sizeof(ds64)) return VFW_E_INVALID_FILE_FORMAT;
            llDs64Data = Le64(ds64 + 8);
            bDs64 = true;
        }
        else if (IsTag(header, "fmt ") && !bFormat)
        {
            if (cbChunk < sizeof(PCMWAVEFORMAT)) return VFW_E_INVALID_FILE_FORMAT;
            if (llBody + cbChunk > layout.m_llFileSize) return VFW_E_INVALID_FILE_FORMAT;
            // Longer blocks are read only up to the size of wfx; the walk still steps over the
            // whole chunk.
            const DWORD cbKeep = static_cast<DWORD>(std::min<ULONGLONG>(cbChunk, sizeof(wfx)));
            hr = ReadFileAt(hFile, llBody, &wfx, cbKeep, &cbRead);
            if (FAILED(hr)) return hr;
            if (cbRead < cbKeep) return VFW_E_INVALID_FILE_FORMAT;
            // A plain 16-byte block has no cbSize; it reads as 0.
            if (cbKeep < sizeof(WAVEFORMATEX)) wfx.Format.cbSize = 0;
            hr = ReadAudioFormat(&wfx.Format, cbKeep, &layout.m_Format);
            if (FAILED(hr)) return hr;
            bFormat = true;
        }
        else if (IsTag(header, "data") && !bData)
        {
            // The 64-bit size replaces only the all-ones marker, and only if "ds64" came before
            // "data"; an ordinary 32-bit size is used as written.
            if (layout.m_bRf64 && cbChunk == 0xFFFFFFFFu && bDs64) cbChunk = llDs64Data;
            layout.m_llDataOffset = llBody;
            layout.m_cbDataClaimed = cbChunk;
            layout.m_bDataBeforeFormat = !bFormat;
            bData = true;
        }
        // A 5-byte body moves the walk by 8 + 5 + 1 = 14 bytes. A size that leads past the end of
        // the file stops the loop at its next bounds check.
        llOffset = llBody + cbChunk + (cbChunk & 1);
    }
    if (!bFormat || !bData) return VFW_E_INVALID_FILE_FORMAT;

    // Cannot wrap below zero: the walk accepted the data chunk's header only because it lay wholly
    // inside the file.
    const ULONGLONG cbPresent = layout.m_llFileSize - layout.m_llDataOffset;
    ULONGLONG cbData = std::min(layout.m_cbDataClaimed, cbPresent);
    // With 4-byte frames, a claim of 1003 bytes and 2000 present, 1003 is cut to 1000, which also
    // sets the clamped flag below.
    cbData -= cbData % layout.m_Format.BlockAlign();
    layout.m_cbData = cbData;
    layout.m_bDataSizeClamped = cbData != layout.m_cbDataClaimed;
    *pLayout = layout;
    return S_OK;
}
