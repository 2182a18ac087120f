// RIFF WAVE writer and reader for tests.
#include "WavFile.h"

#include <vfwmsgs.h>

#include <algorithm>
#include <cstring>

#include "WavHeader.h"

namespace
{

// Assembles the value byte by byte, lowest first, so p needs no alignment and chunks may start at
// any offset. The bytes 24 08 00 00 give 0x0824, which is 2084.
DWORD GetDword(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
           (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

// Compares exactly four bytes, so case counts and short tags need their trailing space, as in "fmt
// ". The caller makes sure that four bytes are readable at p.
bool IsTag(const BYTE* p, const char* pTag)
{
    return std::memcmp(p, pTag, 4) == 0;
}

// Call it directly after the call that failed: a later API call, CloseHandle included, may replace
// the thread's error code.
HRESULT LastError()
{
    return HRESULT_FROM_WIN32(GetLastError());
}

}  // namespace

CWavFile::CWavFile()
    : m_wfx(), m_cbRiff(0), m_cbFmt(0), m_cbFile(0), m_bFact(false), m_cFactFrames(0)
{
}

HRESULT CWavFile::Write(const WCHAR* pPath, const WAVEFORMATEX& wfx, const void* pData,
                        DWORD cbData)
{
    if (!pPath || (!pData && cbData)) return E_POINTER;
    SWavHeader wavHeader;
    // The block is passed as sizeof(WAVEFORMATEX) + cbSize bytes, so the caller's wfx must really
    // be followed in memory by cbSize extra bytes. Building the header before the file is opened
    // means a rejected format leaves an existing file untouched.
    if (!BuildWavHeader(&wfx, static_cast<ULONG>(sizeof(WAVEFORMATEX) + wfx.cbSize), cbData,
                        &wavHeader))
        return E_INVALIDARG;
    const std::vector<BYTE>& header = wavHeader.m_Bytes;
    const DWORD cbPad = WavDataPad(cbData);

    HANDLE hFile = CreateFileW(pPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return LastError();
    DWORD cbDone = 0;
    const BYTE zero = 0;
    HRESULT hr = S_OK;
    // The chain stops at the first write that fails, so LastError below reports that one. Empty
    // data and even data skip their writes.
    if (!WriteFile(hFile, header.data(), static_cast<DWORD>(header.size()), &cbDone, nullptr) ||
        (cbData && !WriteFile(hFile, pData, cbData, &cbDone, nullptr)) ||
        (cbPad && !WriteFile(hFile, &zero, 1, &cbDone, nullptr)))
    {
        hr = LastError();
    }
    CloseHandle(hFile);
    return hr;
}

HRESULT CWavFile::Read(const WCHAR* pPath)
{
    if (!pPath) return E_POINTER;
    // A writer may still hold the file open, so writing is shared too.
    HANDLE hFile = CreateFileW(pPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return LastError();
    LARGE_INTEGER size = {};
    std::vector<BYTE> bytes;
    HRESULT hr = S_OK;
    if (!GetFileSizeEx(hFile, &size))
    {
        hr = LastError();
    }
    else if (size.QuadPart > 0x7FFFFFFF)
    {
        // The limit keeps the size within a DWORD for ReadFile and m_cbFile.
        hr = VFW_E_INVALID_FILE_FORMAT;
    }
    else
    {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD cbRead = 0;
        if (!bytes.empty() &&
            (!ReadFile(hFile, bytes.data(), static_cast<DWORD>(bytes.size()), &cbRead, nullptr) ||
             cbRead != bytes.size()))
        {
            // ReadFile can succeed with fewer bytes than asked for. The last error may then be 0,
            // which converts to S_OK, so E_FAIL stands in for it.
            const HRESULT hrError = LastError();
            hr = FAILED(hrError) ? hrError : E_FAIL;
        }
    }
    CloseHandle(hFile);
    if (FAILED(hr)) return hr;

    m_cbFile = static_cast<DWORD>(bytes.size());
    if (bytes.size() < 12 || !IsTag(&bytes[0], "RIFF") || !IsTag(&bytes[8], "WAVE"))
    {
        return VFW_E_INVALID_FILE_FORMAT;
    }
    // Kept as declared and not compared with the file's real size; a caller can do that through
    // RiffSize and FileSize.
    m_cbRiff = GetDword(&bytes[4]);
    bool bFmt = false;
    bool bData = false;
    size_t pos = 12;
    // Fewer than 8 bytes left cannot hold a chunk header, so such a tail is ignored.
    while (pos + 8 <= bytes.size())
    {
        const BYTE* pChunk = &bytes[pos];
        const DWORD cbChunk = GetDword(pChunk + 4);
        // The loop condition guarantees pos + 8 <= size, so this subtraction cannot wrap, whereas
        // adding cbChunk to pos could on a 32-bit build.
        if (cbChunk > bytes.size() - pos - 8) return VFW_E_INVALID_FILE_FORMAT;
        const BYTE* pBody = pChunk + 8;
        if (IsTag(pChunk, "fmt "))
        {
            if (cbChunk < 16) return VFW_E_INVALID_FILE_FORMAT;
            m_wfx = WAVEFORMATEX{};
            std::memcpy(&m_wfx, pBody, std::min<DWORD>(cbChunk, sizeof(WAVEFORMATEX)));
            // A chunk of 16 bytes ends before cbSize, and one of 17 would fill only half of it, so
            // it is set to 0.
            if (cbChunk < sizeof(WAVEFORMATEX)) m_wfx.cbSize = 0;
            m_cbFmt = cbChunk;
            bFmt = true;
        }
        else if (IsTag(pChunk, "data"))
        {
            m_Data.assign(pBody, pBody + cbChunk);
            bData = true;
        }
        else if (IsTag(pChunk, "fact") && cbChunk >= 4)
        {
            m_cFactFrames = GetDword(pBody);
            m_bFact = true;
        }
        // Chunks start at even offsets: a 5-byte body advances pos by 8 + 5 + 1 = 14. If the pad
        // byte of the last chunk is absent, pos passes the end and the loop stops.
        pos += 8 + static_cast<size_t>(cbChunk) + (cbChunk & 1);
    }
    return bFmt && bData ? S_OK : VFW_E_INVALID_FILE_FORMAT;
}
