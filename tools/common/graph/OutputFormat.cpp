// Parsing --format, the media type it asks for, and format descriptions.
#include "OutputFormat.h"

#include <uuids.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "Console.h"

namespace
{
// Turns RATE:CHANNELS:ENCODING text into a WAVEFORMATEX, wraps such a block in an AM_MEDIA_TYPE,
// and describes format blocks in words. The result of ParseOutputFormat suits MakeOutputType,
// whose format block stays allocated until FreeOutputType. DescribeFormat stands apart from these
// and takes a block with its length, which it checks before reading. This helper lets it look
// inside an extensible block: SubFormat is read only when the block has the full 40 bytes and
// cbSize announces at least 40 - 18 = 22 of them as extension.
bool IsExtensibleOf(const WAVEFORMATEX* pwfx, ULONG cbFormat, const GUID& subFormat)
{
    if (cbFormat < sizeof(WAVEFORMATEXTENSIBLE) ||
        pwfx->cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX))
    {
        return false;
    }
    return reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(pwfx)->SubFormat == subFormat;
}
}  // namespace

EExitCode ParseOutputFormat(const wchar_t* pText, WAVEFORMATEX* pwfx)
{
    const wchar_t* kUsage =
        L"--format: '%ls' is not RATE:CHANNELS:ENCODING, for example "
        L"48000:2:float or 44100:1:16 (encodings 16, pcm, float)";
    if (pText == nullptr)
    {
        return Fail(kExitBadArguments, kUsage, L"");
    }
    // Two whole numbers, each followed by a colon, then the encoding.
    wchar_t* pEnd = nullptr;
    const unsigned long nRate = std::wcstoul(pText, &pEnd, 10);
    if (pEnd == pText || *pEnd != L':')
    {
        return Fail(kExitBadArguments, kUsage, pText);
    }
    const wchar_t* pChannels = pEnd + 1;
    const unsigned long nChannels = std::wcstoul(pChannels, &pEnd, 10);
    // pEnd == pChannels means that no digits were read, as in 48000::float; the last test rejects
    // an empty encoding, as in 48000:2: with nothing behind it.
    if (pEnd == pChannels || *pEnd != L':' || pEnd[1] == L'\0')
    {
        return Fail(kExitBadArguments, kUsage, pText);
    }
    const wchar_t* pEncodingText = pEnd + 1;
    bool bFloat = false;
    if (std::wcscmp(pEncodingText, L"16") == 0 || std::wcscmp(pEncodingText, L"pcm") == 0 ||
        std::wcscmp(pEncodingText, L"pcm16") == 0)
    {
        bFloat = false;
    }
    else if (std::wcscmp(pEncodingText, L"float") == 0 ||
             std::wcscmp(pEncodingText, L"float32") == 0)
    {
        bFloat = true;
    }
    else
    {
        return Fail(kExitBadArguments, L"--format: encoding '%ls' is neither 16 nor float",
                    pEncodingText);
    }
    // A number too large for wcstoul comes back as ULONG_MAX and fails this range check.
    if (nRate < 1000 || nRate > 384000)
    {
        return Fail(kExitBadArguments, L"--format: rate %lu is outside 1000 to 384000 Hz", nRate);
    }
    if (nChannels < 1 || nChannels > 8)
    {
        return Fail(kExitBadArguments, L"--format: %lu channels is outside 1 to 8", nChannels);
    }
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = bFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    wfx.nChannels = static_cast<WORD>(nChannels);
    wfx.nSamplesPerSec = nRate;
    wfx.wBitsPerSample = bFloat ? 32 : 16;
    // For 48000:2:float this gives 32 / 8 * 2 = 8 bytes a frame and 8 * 48000 = 384000 bytes a
    // second. The limits above keep the largest case, 32 * 384000 = 12288000, well inside a DWORD.
    wfx.nBlockAlign = static_cast<WORD>(wfx.wBitsPerSample / 8 * wfx.nChannels);
    wfx.nAvgBytesPerSec = wfx.nBlockAlign * nRate;
    *pwfx = wfx;
    return kExitOk;
}

HRESULT MakeOutputType(const WAVEFORMATEX& wfx, AM_MEDIA_TYPE* pmt)
{
    // Cleared before the allocation, so that pbFormat is the only member that can hold a resource.
    // pUnk stays null, and FreeOutputType does not release it.
    std::memset(pmt, 0, sizeof(*pmt));
    pmt->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
    if (pmt->pbFormat == nullptr)
    {
        return E_OUTOFMEMORY;
    }
    std::memcpy(pmt->pbFormat, &wfx, sizeof(WAVEFORMATEX));
    pmt->cbFormat = sizeof(WAVEFORMATEX);
    pmt->majortype = MEDIATYPE_Audio;
    pmt->subtype =
        wfx.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? MEDIASUBTYPE_IEEE_FLOAT : MEDIASUBTYPE_PCM;
    pmt->formattype = FORMAT_WaveFormatEx;
    pmt->bFixedSizeSamples = TRUE;
    pmt->bTemporalCompression = FALSE;
    pmt->lSampleSize = wfx.nBlockAlign;
    return S_OK;
}

void FreeOutputType(AM_MEDIA_TYPE* pmt)
{
    CoTaskMemFree(pmt->pbFormat);
    // Cleared so that a second call has nothing to free.
    pmt->pbFormat = nullptr;
    pmt->cbFormat = 0;
}

std::wstring DescribeFormat(const WAVEFORMATEX* pwfx, ULONG cbFormat)
{
    // The 16 bytes of PCMWAVEFORMAT reach through wBitsPerSample, the last field read here without
    // a further length check.
    if (pwfx == nullptr || cbFormat < sizeof(PCMWAVEFORMAT))
    {
        return L"no format";
    }
    wchar_t szTag[32];
    std::swprintf(szTag, sizeof(szTag) / sizeof(szTag[0]), L"format 0x%04X",
                  unsigned(pwfx->wFormatTag));
    // The tag itself is the fallback: tag 0x0055 is shown as "format 0x0055", and an extensible
    // block with another subformat as "format 0xFFFE (extensible)".
    const wchar_t* pEncoding = szTag;
    bool bExtensible = pwfx->wFormatTag == WAVE_FORMAT_EXTENSIBLE;
    if (pwfx->wFormatTag == WAVE_FORMAT_PCM ||
        (bExtensible && IsExtensibleOf(pwfx, cbFormat, MEDIASUBTYPE_PCM)))
    {
        pEncoding = L"PCM";
    }
    else if (pwfx->wFormatTag == WAVE_FORMAT_IEEE_FLOAT ||
             (bExtensible && IsExtensibleOf(pwfx, cbFormat, MEDIASUBTYPE_IEEE_FLOAT)))
    {
        pEncoding = L"float";
    }
    wchar_t sz[160];
    std::swprintf(sz, sizeof(sz) / sizeof(sz[0]), L"%u channel%ls, %lu Hz, %u-bit %ls%ls",
                  unsigned(pwfx->nChannels), pwfx->nChannels == 1 ? L"" : L"s",
                  static_cast<unsigned long>(pwfx->nSamplesPerSec), unsigned(pwfx->wBitsPerSample),
                  pEncoding, bExtensible ? L" (extensible)" : L"");
    return sz;
}
