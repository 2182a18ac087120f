// Format rules of the converter.
#include "ConverterFormats.h"

#include "Converter.h"

// Judges wave formats for the converter and bounds the size of its output buffers. This function
// reduces a WAVEFORMATEX to encoding, channels, rate and frame size, and leaves *pFormat untouched
// when it refuses. The catalogue lookup and the pair check both go through it, so a null or
// unsupported format ends as -1 or false there. Nothing here keeps state between calls.
bool DescribeConverterFormat(const WAVEFORMATEX* pwfx, SStreamFormat* pFormat)
{
    const ESampleFormat eFormat = ClassifySampleFormat(pwfx);
    if (eFormat == SampleFormatUnsupported || pwfx->nChannels > 2 ||
        pwfx->nSamplesPerSec < kConverterMinRate || pwfx->nSamplesPerSec > kConverterMaxRate)
    {
        return false;
    }
    pFormat->m_eFormat = eFormat;
    pFormat->m_nChannels = pwfx->nChannels;
    pFormat->m_nSamplesPerSec = pwfx->nSamplesPerSec;
    pFormat->m_nBlockAlign = pwfx->nBlockAlign;
    return true;
}

int CataloguePositionOf(const WAVEFORMATEX* pwfx)
{
    SStreamFormat format;
    if (!DescribeConverterFormat(pwfx, &format))
    {
        return -1;
    }
    for (int p = 0; p < kCatalogueSize; ++p)
    {
        WAVEFORMATEX entry;
        CatalogueFormat(p, &entry);
        const ESampleFormat eEntry =
            entry.wFormatTag == WAVE_FORMAT_PCM ? SampleFormatPcm16 : SampleFormatFloat32;
        if (eEntry == format.m_eFormat && entry.nChannels == format.m_nChannels &&
            entry.nSamplesPerSec == format.m_nSamplesPerSec)
        {
            return p;
        }
    }
    return -1;
}

bool CanConvert(const WAVEFORMATEX* pwfxIn, const WAVEFORMATEX* pwfxOut, DWORD dwOffered)
{
    SStreamFormat in;
    SStreamFormat out;
    if (!DescribeConverterFormat(pwfxIn, &in) || !DescribeConverterFormat(pwfxOut, &out))
    {
        return false;
    }
    const int nPosition = CataloguePositionOf(pwfxOut);
    // The sign test comes first, so the shift never sees -1.
    return nPosition < 0 || (dwOffered & (1u << nPosition)) != 0;
}

// For example, 1024 frames from 44100 to 48000 come to 1115 rounded up, and 1117 with the two
// spare frames.
LONG ConvertedFrameBound(LONG cInputFrames, DWORD nInRate, DWORD nOutRate)
{
    if (cInputFrames < 0 || nInRate == 0)
    {
        return 0;
    }
    // ceil(frames * out / in), plus one instant for where the buffer starts in the
    // stream and one for rounding.
    const LONGLONG llFrames =
        (static_cast<LONGLONG>(cInputFrames) * nOutRate + nInRate - 1) / nInRate + 2;
    // Past the LONG range the answer is 0, which GetOutputBufferFrames turns into FALSE.
    return llFrames > 0x7FFFFFFF ? 0 : static_cast<LONG>(llFrames);
}
