// RIFF/WAVE header checks, sample reading and writing for the host tool.
#include "RiffWave.h"

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "Console.h"
#include "FileChecks.h"
#include "WavHeader.h"

namespace
{
// Closes a file handle on scope exit.
class CFileHandle
{
public:
    // Takes ownership of the handle. Copying is deleted because two owners would close it twice.
    explicit CFileHandle(HANDLE h) : m_h(h) {}
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;
    ~CFileHandle()
    {
        if (IsOpen())
        {
            CloseHandle(m_h);
        }
    }
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not as null, so a null test would miss
    // it.
    bool IsOpen() const { return m_h != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_h; }

private:
    HANDLE m_h;
};

// ReadFile succeeds with fewer bytes at the end of the file, so the count is compared too and a
// short read becomes a failure.
bool ReadExactly(HANDLE hFile, void* pBuffer, DWORD cb)
{
    DWORD cbRead = 0;
    return ReadFile(hFile, pBuffer, cb, &cbRead, nullptr) && cbRead == cb;
}

// The offset is absolute, counted from the start of the file, so it does not matter where the
// previous read stopped.
bool SeekTo(HANDLE hFile, ULONGLONG llOffset)
{
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(llOffset);
    return SetFilePointerEx(hFile, li, nullptr, FILE_BEGIN) != 0;
}

// A partial write counts as a failure, like a short read in ReadExactly.
bool WriteExactly(HANDLE hFile, const void* pData, DWORD cb)
{
    DWORD cbWritten = 0;
    return WriteFile(hFile, pData, cb, &cbWritten, nullptr) && cbWritten == cb;
}

DWORD ReadLe32(const BYTE* p)
{
    // Built byte by byte, so p needs no alignment: 10 00 00 00 (hex) gives 16. The casts come
    // before the shifts to keep the top byte out of an int's sign bit.
    return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}

// In this family of subformats Data1 holds the plain format tag and the rest is fixed, so one
// comparison serves both PCM and float.
bool IsSubFormat(const GUID& subFormat, WORD wTag)
{
    static const BYTE kTail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    return subFormat.Data1 == wTag && subFormat.Data2 == 0 && subFormat.Data3 == 0x0010 &&
           std::memcmp(subFormat.Data4, kTail, sizeof(kTail)) == 0;
}

std::wstring Printf(const wchar_t* pFormat, unsigned long a, unsigned long b = 0)
{
    // The text must fit 160 characters with its terminator. A format with one placeholder leaves b
    // unused.
    wchar_t sz[160];
    std::swprintf(sz, sizeof(sz) / sizeof(sz[0]), pFormat, a, b);
    return sz;
}

// Checks the fmt chunk; sets m_bFloat. WavOk or WavUnsupported/WavMalformed with *pWhy.
EWavResult CheckFormat(SWavInfo* pInfo, std::wstring* pWhy)
{
    // The tag is resolved first because the permitted bit depths depend on it. Channels, rate and
    // alignment are checked once the depth is known to be a whole number of bytes.
    const WAVEFORMATEX& wfx = pInfo->m_Format.Format;
    WORD wTag = wfx.wFormatTag;
    if (wTag == WAVE_FORMAT_EXTENSIBLE)
    {
        // Both sizes must reach the subformat: the chunk has to hold the whole 40-byte structure,
        // and cbSize has to claim the 40 - 18 = 22 bytes after WAVEFORMATEX. Otherwise SubFormat
        // would not have come complete from the file.
        if (pInfo->m_cbFormat < sizeof(WAVEFORMATEXTENSIBLE) ||
            wfx.cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX))
        {
            *pWhy = L"its WAVE_FORMAT_EXTENSIBLE fmt chunk is too short";
            return WavMalformed;
        }
        const GUID& sub = pInfo->m_Format.SubFormat;
        if (IsSubFormat(sub, WAVE_FORMAT_PCM))
        {
            // From here on the file is checked like one with the plain tag. The header's own tag
            // stays as it is, and Describe uses it to add "(extensible)".
            wTag = WAVE_FORMAT_PCM;
        }
        else if (IsSubFormat(sub, WAVE_FORMAT_IEEE_FLOAT))
        {
            wTag = WAVE_FORMAT_IEEE_FLOAT;
        }
        else
        {
            *pWhy = L"its WAVE_FORMAT_EXTENSIBLE subformat is neither PCM nor IEEE float";
            return WavUnsupported;
        }
    }
    WORD wBits = wfx.wBitsPerSample;
    if (wTag == WAVE_FORMAT_PCM)
    {
        // These depths are the 1, 2, 3 and 4 byte integers that ReadWavSamples decodes. Another
        // depth needs a case there as well.
        if (wBits != 8 && wBits != 16 && wBits != 24 && wBits != 32)
        {
            *pWhy = Printf(L"%lu-bit integer PCM is not supported", wBits);
            return WavUnsupported;
        }
        pInfo->m_bFloat = false;
    }
    else if (wTag == WAVE_FORMAT_IEEE_FLOAT)
    {
        if (wBits != 32 && wBits != 64)
        {
            *pWhy = Printf(L"%lu-bit float is not supported", wBits);
            return WavUnsupported;
        }
        pInfo->m_bFloat = true;
    }
    else
    {
        *pWhy = Printf(L"format tag 0x%04lX is not supported (only PCM and IEEE float)", wTag);
        return WavUnsupported;
    }
    // Must precede the alignment check, which zero channels with zero alignment would pass (0 == 0
    // * bytes).
    if (wfx.nChannels == 0 || wfx.nSamplesPerSec == 0)
    {
        *pWhy = L"its fmt chunk gives no channels or no sample rate";
        return WavMalformed;
    }
    // Samples must be packed without gaps: 24-bit stereo needs 2 * 3 = 6. ReadWavSamples relies on
    // this when it steps through the data by sample size alone.
    if (wfx.nBlockAlign != wfx.nChannels * (wBits / 8))
    {
        *pWhy = Printf(L"its block alignment %lu does not match %lu channels", wfx.nBlockAlign,
                       wfx.nChannels);
        return WavMalformed;
    }
    return WavOk;
}
}  // namespace

LONGLONG SWavInfo::Frames() const
{
    WORD nBlockAlign = m_Format.Format.nBlockAlign;
    // A partial frame at the end is dropped: 10 bytes at an alignment of 4 are 2 frames. Zero
    // alignment gives 0 instead of a division by zero.
    return nBlockAlign == 0 ? 0 : static_cast<LONGLONG>(m_cbData / nBlockAlign);
}

std::wstring SWavInfo::Describe() const
{
    const WAVEFORMATEX& wfx = m_Format.Format;
    wchar_t sz[160];
    std::swprintf(sz, sizeof(sz) / sizeof(sz[0]), L"%u channel%ls, %lu Hz, %u-bit %ls%ls",
                  unsigned(wfx.nChannels), wfx.nChannels == 1 ? L"" : L"s",
                  static_cast<unsigned long>(wfx.nSamplesPerSec), unsigned(wfx.wBitsPerSample),
                  m_bFloat ? L"float" : L"PCM",
                  wfx.wFormatTag == WAVE_FORMAT_EXTENSIBLE ? L" (extensible)" : L"");
    return sz;
}

bool SWavInfo::IsTruncated(const wchar_t* pUse, std::wstring* pText) const
{
    // Leaves pText alone when the data chunk is complete.
    if (m_cbDataClaimed <= m_cbData) return false;
    wchar_t sz[160];
    std::swprintf(sz, sizeof(sz) / sizeof(sz[0]),
                  L"its data chunk claims %lu bytes but the file holds %lu; the %lld whole frames "
                  L"there are %ls",
                  static_cast<unsigned long>(m_cbDataClaimed), static_cast<unsigned long>(m_cbData),
                  Frames(), pUse);
    *pText = sz;
    return true;
}

EWavResult ProbeWavFile(const wchar_t* pPath, SWavInfo* pInfo, std::wstring* pWhy)
{
    *pInfo = SWavInfo();
    // Other programs may read the file meanwhile, but an open for writing fails while this handle
    // exists.
    CFileHandle file(CreateFileW(pPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen())
    {
        // Taken at once, before IsDirectory or another call can replace the thread's last error.
        DWORD dwError = GetLastError();
        if (dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND)
        {
            *pWhy = L"no such file";
            return WavMissing;
        }
        *pWhy = IsDirectory(pPath) ? std::wstring(L"it is a directory, not a file")
                                   : std::wstring(L"it cannot be opened: ") +
                                         DescribeError(HRESULT_FROM_WIN32(dwError), pPath);
        return WavUnreadable;
    }
    LARGE_INTEGER liSize = {};
    if (!GetFileSizeEx(file.Get(), &liSize))
    {
        *pWhy = L"its size cannot be read";
        return WavUnreadable;
    }
    const ULONGLONG llFileSize = static_cast<ULONGLONG>(liSize.QuadPart);
    BYTE header[12];
    // The length test comes first so that a tiny file is reported as not RIFF/WAVE. The RIFF size
    // in bytes 4 to 7 is not used; the real file size bounds the walk below.
    if (llFileSize < sizeof(header) || !ReadExactly(file.Get(), header, sizeof(header)) ||
        std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
    {
        *pWhy = L"it is not a RIFF/WAVE file";
        return WavNotRiffWave;
    }
    bool bHaveFormat = false;
    bool bHaveData = false;
    ULONGLONG llOffset = sizeof(header);
    // Takes the chunks in either order, skips unknown ones and stops once both are found. Fewer
    // than 8 remaining bytes cannot hold a chunk header and end the walk.
    while (llOffset + 8 <= llFileSize && !(bHaveFormat && bHaveData))
    {
        BYTE chunk[8];
        if (!SeekTo(file.Get(), llOffset) || !ReadExactly(file.Get(), chunk, sizeof(chunk)))
        {
            *pWhy = L"it cannot be read";
            return WavUnreadable;
        }
        const DWORD cbChunk = ReadLe32(chunk + 4);
        const ULONGLONG llBody = llOffset + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !bHaveFormat)
        {
            // The sum is 64-bit, so a chunk size near 4 GB cannot wrap past the test. 16 bytes is
            // the fmt chunk's basic form, without cbSize.
            if (cbChunk < 16 || llBody + cbChunk > llFileSize)
            {
                *pWhy = L"its fmt chunk is truncated";
                return WavMalformed;
            }
            // Copies no more than the structure holds. m_cbFormat still records the chunk's full
            // size, which CheckFormat needs.
            DWORD cbCopy = cbChunk < sizeof(pInfo->m_Format) ? cbChunk : sizeof(pInfo->m_Format);
            if (!ReadExactly(file.Get(), &pInfo->m_Format, cbCopy))
            {
                *pWhy = L"its fmt chunk cannot be read";
                return WavUnreadable;
            }
            // The 16-byte form ends just before cbSize, so it is set here to say that no extra
            // bytes follow.
            if (cbChunk == 16)
            {
                pInfo->m_Format.Format.cbSize = 0;
            }
            pInfo->m_cbFormat = cbChunk;
            bHaveFormat = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0 && !bHaveData)
        {
            // Cannot underflow, since the loop condition keeps llBody within the file.
            ULONGLONG llAvailable = llFileSize - llBody;
            pInfo->m_llDataOffset = llBody;
            // Keeps what is really there: a claim of 1000 bytes with 600 left stores 600, and
            // m_cbDataClaimed keeps the 1000 for IsTruncated. The cast loses nothing because
            // llAvailable is then below a DWORD value.
            pInfo->m_cbData = cbChunk <= llAvailable ? cbChunk : static_cast<DWORD>(llAvailable);
            pInfo->m_cbDataClaimed = cbChunk;
            pInfo->m_bDataBeforeFormat = !bHaveFormat;
            bHaveData = true;
        }
        // Chunks start at even offsets, so an odd body is followed by a pad byte: a 5-byte body at
        // 20 leads to 26. The claimed size is used, so a cut-off chunk moves the offset past the
        // end and stops the loop.
        llOffset = llBody + cbChunk + (cbChunk & 1);
    }
    if (!bHaveFormat)
    {
        *pWhy = L"it has no fmt chunk";
        return WavMalformed;
    }
    // Checked before the missing data chunk, so a file with both problems is reported for its
    // format.
    EWavResult eResult = CheckFormat(pInfo, pWhy);
    if (eResult != WavOk)
    {
        return eResult;
    }
    if (!bHaveData)
    {
        *pWhy = L"it has no data chunk";
        return WavMalformed;
    }
    return WavOk;
}

// Expects info from a successful ProbeWavFile on the same file: the decoding below has no branch
// for other depths. The whole data chunk is held in memory beside the floats.
bool ReadWavSamples(const wchar_t* pPath, const SWavInfo& info, std::vector<float>* pSamples,
                    std::wstring* pWhy)
{
    pSamples->clear();
    CFileHandle file(CreateFileW(pPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    std::vector<BYTE> bytes(info.m_cbData);
    // An empty data chunk is no error: nothing is read and the result is an empty vector.
    if (!file.IsOpen() || !SeekTo(file.Get(), info.m_llDataOffset) ||
        (!bytes.empty() &&
         !ReadExactly(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()))))
    {
        *pWhy = L"its samples cannot be read";
        return false;
    }
    const WORD wBytes = info.m_Format.Format.wBitsPerSample / 8;
    // Counts whole frames only, so i * wBytes stays inside the buffer even when the data ends in
    // mid-frame.
    const size_t cSamples = static_cast<size_t>(info.Frames()) * info.m_Format.Format.nChannels;
    pSamples->resize(cSamples);
    for (size_t i = 0; i < cSamples; ++i)
    {
        const BYTE* p = bytes.data() + i * wBytes;
        float fValue = 0.0f;
        if (info.m_bFloat && wBytes == 4)
        {
            // Copied with memcpy because p need not be aligned for a float. Float samples are not
            // clamped and may exceed 1.0.
            std::memcpy(&fValue, p, 4);
        }
        else if (info.m_bFloat)
        {
            double dValue = 0.0;
            std::memcpy(&dValue, p, 8);
            fValue = static_cast<float>(dValue);
        }
        else if (wBytes == 1)
        {
            // 8-bit WAV samples are unsigned with silence at 128: 0 gives -1.0, 128 gives 0.0 and
            // 255 gives 127 / 128.
            fValue = (static_cast<int>(p[0]) - 128) / 128.0f;
        }
        else
        {
            // Little-endian signed integer of 2, 3 or 4 bytes, placed in the top of 32 bits.
            uint32_t u = 0;
            for (WORD b = 0; b < wBytes; ++b)
            {
                // For 24 bits the shifts are 8, 16 and 24, so the bytes 00 00 40 become
                // 0x40000000. Filling from the top puts the sample's sign bit in bit 31, so no
                // separate sign extension is needed.
                u |= static_cast<uint32_t>(p[b]) << (8 * (4 - wBytes + b));
            }
            // One divisor fits all three widths, since each was scaled to 32 bits: 0x40000000 /
            // 2147483648 = 0.5. The division is done in double, and only the result is rounded to
            // float.
            fValue = static_cast<float>(static_cast<int32_t>(u) / 2147483648.0);
        }
        (*pSamples)[i] = fValue;
    }
    return true;
}

bool WriteWavFile(const wchar_t* pPath, const WAVEFORMATEX* pwfx, const void* pData, DWORD cbData,
                  std::wstring* pWhy)
{
    // Replaces an existing file, and no one else can open it while it is being written.
    CFileHandle file(CreateFileW(pPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen())
    {
        *pWhy = Printf(L"it cannot be created (system error %lu)", GetLastError());
        return false;
    }
    SWavHeader header;
    // The format's size includes the cbSize extra bytes, so pwfx must point to a block that really
    // has them, and cbSize must be set for plain PCM too.
    BuildWavHeader(pwfx, static_cast<ULONG>(sizeof(WAVEFORMATEX) + pwfx->cbSize), cbData, &header);
    // Header, samples and pad are written in file order, and the first failure skips the rest. For
    // an odd cbData the pad is the terminator of the empty literal, one zero byte.
    const bool bOk = WriteExactly(file.Get(), header.m_Bytes.data(),
                                  static_cast<DWORD>(header.m_Bytes.size())) &&
                     (cbData == 0 || WriteExactly(file.Get(), pData, cbData)) &&
                     (WavDataPad(cbData) == 0 || WriteExactly(file.Get(), "", 1));
    if (!bOk)
    {
        *pWhy = Printf(L"it cannot be written (system error %lu)", GetLastError());
        return false;
    }
    return true;
}
