// The sine synth example's processor: formats and position-driven rendering.
#include "SineSynthProcessor.h"

#include "SineSynth.h"

namespace
{
// The rows must stay in the order of ESineSynthParameter, whose values ProcessInPlaceAt uses to
// look them up. The defaults are the constants the short form of SineSynthValue uses, so a new
// synth renders that tone.
const SParameterDecl g_SineParameters[kSineParamCount] = {
    {{L"Frequency", L"Hz", 20.0f, 20000.0f, static_cast<float>(kSineFrequencyHz), PPK_CONTINUOUS,
      PPF_LOGARITHMIC},
     nullptr},
    {{L"Level", nullptr, 0.0f, 1.0f, static_cast<float>(kSineLevel), PPK_CONTINUOUS, 0}, nullptr},
};
}  // namespace

// Until SetInputFormat accepts a format, m_eFormat makes StartProcessing and ProcessInPlaceAt
// return FALSE.
CSineSynthProcessor::CSineSynthProcessor()
    : m_eFormat(SampleFormatUnsupported), m_nChannels(0), m_nSamplesPerSec(0), m_llNextPosition(0)
{
    DeclareParameters(g_SineParameters);
}

BOOL STDMETHODCALLTYPE CSineSynthProcessor::CheckInputFormat(const WAVEFORMATEX* pwfx)
{
    return ClassifySampleFormat(pwfx) != SampleFormatUnsupported;
}

BOOL STDMETHODCALLTYPE CSineSynthProcessor::SetInputFormat(const WAVEFORMATEX* pwfx)
{
    ESampleFormat eFormat = ClassifySampleFormat(pwfx);
    if (eFormat == SampleFormatUnsupported)
    {
        return FALSE;
    }
    // The three fields change together and only after the format is accepted, so a refusal leaves
    // the previous set whole.
    m_eFormat = eFormat;
    m_nChannels = pwfx->nChannels;
    m_nSamplesPerSec = pwfx->nSamplesPerSec;
    return TRUE;
}

BOOL STDMETHODCALLTYPE CSineSynthProcessor::StartProcessing()
{
    m_llNextPosition = 0;
    return m_eFormat != SampleFormatUnsupported;
}

BOOL STDMETHODCALLTYPE CSineSynthProcessor::ProcessInPlace(BYTE* pBuffer, LONG cFrames)
{
    // ProcessInPlaceAt moves m_llNextPosition forward itself, so consecutive untimed buffers join
    // without a gap in the tone.
    return ProcessInPlaceAt(m_llNextPosition, pBuffer, cFrames);
}

BOOL STDMETHODCALLTYPE CSineSynthProcessor::ProcessInPlaceAt(LONGLONG llPosition, BYTE* pBuffer,
                                                             LONG cFrames)
{
    // A null buffer is accepted with zero frames, where the loops do not run.
    if (cFrames < 0 || (pBuffer == nullptr && cFrames > 0))
    {
        return FALSE;
    }
    const double dFrequencyHz = ParameterValue(SineParamFrequency);
    const double dLevel = ParameterValue(SineParamLevel);
    if (m_eFormat == SampleFormatPcm16)
    {
        SHORT* pSamples = reinterpret_cast<SHORT*>(pBuffer);
        for (LONG i = 0; i < cFrames; ++i)
        {
            // Scaled to 16-bit units: the default level 0.25 peaks at 8192. It is computed once
            // per frame and added to every channel of it.
            float fTone =
                SineSynthValue(llPosition + i, m_nSamplesPerSec, dFrequencyHz, dLevel) * 32768.0f;
            // The pointer advances with the channel and is not reset per frame, so it walks the
            // interleaved buffer. A sample of 30000 plus a tone of 8192 is 38192, which saturates
            // to 32767.
            for (WORD c = 0; c < m_nChannels; ++c, ++pSamples)
            {
                *pSamples = SaturateToPcm16(static_cast<float>(*pSamples) + fTone);
            }
        }
    }
    else if (m_eFormat == SampleFormatFloat32)
    {
        float* pSamples = reinterpret_cast<float*>(pBuffer);
        for (LONG i = 0; i < cFrames; ++i)
        {
            // Already in full scale, so no scaling is needed, and the sum may exceed 1.0.
            float fTone = SineSynthValue(llPosition + i, m_nSamplesPerSec, dFrequencyHz, dLevel);
            for (WORD c = 0; c < m_nChannels; ++c, ++pSamples)
            {
                *pSamples += fTone;
            }
        }
    }
    else
    {
        return FALSE;
    }
    // Timed buffers move the position too: 480 frames at 1000 leave 1480 for a following untimed
    // buffer. A refused call returns earlier and leaves it alone.
    m_llNextPosition = llPosition + cFrames;
    return TRUE;
}
