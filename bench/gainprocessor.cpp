// Stereo Q15 gain.
#include "gainprocessor.h"

namespace {

inline SHORT ScaleSample(SHORT sIn, LONG lGain)
{
    LONG l = (static_cast<LONG>(sIn) * lGain + 0x4000) >> 15;
    if (l > 32767)
        l = 32767;
    else if (l < -32768)
        l = -32768;
    return static_cast<SHORT>(l);
}

}  // namespace

CGainProcessor::CGainProcessor(LONG lGainLeft, LONG lGainRight)
    : m_lGainLeft(lGainLeft), m_lGainRight(lGainRight)
{
}

BOOL STDMETHODCALLTYPE CGainProcessor::ProcessInPlace(BYTE* pBuffer, LONG cFrames)
{
    if (cFrames <= 0)
        return TRUE;
    if (pBuffer == nullptr)
        return FALSE;
    SHORT* ps = reinterpret_cast<SHORT*>(pBuffer);
    if (m_nChannels == 2)
    {
        for (LONG i = 0; i < cFrames; ++i)
        {
            ps[2 * i] = ScaleSample(ps[2 * i], m_lGainLeft);
            ps[2 * i + 1] = ScaleSample(ps[2 * i + 1], m_lGainRight);
        }
        return TRUE;
    }
    const LONG cSamples = cFrames * m_nChannels;
    for (LONG i = 0; i < cSamples; ++i)
        ps[i] = ScaleSample(ps[i], m_lGainLeft);
    return TRUE;
}
