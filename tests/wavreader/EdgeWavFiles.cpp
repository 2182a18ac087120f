// Builders of edge-case WAVE files.
#include "EdgeWavFiles.h"

#include <cmath>
#include <cstring>

namespace
{

// Builds WAVE files in memory as byte vectors and moves them to and from disk for the tests. The
// fmt body functions give the bytes of a format chunk, RiffFile joins chunks under a RIFF header,
// and CTempWav holds the result in a temporary file until it is destroyed. Sample data is a hash
// of seed and index, so a test can build the expected bytes again without storing them. Numbers
// are written low byte first.
void PutLe(std::vector<BYTE>* pOut, ULONGLONG v, int cb)
{
    for (int i = 0; i < cb; ++i) pOut->push_back(static_cast<BYTE>(v >> (8 * i)));
}

// Each step can be undone (xor with a right shift, product with an odd number), so two different
// inputs never give the same 32-bit result.
unsigned Hash(unsigned x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

}  // namespace

std::vector<BYTE> FmtBody(WORD wTag, WORD nChannels, DWORD nRate, WORD wBits, bool bCbSize)
{
    std::vector<BYTE> body;
    // Bits round up to whole bytes: 12 bits give (12 + 7) / 8 = 2 bytes, so a stereo frame takes
    // 4.
    const WORD nAlign = static_cast<WORD>(nChannels * ((wBits + 7) / 8));
    PutLe(&body, wTag, 2);
    PutLe(&body, nChannels, 2);
    PutLe(&body, nRate, 4);
    // Only the low 32 bits of the product are stored: a rate of 0xFFFFFFFF with 4-byte frames
    // gives 0xFFFFFFFC, without an error.
    PutLe(&body, ULONGLONG(nRate) * nAlign, 4);
    PutLe(&body, nAlign, 2);
    PutLe(&body, wBits, 2);
    if (bCbSize) PutLe(&body, 0, 2);
    return body;
}

std::vector<BYTE> ExtensibleFmtBody(bool bFloat, WORD nChannels, DWORD nRate, WORD wBits,
                                    WORD wValidBits, DWORD dwMask)
{
    std::vector<BYTE> body = FmtBody(WAVE_FORMAT_EXTENSIBLE, nChannels, nRate, wBits);
    // cbSize counts what follows it: 2 bytes of valid bits, 4 of mask and 16 of GUID. With the 16
    // plain bytes and cbSize itself that makes 40.
    PutLe(&body, 22, 2);
    PutLe(&body, wValidBits, 2);
    PutLe(&body, dwMask, 4);
    // The subformat GUID carries the plain format tag in its first field; the rest is the same for
    // PCM and float.
    const GUID sub = {bFloat ? WORD(WAVE_FORMAT_IEEE_FLOAT) : WORD(WAVE_FORMAT_PCM),
                      0,
                      0x0010,
                      {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    const BYTE* p = reinterpret_cast<const BYTE*>(&sub);
    body.insert(body.end(), p, p + sizeof(sub));
    return body;
}

std::vector<BYTE> FmtBodyFor(const SAudioFormat& format)
{
    WAVEFORMATEXTENSIBLE wfx = {};
    ULONG cb = 0;
    // A format that cannot be built gives an empty body, which RiffFile still writes as a chunk of
    // size 0.
    if (FAILED(BuildAudioFormat(format, &wfx, &cb))) return {};
    const BYTE* p = reinterpret_cast<const BYTE*>(&wfx);
    return std::vector<BYTE>(p, p + cb);
}

std::vector<BYTE> RiffFile(const std::vector<SChunk>& chunks, const char* pRiffTag,
                           DWORD cbRiffClaimed)
{
    std::vector<BYTE> file(pRiffTag, pRiffTag + 4);
    // Placeholder for the RIFF size, filled in once all chunks are in place.
    PutLe(&file, 0, 4);
    file.insert(file.end(), {'W', 'A', 'V', 'E'});
    for (const SChunk& chunk : chunks)
    {
        file.insert(file.end(), chunk.m_Tag.begin(), chunk.m_Tag.begin() + 4);
        // A separate flag decides, so that a claimed size of 0 can be told from no claim.
        PutLe(&file, chunk.m_bClaim ? chunk.m_cbClaimed : chunk.m_Body.size(), 4);
        file.insert(file.end(), chunk.m_Body.begin(), chunk.m_Body.end());
        // The pad byte counts in the RIFF size but not in the chunk's own: a 3-byte body has size
        // field 3 and takes 4 bytes.
        if ((chunk.m_Body.size() & 1) && chunk.m_bPad) file.push_back(0);
    }
    const DWORD cbRiff = cbRiffClaimed ? cbRiffClaimed : static_cast<DWORD>(file.size() - 8);
    std::memcpy(file.data() + 4, &cbRiff, 4);
    return file;
}

std::vector<BYTE> PatternBytes(size_t cb, unsigned uSeed)
{
    std::vector<BYTE> bytes(cb);
    for (size_t i = 0; i < cb; ++i)
        bytes[i] = static_cast<BYTE>(Hash(uSeed * 0x9E3779B9u + unsigned(i)));
    return bytes;
}

std::vector<BYTE> SignalBytes(ESampleType eType, size_t cSamples, unsigned uSeed)
{
    // Any bit pattern is a valid integer sample, but random bytes read as floats could be NaN or
    // infinite.
    if (!IsFloatSample(eType)) return PatternBytes(cSamples * SampleBytes(eType), uSeed);
    std::vector<BYTE> bytes(cSamples * SampleBytes(eType));
    for (size_t i = 0; i < cSamples; ++i)
    {
        // The hash is scaled from 32 bits to full scale: 0 gives -1.0 and 0x80000000 gives 0.0.
        const double d = (Hash(uSeed * 0x9E3779B9u + unsigned(i)) / 4294967296.0) * 2.0 - 1.0;
        if (eType == SampleFloat32)
        {
            const float f = static_cast<float>(d);
            std::memcpy(&bytes[i * 4], &f, 4);
        }
        else
        {
            std::memcpy(&bytes[i * 8], &d, 8);
        }
    }
    return bytes;
}

std::wstring CTempWav::NewPath()
{
    static LONG s_cFiles = 0;
    wchar_t szDir[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, szDir);
    wchar_t szName[MAX_PATH + 64] = {};
    // The process id keeps test programs running side by side apart, the interlocked counter the
    // calls within one.
    swprintf(szName, sizeof(szName) / sizeof(szName[0]), L"%lsdsp_wavreader_%lu_%ld.wav", szDir,
             GetCurrentProcessId(), InterlockedIncrement(&s_cFiles));
    return szName;
}

CTempWav::CTempWav(const std::vector<BYTE>& bytes) : m_Path(NewPath())
{
    HANDLE h = CreateFileW(m_Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD cbDone = 0;
    if (!bytes.empty())
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &cbDone, nullptr);
    // The handle shares nothing, so it has to be closed before a reader can open the path.
    CloseHandle(h);
}

CTempWav::~CTempWav()
{
    DeleteFileW(m_Path.c_str());
}

SAudioFormat MakeFormat(ESampleType eType, WORD nChannels, DWORD nRate)
{
    SAudioFormat format;
    format.m_eType = eType;
    format.m_nChannels = nChannels;
    format.m_nSamplesPerSec = nRate;
    format.m_wValidBits = static_cast<WORD>(SampleBytes(eType) * 8);
    return format;
}

std::vector<BYTE> SimpleWav(const SAudioFormat& format, const std::vector<BYTE>& data)
{
    return RiffFile({{"fmt ", FmtBodyFor(format)}, {"data", data}});
}

std::vector<BYTE> ReadWholeFile(const wchar_t* pPath)
{
    std::vector<BYTE> bytes;
    HANDLE h =
        CreateFileW(pPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return bytes;
    LARGE_INTEGER size = {};
    if (GetFileSizeEx(h, &size))
    {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD cbDone = 0;
        if (!bytes.empty() &&
            (!ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &cbDone, nullptr) ||
             cbDone != bytes.size()))
        {
            // A short read counts as a failure, so the caller never gets a partly filled buffer.
            bytes.clear();
        }
    }
    CloseHandle(h);
    return bytes;
}
