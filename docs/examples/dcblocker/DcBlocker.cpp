// A DC blocker, in place: y[n] = x[n] - x[n-1] + 0.995 y[n-1] on every channel, for 16-bit
// PCM and 32-bit float input of 1 to 8 channels at any rate. No state, no pages.
#include "PlugInBases.h"

// {09CFF23B-65B7-4A0F-A7FB-0BF062578CD3}
static const CLSID CLSID_DcBlocker = {
    0x09CFF23B, 0x65B7, 0x4A0F, {0xA7, 0xFB, 0x0B, 0xF0, 0x62, 0x57, 0x8C, 0xD3}};

namespace
{
const int kMaxChannels = 8;
const float kPole = 0.995f;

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
}  // namespace

// Called by the library on its streaming thread for every buffer, one call at a time.
class CDcBlocker final : public CInPlaceProcessorBase<CDcBlocker>
{
public:
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX* pwfx) override
    {
        return EncodingOf(pwfx) != 0 && pwfx->nChannels >= 1 && pwfx->nChannels <= kMaxChannels &&
               pwfx->nBlockAlign == pwfx->nChannels * pwfx->wBitsPerSample / 8;
    }

    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX* pwfx) override
    {
        if (!CheckInputFormat(pwfx)) return FALSE;
        m_wEncoding = EncodingOf(pwfx);
        m_nChannels = pwfx->nChannels;
        return TRUE;
    }

    // A new stream starts from silence.
    BOOL STDMETHODCALLTYPE StartProcessing() override
    {
        for (int c = 0; c < kMaxChannels; ++c)
        {
            m_fLastIn[c] = 0.0f;
            m_fLastOut[c] = 0.0f;
        }
        return TRUE;
    }

    BOOL STDMETHODCALLTYPE ProcessInPlace(BYTE* pBuffer, LONG cFrames) override
    {
        const LONG cSamples = cFrames * m_nChannels;
        if (m_wEncoding == WAVE_FORMAT_IEEE_FLOAT)
        {
            float* pSamples = reinterpret_cast<float*>(pBuffer);
            for (LONG i = 0; i < cSamples; ++i) pSamples[i] = Filter(i % m_nChannels, pSamples[i]);
            return TRUE;
        }
        short* pSamples = reinterpret_cast<short*>(pBuffer);
        for (LONG i = 0; i < cSamples; ++i)
        {
            float fOut = Filter(i % m_nChannels, pSamples[i] / 32768.0f) * 32768.0f;
            fOut = fOut > 32767.0f ? 32767.0f : fOut < -32768.0f ? -32768.0f : fOut;
            pSamples[i] = static_cast<short>(fOut);
        }
        return TRUE;
    }

private:
    float Filter(int iChannel, float fIn)
    {
        const float fOut = fIn - m_fLastIn[iChannel] + kPole * m_fLastOut[iChannel];
        m_fLastIn[iChannel] = fIn;
        // Below the smallest normal float the state is silence, not a slow subnormal.
        m_fLastOut[iChannel] = fOut > -1e-30f && fOut < 1e-30f ? 0.0f : fOut;
        return fOut;
    }

    WORD m_wEncoding = 0;
    WORD m_nChannels = 1;
    float m_fLastIn[kMaxChannels] = {};
    float m_fLastOut[kMaxChannels] = {};
};

namespace
{
// The factory and its hand-over to the library, both while the DLL loads.
CInPlaceFactoryOf<CDcBlocker> g_Factory(CLSID_DcBlocker, L"DC Blocker",
                                        L"Removes the DC offset of 16-bit and float audio");
[[maybe_unused]] const long g_hrAdded = CActiveMovieManager::AddFactory(&g_Factory);
}  // namespace
