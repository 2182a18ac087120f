// dsphost tone: a sine tone in 16-bit PCM or 32-bit float, optionally as
// WAVE_FORMAT_EXTENSIBLE, the same on every channel.
#include <windows.h>
#include <mmreg.h>

#include <cmath>
#include <cstring>
#include <cwchar>
#include <vector>

#include "Arguments.h"
#include "Commands.h"
#include "Console.h"
#include "RiffWave.h"

namespace
{
// Synthesises a sine in memory and writes it out as a WAV file in one go. The options are parsed
// and range-checked first, then the format structure is filled, since the frame size it yields
// decides the buffer's size and the position of each sample. The header fields and the samples
// both follow from the same bFloat and channel count, so a change to one must be carried to the
// other.
const SOptionSpec kToneOptions[] = {
    {L"--out", true, true},       {L"--seconds", true, false},     {L"--rate", true, false},
    {L"--channels", true, false}, {L"--frequency", true, false},   {L"--level-db", true, false},
    {L"--format", true, false},   {L"--extensible", false, false},
};

// The subformat GUID of a format tag in WAVE_FORMAT_EXTENSIBLE.
GUID SubFormatOfTag(WORD wTag)
{
    // Only the first field varies with the tag: tag 1 (PCM) gives
    // 00000001-0000-0010-8000-00AA00389B71.
    GUID guid = {wTag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    return guid;
}
}  // namespace

void PrintToneUsage()
{
    PrintOut(
        L"  dsphost tone --out FILE.wav [--seconds 2] [--rate 44100] [--channels 2]\n"
        L"               [--frequency 1000] [--level-db -6] [--format pcm16|float32]\n"
        L"               [--extensible]\n"
        L"      Writes a sine tone, the same on every channel. --extensible writes a\n"
        L"      WAVE_FORMAT_EXTENSIBLE header.\n");
}

EExitCode RunToneCommand(int argc, wchar_t** argv, int iFirst)
{
    CArguments args;
    EExitCode eCode = args.Parse(argc, argv, iFirst, kToneOptions,
                                 sizeof(kToneOptions) / sizeof(kToneOptions[0]));
    double dSeconds = 2.0;
    long lRate = 44100;
    long lChannels = 2;
    double dFrequency = 1000.0;
    double dLevelDb = -6.0;
    // Each read runs only while the ones before it succeeded, so the first bad option decides the
    // exit code. An absent option is meant to keep the default set above.
    if (eCode == kExitOk) eCode = args.GetDouble(L"--seconds", 0.0, 3600.0, &dSeconds);
    if (eCode == kExitOk) eCode = args.GetInt(L"--rate", 1000, 384000, &lRate);
    if (eCode == kExitOk) eCode = args.GetInt(L"--channels", 1, 8, &lChannels);
    // Must follow --rate, whose value sets the upper bound: at 44100 Hz the frequency may go up to
    // 22050 Hz.
    if (eCode == kExitOk) eCode = args.GetDouble(L"--frequency", 1.0, lRate / 2.0, &dFrequency);
    if (eCode == kExitOk) eCode = args.GetDouble(L"--level-db", -120.0, 0.0, &dLevelDb);
    if (eCode != kExitOk)
    {
        return eCode;
    }
    // The comparison is exact, including case, so "PCM16" is refused.
    const wchar_t* pFormat = args.Has(L"--format") ? args.Value(L"--format") : L"pcm16";
    bool bFloat = std::wcscmp(pFormat, L"float32") == 0;
    if (!bFloat && std::wcscmp(pFormat, L"pcm16") != 0)
    {
        return Fail(kExitBadArguments, L"--format: '%ls' is neither pcm16 nor float32", pFormat);
    }

    WAVEFORMATEXTENSIBLE format = {};
    WAVEFORMATEX& wfx = format.Format;
    wfx.wFormatTag = bFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    wfx.nChannels = static_cast<WORD>(lChannels);
    wfx.nSamplesPerSec = static_cast<DWORD>(lRate);
    wfx.wBitsPerSample = bFloat ? 32 : 16;
    // Stereo 16-bit gives 2 * 16 / 8 = 4 bytes a frame, and at 44100 Hz 176400 bytes a second. The
    // widest case allowed, 8 float channels, gives 32.
    wfx.nBlockAlign = static_cast<WORD>(wfx.nChannels * wfx.wBitsPerSample / 8);
    wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
    wfx.cbSize = 0;
    if (args.Has(L"--extensible"))
    {
        // Has to be taken before wFormatTag is overwritten below; afterwards the real sample type
        // is found only in SubFormat.
        format.SubFormat = SubFormatOfTag(wfx.wFormatTag);
        format.Samples.wValidBitsPerSample = wfx.wBitsPerSample;
        // Only mono and stereo get speaker positions. For 3 to 8 channels the mask stays 0, which
        // assigns none.
        format.dwChannelMask = lChannels == 2   ? (SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT)
                               : lChannels == 1 ? SPEAKER_FRONT_CENTER
                                                : 0;
        wfx.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        // Counts only the bytes beyond WAVEFORMATEX: 40 - 18 = 22.
        wfx.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    }

    const LONGLONG cFrames = std::llround(dSeconds * lRate);
    // The level sets the sine's peak, not its RMS: -6 dB gives an amplitude of about 0.501.
    const double dAmplitude = std::pow(10.0, dLevelDb / 20.0);
    const double kTwoPi = 6.283185307179586476925;
    std::vector<BYTE> data(static_cast<size_t>(cFrames) * wfx.nBlockAlign);
    for (LONGLONG n = 0; n < cFrames; ++n)
    {
        // Whole cycles are dropped before the sine is taken, so its argument stays below two pi
        // and late samples are as precise as early ones. Frame 100 of 1000 Hz at 44100 Hz: 100000
        // mod 44100 = 11800, or 0.2676 of a cycle.
        double dCycle = std::fmod(static_cast<double>(n) * dFrequency, double(lRate)) / lRate;
        double dValue = dAmplitude * std::sin(kTwoPi * dCycle);
        for (long c = 0; c < lChannels; ++c)
        {
            // Samples are interleaved. Frame 10, second channel of 16-bit stereo: (10 * 2 + 1) * 2
            // = byte 42.
            BYTE* p =
                data.data() + (static_cast<size_t>(n) * lChannels + c) * (wfx.wBitsPerSample / 8);
            if (bFloat)
            {
                float fValue = static_cast<float>(dValue);
                std::memcpy(p, &fValue, sizeof(fValue));
            }
            else
            {
                // Scaling by 32767 rather than 32768 keeps the positive peak at 0 dB within a
                // SHORT. At -6 dB the peak is about 16422.
                SHORT sValue = static_cast<SHORT>(std::lrint(dValue * 32767.0));
                std::memcpy(p, &sValue, sizeof(sValue));
            }
        }
    }
    // Keeps the length within the DWORD it is cast to below.
    if (data.size() > 0xFFFFFFF0u)
    {
        return Fail(kExitBadArguments, L"the tone would not fit a WAV file; ask for fewer seconds");
    }
    std::wstring why;
    const wchar_t* pOut = args.Value(L"--out");
    // wfx is the first member of format, so with --extensible the further 22 bytes announced by
    // cbSize lie right behind this pointer.
    if (!WriteWavFile(pOut, &wfx, data.data(), static_cast<DWORD>(data.size()), &why))
    {
        return Fail(kExitOutputError, L"cannot write '%ls': %ls", pOut, why.c_str());
    }
    // Filled in only so that Describe can word the format; the frame count is printed from
    // cFrames.
    SWavInfo written;
    written.m_Format = format;
    written.m_bFloat = bFloat;
    PrintOut(L"wrote %ls: %lld frames, %ls\n", pOut, cFrames, written.Describe().c_str());
    return kExitOk;
}
