// Test signals and their WAV files.
#include "TestSignals.h"

#include <cmath>
#include <cstring>

#include "WavFile.h"

// Builds test audio in three layers: a format block, interleaved sine samples laid out by that
// block, and a WAV file made of both. The sample maker and the file writer each derive their
// layout from the same format function, so header and data agree on sample width and frame size.
// No state is kept between calls, so equal arguments give equal bytes.
WAVEFORMATEXTENSIBLE MakeFormat(const SSignalFormat& format)
{
    WAVEFORMATEXTENSIBLE ext = {};
    WAVEFORMATEX& wfx = ext.Format;
    const WORD wTag = format.m_bFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    wfx.wFormatTag = wTag;
    wfx.nChannels = format.m_nChannels;
    wfx.nSamplesPerSec = format.m_nSamplesPerSec;
    // Zero picks the width from the sample type. A float signal needs 32 here, because MakeSignal
    // copies four-byte floats at steps of this width.
    wfx.wBitsPerSample = format.m_wBitsPerSample != 0 ? format.m_wBitsPerSample
                         : format.m_bFloat            ? 32
                                                      : 16;
    // Stereo at 16 bits gives 2 * 16 / 8 = 4 bytes per frame, and at 44100 Hz 176400 bytes per
    // second.
    wfx.nBlockAlign = static_cast<WORD>(wfx.nChannels * wfx.wBitsPerSample / 8);
    wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
    if (format.m_bExtensible)
    {
        // The outer tag now says only "extensible", so the real sample type moves into the first
        // field of SubFormat.
        wfx.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        wfx.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
        ext.Samples.wValidBitsPerSample = wfx.wBitsPerSample;
        ext.dwChannelMask = 0;
        ext.SubFormat = {wTag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    }
    return ext;
}

std::vector<BYTE> MakeSignal(const SSignalFormat& format, LONG cFrames, double dPeak)
{
    const WAVEFORMATEXTENSIBLE ext = MakeFormat(format);
    const WORD wBytes = ext.Format.wBitsPerSample / 8;
    std::vector<BYTE> data(static_cast<size_t>(cFrames) * ext.Format.nBlockAlign);
    const double kTwoPi = 6.283185307179586476925;
    for (LONG n = 0; n < cFrames; ++n)
    {
        for (WORD c = 0; c < format.m_nChannels; ++c)
        {
            const double dFrequency = 331.0 + 110.0 * c;
            // Channel 0 runs at 331 Hz and channel 1 at 441 Hz with a shifted phase, so swapped or
            // copied channels change the data.
            const double dValue =
                dPeak * std::sin(kTwoPi * dFrequency * n / format.m_nSamplesPerSec + 0.3 * c);
            BYTE* p = data.data() + (static_cast<size_t>(n) * format.m_nChannels + c) * wBytes;
            if (format.m_bFloat)
            {
                const float fValue = static_cast<float>(dValue);
                std::memcpy(p, &fValue, sizeof(fValue));
                continue;
            }
            // Little-endian two's complement of wBytes bytes.
            const double dScale = std::ldexp(1.0, ext.Format.wBitsPerSample - 1) - 1.0;
            // For 16 bits the scale is 32767, so a peak of 0.5 rounds to at most 16384 and a peak
            // of 1.0 still fits the signed range.
            const long long llValue = std::llround(dValue * dScale);
            for (WORD b = 0; b < wBytes; ++b)
            {
                // The unsigned cast shifts the two's complement bits as they are: -2 in 16 bits is
                // stored as FE, then FF.
                p[b] = static_cast<BYTE>(static_cast<unsigned long long>(llValue) >> (8 * b));
            }
        }
    }
    return data;
}

HRESULT WriteSignalFile(const std::wstring& path, const SSignalFormat& format, LONG cFrames,
                        double dPeak)
{
    const WAVEFORMATEXTENSIBLE ext = MakeFormat(format);
    const std::vector<BYTE> data = MakeSignal(format, cFrames, dPeak);
    return CWavFile::Write(path.c_str(), ext.Format, data.data(), static_cast<DWORD>(data.size()));
}
