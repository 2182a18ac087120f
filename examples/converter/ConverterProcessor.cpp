// The converter example's processor: formats, settings block, streaming and the tail.
#include "ConverterProcessor.h"

#include "Converter.h"
#include "FrameConversion.h"

namespace
{
// Frames converted at a time on the way in and out of the resampler.
const LONG kChunkFrames = 1024;

// Indexed by the quality value, so the order has to follow EResampleQuality: 0 draft, 1 standard,
// 2 high.
const WCHAR* const g_QualityLabels[kResampleQualityCount] = {L"Draft", L"Standard", L"High"};
// One enumerated parameter running from 0 to kResampleQualityCount - 1, which is 2, with standard
// (1) as its default. The table's size has to agree with the CParameterTableOf<1> base.
const SParameterDecl g_ConverterParameters[1] = {
    {{L"Quality", nullptr, 0.0f, static_cast<float>(kResampleQualityCount - 1),
      static_cast<float>(ResampleQualityStandard), PPK_ENUMERATED, 0},
     g_QualityLabels},
};
}  // namespace

// Both formats start out unsupported, so StartProcessing refuses until SetInputFormat and
// SetOutputFormat have succeeded.
CConverterProcessor::CConverterProcessor()
    : m_dwQuality(DefaultConverterSettings().m_dwQuality),
      m_dwOffered(DefaultConverterSettings().m_dwOfferedOutputs),
      m_nWorkChannels(0),
      m_bStreaming(false),
      m_nConfiguredIn(0),
      m_nConfiguredOut(0),
      m_nConfiguredChannels(0),
      m_dwConfiguredQuality(0)
{
    DeclareParameters(g_ConverterParameters);
}

LONG STDMETHODCALLTYPE CConverterProcessor::GetStateSize()
{
    return kConverterStateSize;
}

BOOL STDMETHODCALLTYPE CConverterProcessor::GetState(BYTE* pState, LONG cbState)
{
    // The size must match exactly; a larger buffer is refused as well.
    if (pState == nullptr || cbState != kConverterStateSize)
    {
        return FALSE;
    }
    SConverterSettings settings;
    settings.m_dwQuality = m_dwQuality.load();
    settings.m_dwOfferedOutputs = m_dwOffered.load();
    EncodeConverterState(settings, pState);
    return TRUE;
}

BOOL STDMETHODCALLTYPE CConverterProcessor::SetState(const BYTE* pState, LONG cbState)
{
    SConverterSettings settings;
    // Decoding goes to a local first, so a refused block leaves both live settings as they were.
    if (!DecodeConverterState(pState, cbState, &settings))
    {
        return FALSE;
    }
    m_dwQuality.store(settings.m_dwQuality);
    m_dwOffered.store(settings.m_dwOfferedOutputs);
    return TRUE;
}

float STDMETHODCALLTYPE CConverterProcessor::GetParameter(LONG nIndex)
{
    return nIndex == 0 ? static_cast<float>(m_dwQuality.load()) : 0.0f;
}

BOOL STDMETHODCALLTYPE CConverterProcessor::SetParameter(LONG nIndex, float fValue)
{
    // The range test is written as a negated "inside" so that NaN, which fails every comparison,
    // is refused too. Values from 0 up to but not including 3 pass and are truncated below: 2.7
    // selects quality 2.
    if (nIndex != 0 || !(fValue >= 0.0f && fValue < static_cast<float>(kResampleQualityCount)))
    {
        return FALSE;
    }
    m_dwQuality.store(static_cast<DWORD>(fValue));
    return TRUE;
}

BOOL STDMETHODCALLTYPE CConverterProcessor::CheckInputFormat(const WAVEFORMATEX* pwfx)
{
    SStreamFormat format;
    return DescribeConverterFormat(pwfx, &format);
}

BOOL STDMETHODCALLTYPE CConverterProcessor::SetInputFormat(const WAVEFORMATEX* pwfx)
{
    SStreamFormat format;
    if (!DescribeConverterFormat(pwfx, &format))
    {
        return FALSE;
    }
    // Reached only for a describable format; a refused one leaves the previous m_In in force.
    m_In = format;
    return TRUE;
}

BOOL STDMETHODCALLTYPE CConverterProcessor::CheckOutputFormat(const WAVEFORMATEX* pwfxOut)
{
    const int nPosition = CataloguePositionOf(pwfxOut);
    // The sign test has to come first, because -1 is no valid shift count. As an example, 16-bit
    // stereo at 44100 is position 2 and needs bit 0x4 in the mask. Formats outside the catalogue
    // fail here, although CheckFormatPair can accept them.
    return nPosition >= 0 && (m_dwOffered.load() & (1u << nPosition)) != 0;
}

BOOL STDMETHODCALLTYPE CConverterProcessor::CheckFormatPair(const WAVEFORMATEX* pwfxIn,
                                                            const WAVEFORMATEX* pwfxOut)
{
    return CanConvert(pwfxIn, pwfxOut, m_dwOffered.load());
}

BOOL STDMETHODCALLTYPE CConverterProcessor::SetOutputFormat(const WAVEFORMATEX* pwfxOut)
{
    SStreamFormat format;
    // The offered mask is not consulted here: any format the converter can describe is stored,
    // including rates outside the catalogue that CheckFormatPair lets through.
    if (!DescribeConverterFormat(pwfxOut, &format))
    {
        return FALSE;
    }
    m_Out = format;
    return TRUE;
}

BOOL STDMETHODCALLTYPE CConverterProcessor::GetOutputBufferFrames(LONG cInputFrames,
                                                                  LONG* pcOutputFrames)
{
    // A rate of 0 means that side's format has not been set yet, so no ratio exists to size the
    // buffer with.
    if (pcOutputFrames == nullptr || m_In.m_nSamplesPerSec == 0 || m_Out.m_nSamplesPerSec == 0)
    {
        return FALSE;
    }
    const LONG cFrames =
        ConvertedFrameBound(cInputFrames, m_In.m_nSamplesPerSec, m_Out.m_nSamplesPerSec);
    // ConvertedFrameBound answers 0 when the count does not fit in a LONG, which is passed on as a
    // failure with *pcOutputFrames untouched.
    if (cFrames <= 0)
    {
        return FALSE;
    }
    *pcOutputFrames = cFrames;
    return TRUE;
}

BOOL STDMETHODCALLTYPE CConverterProcessor::StartProcessing()
{
    // Cleared before any check, so that a failed start leaves ProcessBuffers and RenderTail
    // refusing calls.
    m_bStreaming = false;
    if (m_In.m_eFormat == SampleFormatUnsupported || m_Out.m_eFormat == SampleFormatUnsupported ||
        !CanMapChannels(m_In.m_nChannels, m_Out.m_nChannels))
    {
        return FALSE;
    }
    // Stereo to mono is mixed down by ReadFrames before resampling, and mono to stereo is
    // duplicated by WriteFrames after it, so in both cases the resampler filters a single channel.
    m_nWorkChannels = m_In.m_nChannels < m_Out.m_nChannels ? m_In.m_nChannels : m_Out.m_nChannels;
    // Read once: a host may change the quality during this call, and the comparison, Configure and
    // the remembered value must agree on one.
    const DWORD dwQuality = m_dwQuality.load();
    if (!m_Resampler.IsConfigured() || m_nConfiguredIn != m_In.m_nSamplesPerSec ||
        m_nConfiguredOut != m_Out.m_nSamplesPerSec || m_nConfiguredChannels != m_nWorkChannels ||
        m_dwConfiguredQuality != dwQuality)
    {
        // A failed Configure leaves the resampler unconfigured, so the next start comes back here
        // whatever the remembered values say.
        if (!m_Resampler.Configure(m_In.m_nSamplesPerSec, m_Out.m_nSamplesPerSec, m_nWorkChannels,
                                   static_cast<EResampleQuality>(dwQuality), kChunkFrames))
        {
            return FALSE;
        }
        m_nConfiguredIn = m_In.m_nSamplesPerSec;
        m_nConfiguredOut = m_Out.m_nSamplesPerSec;
        m_nConfiguredChannels = m_nWorkChannels;
        m_dwConfiguredQuality = dwQuality;
        // The configuration is already recorded at this point. If the buffers cannot be allocated,
        // the input rate is set to 0, which no accepted format has, so the next start configures
        // and allocates again instead of streaming with short buffers.
        try
        {
            m_InFrames.assign(static_cast<size_t>(kChunkFrames) * m_nWorkChannels, 0.0f);
            m_OutFrames.assign(static_cast<size_t>(kChunkFrames) * m_nWorkChannels, 0.0f);
        }
        catch (const std::bad_alloc&)
        {
            m_nConfiguredIn = 0;
            return FALSE;
        }
    }
    // Needed on both paths: when configuration was skipped, the resampler may still hold input
    // from the previous stream.
    m_Resampler.Reset();
    m_bStreaming = true;
    return TRUE;
}

BOOL STDMETHODCALLTYPE CConverterProcessor::StopProcessing()
{
    // Formats, filter and buffers are kept, so a restart with the same settings needs only the
    // Reset.
    m_bStreaming = false;
    return TRUE;
}

void CConverterProcessor::DrainInto(BYTE* pOutput, LONG cCapacity, LONG* pcWritten)
{
    // Runs until the output is full or the resampler has nothing to give. *pcWritten is both the
    // starting frame and the running total, which lets ProcessBuffers call this repeatedly on one
    // buffer.
    while (*pcWritten < cCapacity)
    {
        // Each pass is capped at one chunk because m_OutFrames holds no more than that.
        LONG cWant = cCapacity - *pcWritten;
        if (cWant > kChunkFrames)
        {
            cWant = kChunkFrames;
        }
        const LONG cRead = m_Resampler.Read(m_OutFrames.data(), cWant);
        // More input is needed before another frame can be computed or, after EndOfInput, the
        // stream is used up.
        if (cRead == 0)
        {
            return;
        }
        // The offset counts whole output frames: with 16-bit stereo (4 bytes a frame) and 100
        // frames written, the next go to byte 400.
        WriteFrames(m_OutFrames.data(), m_nWorkChannels, cRead,
                    pOutput + static_cast<size_t>(*pcWritten) * m_Out.m_nBlockAlign,
                    m_Out.m_eFormat, m_Out.m_nChannels);
        *pcWritten += cRead;
    }
}

BOOL STDMETHODCALLTYPE CConverterProcessor::ProcessBuffers(const BYTE* pInput, LONG cInputFrames,
                                                           BYTE* pOutput, LONG cOutputCapacity,
                                                           LONG* pcFramesWritten)
{
    // Null buffers are accepted when their frame count is 0.
    if (!m_bStreaming || pcFramesWritten == nullptr || cInputFrames < 0 || cOutputCapacity < 0 ||
        (pInput == nullptr && cInputFrames > 0) || (pOutput == nullptr && cOutputCapacity > 0))
    {
        return FALSE;
    }
    LONG cWritten = 0;
    // Input is taken in pieces that fit m_InFrames: 2500 frames go through as 1024, 1024 and 452.
    for (LONG iNext = 0; iNext < cInputFrames;)
    {
        LONG cChunk = cInputFrames - iNext;
        if (cChunk > kChunkFrames)
        {
            cChunk = kChunkFrames;
        }
        ReadFrames(pInput + static_cast<size_t>(iNext) * m_In.m_nBlockAlign, m_In.m_eFormat,
                   m_In.m_nChannels, cChunk, m_InFrames.data(), m_nWorkChannels);
        // Write may take only part of the chunk when its held input is full. Draining consumes
        // output and so makes room, after which the rest is offered again.
        for (LONG cTaken = 0; cTaken < cChunk;)
        {
            const LONG cNow = m_Resampler.Write(
                m_InFrames.data() + static_cast<size_t>(cTaken) * m_nWorkChannels, cChunk - cTaken);
            cTaken += cNow;
            const LONG cBefore = cWritten;
            DrainInto(pOutput, cOutputCapacity, &cWritten);
            if (cNow == 0 && cWritten == cBefore)
            {
                // The output buffer is full and the held input too: the buffer is
                // smaller than GetOutputBufferFrames asked for. Fail rather than drop.
                *pcFramesWritten = cWritten;
                return FALSE;
            }
        }
        iNext += cChunk;
    }
    // With no input frames the loop is skipped and this is the only drain; it collects output that
    // an earlier call had no room for.
    DrainInto(pOutput, cOutputCapacity, &cWritten);
    *pcFramesWritten = cWritten;
    return TRUE;
}

BOOL STDMETHODCALLTYPE CConverterProcessor::RenderTail(BYTE* pBuffer, LONG cFramesAvailable,
                                                       LONG* pcFramesWritten)
{
    if (pcFramesWritten == nullptr)
    {
        return FALSE;
    }
    *pcFramesWritten = 0;
    // The count is already 0 here, so a refusal also reports no frames.
    if (!m_bStreaming || pBuffer == nullptr || cFramesAvailable <= 0)
    {
        return FALSE;
    }
    // Repeating this on later calls only sets the same flag again. From here on the missing
    // look-ahead is read as silence, which releases the last frames.
    m_Resampler.EndOfInput();
    LONG cWritten = 0;
    DrainInto(pBuffer, cFramesAvailable, &cWritten);
    *pcFramesWritten = cWritten;
    // A tail longer than the buffer comes out over several calls; FALSE with a count of 0 tells
    // the caller that nothing is left.
    return cWritten > 0;
}
