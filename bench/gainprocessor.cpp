// Stereo Q15 gain.
#include "gainprocessor.h"

#include "gainarithmetic.h"

CGainProcessor::CGainProcessor(LONG lGainLeft, LONG lGainRight)
    : m_lGainLeft(lGainLeft), m_lGainRight(lGainRight)
{
}

BOOL STDMETHODCALLTYPE CGainProcessor::ProcessInPlace(BYTE* pBuffer, LONG cFrames)
{
    if (cFrames <= 0) return TRUE;
    if (pBuffer == nullptr) return FALSE;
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
    for (LONG i = 0; i < cSamples; ++i) ps[i] = ScaleSample(ps[i], m_lGainLeft);
    return TRUE;
}
