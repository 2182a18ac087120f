// Sample formats the example plug-ins process: 16-bit integer PCM and 32-bit float PCM,
// given plainly or as WAVE_FORMAT_EXTENSIBLE with the matching subformat.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cmath>

enum ESampleFormat
{
    SampleFormatUnsupported,
    SampleFormatPcm16,
    SampleFormatFloat32,
};

// The subformat GUIDs of WAVE_FORMAT_EXTENSIBLE are the format tag in Data1 on this base.
inline bool IsSubFormatOfTag(const GUID& subFormat, WORD wTag)
{
    static const BYTE kTail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    if (subFormat.Data1 != wTag || subFormat.Data2 != 0x0000 || subFormat.Data3 != 0x0010)
    {
        return false;
    }
    for (int i = 0; i < 8; ++i)
    {
        if (subFormat.Data4[i] != kTail[i])
        {
            return false;
        }
    }
    return true;
}

// Which of our formats pwfx describes, or SampleFormatUnsupported; also refuses frames
// whose size is not channels times the sample size. A WAVE_FORMAT_EXTENSIBLE tag promises
// the whole WAVEFORMATEXTENSIBLE structure, so its subformat is read behind the first
// 16 bytes when cbSize says it is there.
inline ESampleFormat ClassifySampleFormat(const WAVEFORMATEX* pwfx)
{
    if (pwfx == nullptr || pwfx->nChannels == 0 || pwfx->nSamplesPerSec == 0)
    {
        return SampleFormatUnsupported;
    }
    WORD wTag = pwfx->wFormatTag;
    if (wTag == WAVE_FORMAT_EXTENSIBLE)
    {
        if (pwfx->cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX))
        {
            return SampleFormatUnsupported;
        }
        const WAVEFORMATEXTENSIBLE* pExt = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(pwfx);
        WORD wValid = pExt->Samples.wValidBitsPerSample;
        if (wValid > pwfx->wBitsPerSample)
        {
            return SampleFormatUnsupported;
        }
        if (IsSubFormatOfTag(pExt->SubFormat, WAVE_FORMAT_PCM))
        {
            wTag = WAVE_FORMAT_PCM;
        }
        else if (IsSubFormatOfTag(pExt->SubFormat, WAVE_FORMAT_IEEE_FLOAT))
        {
            wTag = WAVE_FORMAT_IEEE_FLOAT;
        }
        else
        {
            return SampleFormatUnsupported;
        }
    }
    ESampleFormat eFormat = SampleFormatUnsupported;
    if (wTag == WAVE_FORMAT_PCM && pwfx->wBitsPerSample == 16)
    {
        eFormat = SampleFormatPcm16;
    }
    else if (wTag == WAVE_FORMAT_IEEE_FLOAT && pwfx->wBitsPerSample == 32)
    {
        eFormat = SampleFormatFloat32;
    }
    if (eFormat == SampleFormatUnsupported ||
        pwfx->nBlockAlign != pwfx->nChannels * (pwfx->wBitsPerSample / 8))
    {
        return SampleFormatUnsupported;
    }
    return eFormat;
}

// Nearest 16-bit value (ties to even), saturated at the ends of the range; NaN gives 0.
inline SHORT SaturateToPcm16(float fValue)
{
    // NaN goes to 0; the float adder rounds to the nearest step, ties to even, as lrintf does
    // in the default rounding mode, without a library call per sample (|value| < 2^22).
    const float kRoundingBias = 12582912.0f;  // 1.5 * 2^23
    const float fClamped = !(fValue == fValue)  ? 0.0f
                           : fValue < -32768.0f ? -32768.0f
                           : fValue > 32767.0f  ? 32767.0f
                                                : fValue;
    return static_cast<SHORT>(static_cast<int>((fClamped + kRoundingBias) - kRoundingBias));
}
