// A downmixer, buffer to buffer: stereo in, mono out ((left + right) / 2), in 16-bit PCM or
// 32-bit float at the catalogue's rates (11025, 22050, 44100, 48000 Hz), the output in the
// input's encoding and rate. No state, no pages.
#include "PlugInBases.h"

// {525BA135-3C9A-413A-B6C3-8E4AC8DF6E71}
static const CLSID CLSID_Downmix = {
    0x525BA135, 0x3C9A, 0x413A, {0xB6, 0xC3, 0x8E, 0x4A, 0xC8, 0xDF, 0x6E, 0x71}};

namespace
{
// The encoding of a format: WAVE_FORMAT_PCM or WAVE_FORMAT_IEEE_FLOAT, also when given as
// WAVE_FORMAT_EXTENSIBLE (whose sub-format's first field is the tag); 0 for anything else.
WORD EncodingOf(const WAVEFORMATEX* pwfx)
{
    WORD wTag = pwfx->wFormatTag;
    if (wTag == WAVE_FORMAT_EXTENSIBLE && pwfx->cbSize >= 22)
    {
        wTag =
            static_cast<WORD>(reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(pwfx)->SubFormat.Data1);
    }
    if (wTag == WAVE_FORMAT_PCM && pwfx->wBitsPerSample == 16) return WAVE_FORMAT_PCM;
    if (wTag == WAVE_FORMAT_IEEE_FLOAT && pwfx->wBitsPerSample == 32) return WAVE_FORMAT_IEEE_FLOAT;
    return 0;
}

bool IsCatalogueRate(DWORD nRate)
{
    return nRate == 11025 || nRate == 22050 || nRate == 44100 || nRate == 48000;
}
}  // namespace

// Formats on the application thread while stopped; ProcessBuffers on the streaming thread.
// The output holds as many frames as the input, which the base's GetOutputBufferFrames
// answers.
class CDownmix final : public CBufToBufProcessorBase<CDownmix>
{
public:
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX* pwfx) override
    {
        return EncodingOf(pwfx) != 0 && pwfx->nChannels == 2 &&
               IsCatalogueRate(pwfx->nSamplesPerSec);
    }

    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX* pwfx) override
    {
        if (!CheckInputFormat(pwfx)) return FALSE;
        m_wEncoding = EncodingOf(pwfx);
        return TRUE;
    }

    // Of the catalogue's 16 formats, the 8 mono ones.
    BOOL STDMETHODCALLTYPE CheckOutputFormat(const WAVEFORMATEX* pwfxOut) override
    {
        return EncodingOf(pwfxOut) != 0 && pwfxOut->nChannels == 1;
    }

    // The output keeps the input's rate and encoding.
    BOOL STDMETHODCALLTYPE CheckFormatPair(const WAVEFORMATEX* pwfxIn,
                                           const WAVEFORMATEX* pwfxOut) override
    {
        return CheckInputFormat(pwfxIn) && CheckOutputFormat(pwfxOut) &&
               EncodingOf(pwfxIn) == EncodingOf(pwfxOut) &&
               pwfxIn->nSamplesPerSec == pwfxOut->nSamplesPerSec;
    }

    BOOL STDMETHODCALLTYPE SetOutputFormat(const WAVEFORMATEX* pwfxOut) override
    {
        return CheckOutputFormat(pwfxOut) && EncodingOf(pwfxOut) == m_wEncoding;
    }

    BOOL STDMETHODCALLTYPE ProcessBuffers(const BYTE* pInput, LONG cInputFrames, BYTE* pOutput,
                                          LONG cOutputCapacity, LONG* pcFramesWritten) override
    {
        const LONG cFrames = cInputFrames < cOutputCapacity ? cInputFrames : cOutputCapacity;
        if (m_wEncoding == WAVE_FORMAT_IEEE_FLOAT)
        {
            const float* pIn = reinterpret_cast<const float*>(pInput);
            float* pOut = reinterpret_cast<float*>(pOutput);
            for (LONG i = 0; i < cFrames; ++i) pOut[i] = 0.5f * (pIn[2 * i] + pIn[2 * i + 1]);
        }
        else
        {
            const short* pIn = reinterpret_cast<const short*>(pInput);
            short* pOut = reinterpret_cast<short*>(pOutput);
            for (LONG i = 0; i < cFrames; ++i)
            {
                pOut[i] = static_cast<short>((pIn[2 * i] + pIn[2 * i + 1]) / 2);
            }
        }
        *pcFramesWritten = cFrames;
        return TRUE;
    }

private:
    WORD m_wEncoding = 0;
};

namespace
{
// The factory and its hand-over to the library, both while the DLL loads.
CBufToBufFactoryOf<CDownmix> g_Factory(CLSID_Downmix, L"Stereo Downmix",
                                       L"Mixes stereo audio down to mono");
[[maybe_unused]] const long g_hrAdded = CActiveMovieManager::AddFactory(&g_Factory);
}  // namespace
