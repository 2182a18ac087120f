// Test converting filter: stereo to mono downmix, counters and configurable answers.
#include "StereoToMonoFilter.h"

#include <new>

#include "PcmTypes.h"
#include "transforminputpin.h"

// Mixes 16-bit stereo down to mono at the same sample rate, from an input sample into a separate
// output sample. During connection the input type is checked first, the single output type is
// derived from it, and the output buffers are sized from the configuration. Transform then checks
// the room in the output, mixes and sets the output length. As a test double it also counts calls,
// and its start, stop and quality hooks return results held in m_Counts without calling the base
// class.
const CLSID CLSID_DspStereoToMonoTest = {
    0x0b1b0e52, 0x4a8c, 0x4a53, {0x9d, 0x6e, 0x3c, 0x1f, 0x1e, 0x6a, 0x2b, 0x02}};

CStereoToMonoFilter* CStereoToMonoFilter::Make(const Config& config, LPUNKNOWN pUnkOuter)
{
    // Null here means that the allocation failed; this constructor has no result to report.
    return new (std::nothrow) CStereoToMonoFilter(config, pUnkOuter);
}

CStereoToMonoFilter::CStereoToMonoFilter(const Config& config, LPUNKNOWN pUnkOuter)
    : CTransformFilter(L"Stereo-to-mono test filter", pUnkOuter, CLSID_DspStereoToMonoTest),
      m_Config(config)
{
}

void CStereoToMonoFilter::Downmix(const BYTE* pIn, long cbIn, BYTE* pOut)
{
    // Takes whole four-byte frames only: with cbIn 10, the frames at 0 and 4 are mixed and the
    // last two bytes are ignored.
    for (long i = 0; i + 3 < cbIn; i += 4)
    {
        const int l = static_cast<SHORT>(pIn[i] | (pIn[i + 1] << 8));
        const int r = static_cast<SHORT>(pIn[i + 2] | (pIn[i + 3] << 8));
        // The sum is formed as int, so two samples of 32767 give 65534 and then 32767 without
        // overflow. Division rounds towards zero: -3 and 0 give -1.
        const USHORT m = static_cast<USHORT>(static_cast<SHORT>((l + r) / 2));
        // Output takes half the space, so the frame read at offset 4 is written at offset 2.
        pOut[i / 2] = static_cast<BYTE>(m & 0xff);
        pOut[i / 2 + 1] = static_cast<BYTE>(m >> 8);
    }
}

HRESULT CStereoToMonoFilter::CheckInputType(const CMediaType* mtIn)
{
    return IsPcm16(mtIn, 2) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CStereoToMonoFilter::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut)
{
    if (!IsPcm16(mtIn, 2) || !IsPcm16(mtOut, 1)) return VFW_E_TYPE_NOT_ACCEPTED;
    // No resampling is done, so the rates must match. The format tests above come first because
    // the WaveFormat results are dereferenced here without a null test.
    if (WaveFormat(mtIn)->nSamplesPerSec != WaveFormat(mtOut)->nSamplesPerSec)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CStereoToMonoFilter::DecideBufferSize(IMemAllocator* pAllocator,
                                              ALLOCATOR_PROPERTIES* pprop)
{
    if (!pAllocator || !pprop) return E_POINTER;
    // Works on a copy, so the caller's properties stay unchanged and fields not set below, such as
    // the prefix, are passed on.
    ALLOCATOR_PROPERTIES request = *pprop;
    request.cBuffers = m_Config.m_cOutputBuffers;
    request.cbBuffer = m_Config.m_cbOutputBuffer;
    if (request.cbAlign < 1) request.cbAlign = 1;
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = pAllocator->SetProperties(&request, &actual);
    if (FAILED(hr)) return hr;
    // An allocator may succeed and still grant less than was asked. Four buffers requested and
    // three granted counts as failure, while a larger grant is accepted.
    if (actual.cBuffers < request.cBuffers || actual.cbBuffer < request.cbBuffer) return E_FAIL;
    return S_OK;
}

HRESULT CStereoToMonoFilter::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    if (iPosition < 0) return E_INVALIDARG;
    if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
    // The offer depends on the input pin's current type: 44100 Hz stereo in gives 44100 Hz mono
    // out.
    const WAVEFORMATEX* pwfx = WaveFormat(&m_pInput->CurrentMediaType());
    if (!pwfx) return E_UNEXPECTED;
    *pMediaType = PcmType(1, pwfx->nSamplesPerSec);
    return S_OK;
}

HRESULT CStereoToMonoFilter::Transform(IMediaSample* pIn, IMediaSample* pOut)
{
    const LONG n = ++m_Counts.m_cTransform;
    // A dropped sample leaves before either buffer is touched, so the output data and length are
    // not set.
    if (m_Config.m_nDropEvery > 0 && n % m_Config.m_nDropEvery == 0) return S_FALSE;
    const long cbIn = pIn->GetActualDataLength();
    // Must precede the mixing, as Downmix does not know the size of the output: 4096 bytes in need
    // 2048 bytes out.
    if (cbIn / 2 > pOut->GetSize()) return E_FAIL;
    BYTE* pInData = nullptr;
    BYTE* pOutData = nullptr;
    HRESULT hr = pIn->GetPointer(&pInData);
    if (SUCCEEDED(hr)) hr = pOut->GetPointer(&pOutData);
    if (FAILED(hr)) return hr;
    Downmix(pInData, cbIn, pOutData);
    // Dividing by 4 first discards a partial frame: 10 bytes in give a length of 4, matching the
    // two samples written, where cbIn / 2 would give 5.
    return pOut->SetActualDataLength(cbIn / 4 * 2);
}

HRESULT CStereoToMonoFilter::StartStreaming()
{
    ++m_Counts.m_cStartStreaming;
    return m_Counts.m_hrStartStreaming;
}

HRESULT CStereoToMonoFilter::StopStreaming()
{
    ++m_Counts.m_cStopStreaming;
    return m_Counts.m_hrStopStreaming;
}

HRESULT CStereoToMonoFilter::BeginFlush()
{
    // Counted before forwarding, so the call shows up even if the base class fails; the other
    // forwarding hooks do the same.
    ++m_Counts.m_cBeginFlush;
    return CTransformFilter::BeginFlush();
}

HRESULT CStereoToMonoFilter::EndFlush()
{
    ++m_Counts.m_cEndFlush;
    return CTransformFilter::EndFlush();
}

HRESULT CStereoToMonoFilter::EndOfStream()
{
    ++m_Counts.m_cEndOfStream;
    return CTransformFilter::EndOfStream();
}

HRESULT CStereoToMonoFilter::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    ++m_Counts.m_cNewSegment;
    return CTransformFilter::NewSegment(tStart, tStop, dRate);
}

HRESULT CStereoToMonoFilter::AlterQuality(Quality)
{
    ++m_Counts.m_cAlterQuality;
    return m_Counts.m_hrAlterQuality;
}
