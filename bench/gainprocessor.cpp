// Stereo Q15 gain.
#include "gainprocessor.h"

#include "gainarithmetic.h"

CGainProcessor::CGainProcessor(LONG lGainLeft, LONG lGainRight)
    : m_lGainLeft(lGainLeft), m_lGainRight(lGainRight)
{
}

BOOL STDMETHODCALLTYPE CGainProcessor::ProcessInPlace(BYTE* pBuffer, LONG cFrames)
{
    // Tested before the pointer, so an empty buffer succeeds even when pBuffer is null.
    if (cFrames <= 0) return TRUE;
    if (pBuffer == nullptr) return FALSE;
    SHORT* ps = reinterpret_cast<SHORT*>(pBuffer);
    if (m_nChannels == 2)
    {
        ScaleStereoFrames(ps, ps, cFrames, m_lGainLeft, m_lGainRight);
        return TRUE;
    }
    // Interleaved samples, not frames: 441 frames of six channels make 2646 passes of the loop.
    const LONG cSamples = cFrames * m_nChannels;
    for (LONG i = 0; i < cSamples; ++i) ps[i] = ScaleSample(ps[i], m_lGainLeft);
    return TRUE;
}
