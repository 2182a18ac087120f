// CConvertingFilter: format negotiation and buffer sizing of the converting filters,
// built once for each of the two processor tails.
#include "ConvertingFilter.h"

#include <uuids.h>

#include <climits>

#include "PlugInCall.h"
#include "transforminputpin.h"
#include "transformoutputpin.h"

namespace
{
// Negotiates separate input and output formats with the processor and sizes the output buffers
// from its answer. CheckTransform puts a format pair to the processor, SetMediaType then records
// the frame sizes, and DecideBufferSize uses them to turn upstream bytes into input frames and
// output frames into bytes. The input format must therefore be set before buffers are sized.
const WAVEFORMATEX* WaveFormat(const CMediaType& mt)
{
    return mt.FormatLength() >= 16 ? reinterpret_cast<const WAVEFORMATEX*>(mt.Format()) : nullptr;
}

bool IsFramedAudio(const CMediaType* pmt)
{
    if (*pmt->Type() != MEDIATYPE_Audio || !pmt->Format()) return false;
    const WAVEFORMATEX* pwfx = WaveFormat(*pmt);
    // A zero block alignment is refused because frame counts are found by dividing by it.
    return pwfx && pwfx->nBlockAlign != 0;
}
}  // namespace

// The input block alignment starts at 1, so dividing by it is defined before a format is set.
template <class TProcessor>
CConvertingFilter<TProcessor>::CConvertingFilter(IFilterFactory* pFactory, LPUNKNOWN pUnkOuter,
                                                 HRESULT* phr, LONG cOutputBuffers)
    : CPlugInTransform(pFactory, pUnkOuter, phr),
      m_pConverter(static_cast<TProcessor*>(m_pProcessor)),
      m_nInputBlockAlign(1),
      m_nInputSamplesPerSec(0),
      m_cOutputBuffers(cOutputBuffers)
{
}

template <class TProcessor>
HRESULT CConvertingFilter<TProcessor>::GetMediaType(int iPosition, CMediaType* pmt)
{
    if (!pmt) return E_POINTER;
    return m_Catalogue.GetMediaType(iPosition, pmt, m_pConverter);
}

template <class TProcessor>
HRESULT CConvertingFilter<TProcessor>::CheckTransform(const CMediaType* pmtIn,
                                                      const CMediaType* pmtOut)
{
    if (!pmtIn || !pmtOut) return E_POINTER;
    // Both formats are checked first, so the processor is never asked about a null or unframed
    // one.
    if (!IsFramedAudio(pmtIn) || !IsFramedAudio(pmtOut)) return E_INVALIDARG;
    return PlugInAnswer(
        E_INVALIDARG,
        [&] { return m_pConverter->CheckFormatPair(WaveFormat(*pmtIn), WaveFormat(*pmtOut)); });
}

template <class TProcessor>
HRESULT CConvertingFilter<TProcessor>::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt)
{
    // The base goes first, and its failure leaves the input fields below untouched.
    const HRESULT hr = CPlugInTransform::SetMediaType(direction, pmt);
    if (FAILED(hr)) return hr;
    const WAVEFORMATEX* pwfx = reinterpret_cast<const WAVEFORMATEX*>(pmt->Format());
    if (direction == PINDIR_INPUT)
    {
        m_nInputBlockAlign = pwfx->nBlockAlign;
        m_nInputSamplesPerSec = static_cast<LONG>(pwfx->nSamplesPerSec);
        const WAVEFORMATEX* pwfxOut =
            m_pOutput ? WaveFormat(m_pOutput->CurrentMediaType()) : nullptr;
        // m_nBlockAlign must describe output frames, as buffer sizing multiplies by it. When the
        // input is set while the output pin already has a format, the output's value is put back.
        if (pwfxOut) SetBlockAlign(pwfxOut->nBlockAlign);
        return S_OK;
    }
    // The input rate, once known, stays in m_nSamplesPerSec even when the output runs at another
    // rate.
    if (m_nInputSamplesPerSec) m_nSamplesPerSec = m_nInputSamplesPerSec;
    return PlugInAnswer(E_INVALIDARG, [&] { return m_pConverter->SetOutputFormat(pwfx); });
}

template <class TProcessor>
HRESULT CConvertingFilter<TProcessor>::DecideBufferSize(IMemAllocator* pAllocator,
                                                        ALLOCATOR_PROPERTIES* pRequest)
{
    if (!pAllocator || !pRequest || !m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
    IMemAllocator* pUpstream = nullptr;
    HRESULT hr = m_pInput->GetAllocator(&pUpstream);
    if (FAILED(hr)) return hr;
    ALLOCATOR_PROPERTIES upstream = {};
    hr = pUpstream->GetProperties(&upstream);
    // Released before the result is tested, so the failure path drops the reference too.
    pUpstream->Release();
    if (FAILED(hr)) return hr;

    const LONG cInputFrames = upstream.cbBuffer / m_nInputBlockAlign;
    // Preset to the input count, so a processor that succeeds without writing it gets equal
    // lengths. For example, 17640 bytes at 4 per frame are 4410 frames; an answer of 8820 at 8
    // bytes per frame requests 70560 bytes.
    LONG cFrames = cInputFrames;
    hr = PlugInAnswer(E_FAIL,
                      [&] { return m_pConverter->GetOutputBufferFrames(cInputFrames, &cFrames); });
    if (FAILED(hr)) return hr;
    // Multiplied in 64 bits so that the limit test sees the true size: 300000000 frames of 8 bytes
    // are 2400000000, beyond LONG_MAX.
    const LONGLONG llBytes = static_cast<LONGLONG>(cFrames) * m_nBlockAlign;
    if (cFrames < 1 || llBytes > LONG_MAX) return E_FAIL;

    pRequest->cBuffers = m_cOutputBuffers;
    pRequest->cbBuffer = static_cast<LONG>(llBytes);
    ALLOCATOR_PROPERTIES granted = {};
    hr = pAllocator->SetProperties(pRequest, &granted);
    if (FAILED(hr)) return hr;
    // SetProperties can succeed yet grant less than was asked, so the grant is compared as well.
    if (granted.cbBuffer < pRequest->cbBuffer || granted.cBuffers < pRequest->cBuffers)
        return E_INVALIDARG;
    return S_OK;
}

// The member bodies are visible only in this source file, so a filter over another processor type
// needs its own instantiation here to link.
template class CConvertingFilter<IBufToBufProcessor>;
template class CConvertingFilter<IAsyncProcessor>;
