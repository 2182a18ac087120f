// Reading the live recording, and the tones played into it.
#include "LiveCapture.h"

#include <cmath>
#include <cstring>

namespace
{
// The unit in which FindSound and LongestGap measure: 220 / 44100 is 4.99 ms, so their results
// move in steps of that size.
const size_t kBlockFrames = 220;  // 5 ms at 44.1 kHz

// The recording's bytes from offset on (all of them with offset 0).
std::vector<BYTE> ReadFrom(const std::wstring& path, ULONGLONG llOffset)
{
    std::vector<BYTE> bytes;
    // The recorder still has the file open for writing, so all sharing modes are allowed; without
    // FILE_SHARE_WRITE the open would fail.
    HANDLE hFile = CreateFileW(path.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return bytes;
    LARGE_INTEGER size = {};
    GetFileSizeEx(hFile, &size);
    // An offset at or past the end gives an empty result, and so does a failed size query, which
    // leaves size at 0.
    if (static_cast<ULONGLONG>(size.QuadPart) > llOffset)
    {
        bytes.resize(static_cast<size_t>(size.QuadPart - llOffset));
        LARGE_INTEGER at = {};
        at.QuadPart = static_cast<LONGLONG>(llOffset);
        DWORD cbRead = 0;
        if (!SetFilePointerEx(hFile, at, nullptr, FILE_BEGIN) ||
            !ReadFile(hFile, bytes.data(), static_cast<DWORD>(bytes.size()), &cbRead, nullptr))
        {
            cbRead = 0;
        }
        // Keeps only the bytes really read; after a failed seek or read that is none.
        bytes.resize(cbRead);
    }
    CloseHandle(hFile);
    return bytes;
}

// Where the audio starts: after the data chunk's header. The recorder writes its header
// before any audio and leaves the sizes to the end.
ULONGLONG DataOffset(const std::wstring& path)
{
    const std::vector<BYTE> head = ReadFrom(path, 0);
    // Starts at 12, after the RIFF tag, its size and the WAVE tag, and tries every byte position,
    // so other chunks may come before the data. The result skips the 4-byte tag and the 4-byte
    // size: with the tag at 36 the audio starts at 44, which is also the answer when no tag is
    // found.
    for (size_t i = 12; i + 8 <= head.size() && i < 512; ++i)
    {
        if (std::memcmp(&head[i], "data", 4) == 0) return i + 8;
    }
    return 44;
}

// True as soon as one sample of the block lies above the threshold on either side of zero; a
// sample equal to it does not count. The second loop condition lets a block run past the end of
// the recording.
bool Loud(const std::vector<float>& samples, size_t iBlock, double dThreshold)
{
    const size_t iEnd = (iBlock + 1) * kBlockFrames;
    for (size_t i = iBlock * kBlockFrames; i < iEnd && i < samples.size(); ++i)
    {
        if (std::fabs(samples[i]) > dThreshold) return true;
    }
    return false;
}
}  // namespace

CLiveCapture::CLiveCapture()
{
    wchar_t szPath[MAX_PATH] = L"";
    // The result is 0 when the variable is unset, and the size needed when the path does not fit.
    // In both cases m_path stays empty and IsAvailable returns false.
    const DWORD cch = GetEnvironmentVariableW(L"DSP_AUDIO_CAPTURE", szPath, MAX_PATH);
    if (cch > 0 && cch < MAX_PATH) m_path = szPath;
}

ULONGLONG CLiveCapture::Mark() const
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(m_path.c_str(), GetFileExInfoStandard, &data)) return 0;
    const ULONGLONG llSize = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // The mark counts from the first byte of audio, not of the file, and Since adds the same
    // offset back. With 1047 bytes in the file and audio from 44, the 1003 bytes are cut to 1000,
    // so a later read starts on a left sample.
    const ULONGLONG llData = DataOffset(m_path);
    // Whole frames only.
    return llSize > llData ? (llSize - llData) / 4 * 4 : 0;
}

std::vector<float> CLiveCapture::Since(ULONGLONG llMark) const
{
    // Needs a mark that is a multiple of 4, as Mark returns; any other would split samples or swap
    // the channels.
    const std::vector<BYTE> bytes = ReadFrom(m_path, DataOffset(m_path) + llMark);
    // A frame is 4 bytes, left sample first. A last frame that is only partly written is dropped
    // by the division.
    std::vector<float> left(bytes.size() / 4);
    for (size_t i = 0; i < left.size(); ++i)
    {
        SHORT s = 0;
        std::memcpy(&s, &bytes[i * 4], 2);
        left[i] = static_cast<float>(s) / 32768.0f;
    }
    return left;
}

bool FindSound(const std::vector<float>& samples, double dThreshold, SSoundSpan* pSpan)
{
    const size_t cBlocks = samples.size() / kBlockFrames;
    // cBlocks is no valid index, so it stands for nothing found yet. Samples after the last whole
    // block are ignored.
    size_t iFirst = cBlocks;
    size_t iLast = 0;
    for (size_t i = 0; i < cBlocks; ++i)
    {
        if (!Loud(samples, i, dThreshold)) continue;
        if (iFirst == cBlocks) iFirst = i;
        iLast = i;
    }
    if (iFirst == cBlocks) return false;
    pSpan->m_dStart = static_cast<double>(iFirst * kBlockFrames) / kCaptureRate;
    // The end is exclusive, one block past the last loud one. With blocks 10 to 19 loud, the span
    // runs from 2200 / 44100 to 4400 / 44100, about 0.050 to 0.100 s. Quiet blocks in between
    // belong to it.
    pSpan->m_dEnd = static_cast<double>((iLast + 1) * kBlockFrames) / kCaptureRate;
    return true;
}

double LongestGap(const std::vector<float>& samples, const SSoundSpan& span, double dThreshold)
{
    const size_t iFirst = static_cast<size_t>(span.m_dStart * kCaptureRate) / kBlockFrames;
    const size_t iEnd = static_cast<size_t>(span.m_dEnd * kCaptureRate) / kBlockFrames;
    size_t cLongest = 0;
    size_t cRun = 0;
    for (size_t i = iFirst; i < iEnd; ++i)
    {
        // A loud block ends the run. Three quiet blocks in a row give 660 / 44100, about 0.015 s.
        cRun = Loud(samples, i, dThreshold) ? 0 : cRun + 1;
        if (cRun > cLongest) cLongest = cRun;
    }
    return static_cast<double>(cLongest * kBlockFrames) / kCaptureRate;
}

double SecondsOfTone(const std::vector<float>& samples, const SSoundSpan& span, double dFrequency)
{
    const size_t kToneBlock = 441;  // 10 ms
    size_t cBlocks = 0;
    for (size_t i = static_cast<size_t>(span.m_dStart * kCaptureRate);
         i + kToneBlock <= samples.size() && i < span.m_dEnd * kCaptureRate; i += kToneBlock)
    {
        int cCrossings = 0;
        float fPeak = 0.0f;
        for (size_t j = i; j + 1 < i + kToneBlock; ++j)
        {
            // Zero counts as positive, so a wave that touches zero and turns back up is not a
            // crossing.
            if ((samples[j] < 0.0f) != (samples[j + 1] < 0.0f)) ++cCrossings;
            if (std::fabs(samples[j]) > fPeak) fPeak = std::fabs(samples[j]);
        }
        // A sine crosses zero twice a cycle, so each crossing in 10 ms is worth 50 Hz. A 440 Hz
        // tone gives 8 or 9 crossings, read as 400 or 450 Hz, both within the 88 Hz allowed.
        const double dBlockHz = cCrossings / 2.0 / (static_cast<double>(kToneBlock) / kCaptureRate);
        // The peak test leaves out near-silence, where crossings say nothing about a tone.
        if (fPeak > 0.01f && std::fabs(dBlockHz - dFrequency) < dFrequency / 5.0) ++cBlocks;
    }
    return static_cast<double>(cBlocks * kToneBlock) / kCaptureRate;
}

std::vector<float> Slice(const std::vector<float>& samples, double dFrom, double dTo)
{
    // Clamps instead of failing: negative times become 0, times past the end become the end, and a
    // start after the end gives an empty result. From one second of samples, 0.5 to 2.0 returns
    // the second half.
    size_t iFrom = static_cast<size_t>(dFrom < 0 ? 0 : dFrom * kCaptureRate);
    size_t iTo = static_cast<size_t>(dTo < 0 ? 0 : dTo * kCaptureRate);
    if (iTo > samples.size()) iTo = samples.size();
    if (iFrom > iTo) iFrom = iTo;
    return std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(iFrom),
                              samples.begin() + static_cast<std::ptrdiff_t>(iTo));
}

bool WriteTones(const std::wstring& path, DWORD nRate, const std::vector<double>& frequencies,
                double dSeconds, double dPeak)
{
    const DWORD cFramesEach = static_cast<DWORD>(dSeconds * nRate);
    // Four bytes a frame, two 16-bit channels. Two tones of 0.5 s at 44100 Hz make 2 * 22050 * 4 =
    // 176400 bytes.
    const DWORD cbData = cFramesEach * static_cast<DWORD>(frequencies.size()) * 4;
    std::vector<BYTE> file(44 + cbData);
    auto put32 = [&](size_t at, DWORD v) { std::memcpy(&file[at], &v, 4); };
    auto put16 = [&](size_t at, WORD v) { std::memcpy(&file[at], &v, 2); };
    std::memcpy(&file[0], "RIFF", 4);
    // The RIFF size leaves out its own tag and size field: the whole file, 44 + cbData, less 8.
    put32(4, 36 + cbData);
    std::memcpy(&file[8], "WAVEfmt ", 8);
    // The format chunk: 16 bytes long, PCM, two channels, the rate, bytes per second, bytes per
    // frame, bits per sample. The rate times 4 and the 4 must change with the channels or sample
    // width.
    put32(16, 16);
    put16(20, 1);
    put16(22, 2);
    put32(24, nRate);
    put32(28, nRate * 4);
    put16(32, 4);
    put16(34, 16);
    std::memcpy(&file[36], "data", 4);
    put32(40, cbData);
    size_t at = 44;
    for (double dFrequency : frequencies)
    {
        // n starts again at 0, so every tone begins at phase zero.
        for (DWORD n = 0; n < cFramesEach; ++n)
        {
            const double d =
                dPeak * std::sin(2.0 * 3.14159265358979323846 * dFrequency * n / nRate);
            // dPeak must not exceed 1.0, which gives 32767, the largest value a SHORT holds.
            const SHORT s = static_cast<SHORT>(std::lround(d * 32767.0));
            std::memcpy(&file[at], &s, 2);
            std::memcpy(&file[at + 2], &s, 2);
            at += 4;
        }
    }
    HANDLE hFile = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return false;
    DWORD cbWritten = 0;
    const BOOL bOk =
        WriteFile(hFile, file.data(), static_cast<DWORD>(file.size()), &cbWritten, nullptr);
    CloseHandle(hFile);
    // A write that succeeds but stores fewer bytes also counts as failure.
    return bOk && cbWritten == file.size();
}
