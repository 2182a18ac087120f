// The template plug-in's processing: its parameter, format checks and the in-place scaling.
#include "TemplateProcessor.h"

#include <mmreg.h>

#include <cstring>

namespace
{
// The encoding's tag, also when it is given as WAVE_FORMAT_EXTENSIBLE (the platform's WAVE
// Parser describes float files that way): the subformat GUID carries the tag in Data1 on
// a fixed base.
WORD EncodingTag(const WAVEFORMATEX* pwfx)
{
    if (pwfx->wFormatTag != WAVE_FORMAT_EXTENSIBLE) return pwfx->wFormatTag;
    // SubFormat lies beyond the base structure and may be read only when cbSize covers the
    // extension, 40 - 18 = 22 bytes. The 0 returned otherwise matches neither the PCM nor the
    // float tag, so the format is refused.
    if (pwfx->cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) return 0;
    const GUID& sub = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(pwfx)->SubFormat;
    static const BYTE kTail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    // A tag has 16 bits. Without the range check the cast would cut Data1, and 0x10001 would pass
    // as 1, which is PCM.
    if (sub.Data1 > 0xFFFF || sub.Data2 != 0 || sub.Data3 != 0x0010 ||
        std::memcmp(sub.Data4, kTail, sizeof(kTail)) != 0)
    {
        return 0;
    }
    return static_cast<WORD>(sub.Data1);
}

bool IsFloat(const WAVEFORMATEX* pwfx)
{
    return EncodingTag(pwfx) == WAVE_FORMAT_IEEE_FLOAT && pwfx->wBitsPerSample == 32;
}

bool IsPcm16(const WAVEFORMATEX* pwfx)
{
    return EncodingTag(pwfx) == WAVE_FORMAT_PCM && pwfx->wBitsPerSample == 16;
}

// Name, unit, minimum, maximum, default, kind, flags; labels for an enumerated kind.
const SParameterDecl g_TemplateParameters[1] = {
    {{L"Factor", nullptr, 0.0f, 1.0f, 0.5f, PPK_CONTINUOUS, 0}, nullptr},
};
}  // namespace

CTemplateProcessor::CTemplateProcessor()
{
    DeclareParameters(g_TemplateParameters);
}

BOOL STDMETHODCALLTYPE CTemplateProcessor::CheckInputFormat(const WAVEFORMATEX* pwfx)
{
    const bool bKnown = IsPcm16(pwfx) || IsFloat(pwfx);
    // Frames must be packed: stereo float needs 2 * (32 / 8) = 8 bytes. ProcessInPlace relies on
    // this when it walks the buffer as one plain array of samples.
    return bKnown && pwfx->nChannels > 0 &&
           pwfx->nBlockAlign == pwfx->nChannels * (pwfx->wBitsPerSample / 8);
}

BOOL STDMETHODCALLTYPE CTemplateProcessor::SetInputFormat(const WAVEFORMATEX* pwfx)
{
    // A refused format leaves the fields of the last accepted one in place.
    if (!CheckInputFormat(pwfx)) return FALSE;
    m_bFloat = IsFloat(pwfx);
    m_nChannels = pwfx->nChannels;
    return TRUE;
}

BOOL STDMETHODCALLTYPE CTemplateProcessor::ProcessInPlace(BYTE* pBuffer, LONG cFrames)
{
    if (cFrames <= 0) return TRUE;
    // Read once per buffer: the value may change from another thread meanwhile.
    const float fFactor = ParameterValue(0);
    const LONG cSamples = cFrames * m_nChannels;
    if (m_bFloat)
    {
        float* pSamples = reinterpret_cast<float*>(pBuffer);
        for (LONG i = 0; i < cSamples; ++i) pSamples[i] *= fFactor;
    }
    else
    {
        // Toward zero, as an integer division by two does at the default.
        short* pSamples = reinterpret_cast<short*>(pBuffer);
        for (LONG i = 0; i < cSamples; ++i)
            pSamples[i] = static_cast<short>(static_cast<float>(pSamples[i]) * fFactor);
    }
    return TRUE;
}
