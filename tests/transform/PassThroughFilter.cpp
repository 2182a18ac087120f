// Test in-place filter: negation in place, counters and configurable answers.
#include "PassThroughFilter.h"

#include <new>

#include "PcmTypes.h"
#include "transinplaceinputpin.h"
#include "transinplaceoutputpin.h"

// Negates 16-bit samples where they lie and counts the calls that arrive. Receive notes the
// address of the incoming sample before handing it to the base class, and Transform compares
// addresses to tell whether it was given that sample or another one. The flush, segment and
// end-of-stream hooks count and then forward to the base class. The start, stop and quality hooks
// do not forward; they answer with results held in m_Counts, which a test can set beforehand.
const CLSID CLSID_DspPassThroughTest = {
    0x0b1b0e52, 0x4a8c, 0x4a53, {0x9d, 0x6e, 0x3c, 0x1f, 0x1e, 0x6a, 0x2b, 0x01}};

CPassThroughFilter* CPassThroughFilter::Make(const Config& config, LPUNKNOWN pUnkOuter)
{
    HRESULT hr = S_OK;
    CPassThroughFilter* pFilter = new (std::nothrow) CPassThroughFilter(config, pUnkOuter, &hr);
    if (pFilter && FAILED(hr))
    {
        // Construction can report failure only through hr. The object has no reference yet, so it
        // is deleted directly and not released.
        delete pFilter;
        return nullptr;
    }
    return pFilter;
}

CPassThroughFilter::CPassThroughFilter(const Config& config, LPUNKNOWN pUnkOuter, HRESULT* phr)
    : CTransInPlaceFilter(L"Pass-through test filter", pUnkOuter, CLSID_DspPassThroughTest, phr,
                          config.m_bModifiesData),
      m_Config(config),
      m_pReceived(nullptr)
{
}

void CPassThroughFilter::Negate(BYTE* pData, long cb)
{
    // Stops before an odd last byte: with cb 5, the samples at 0 and 2 are negated and byte 4
    // stays as it was.
    for (long i = 0; i + 1 < cb; i += 2)
    {
        const SHORT s = static_cast<SHORT>(pData[i] | (pData[i + 1] << 8));
        // Negating as int avoids overflow: -32768 becomes 32768, which is 0x8000 in 16 bits and so
        // reads as -32768 again.
        const USHORT n = static_cast<USHORT>(-static_cast<int>(s));
        pData[i] = static_cast<BYTE>(n & 0xff);
        pData[i + 1] = static_cast<BYTE>(n >> 8);
    }
}

HRESULT CPassThroughFilter::CheckInputType(const CMediaType* pmt)
{
    return IsPcm16(pmt, 0) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CPassThroughFilter::Receive(IMediaSample* pSample)
{
    m_pReceived = pSample;
    const HRESULT hr = CTransInPlaceFilter::Receive(pSample);
    // Cleared so that a later Transform is not compared with a sample whose Receive has ended. No
    // reference is held, since the pointer is never dereferenced.
    m_pReceived = nullptr;
    return hr;
}

HRESULT CPassThroughFilter::Transform(IMediaSample* pSample)
{
    const LONG n = ++m_Counts.m_cTransform;
    if (pSample != m_pReceived) ++m_Counts.m_cCopies;
    // n counts from 1, so with m_nDropEvery 3 the calls 3, 6 and 9 are dropped. A dropped sample
    // has already been counted, also as a copy if it was one, but its data is not negated.
    if (m_Config.m_nDropEvery > 0 && n % m_Config.m_nDropEvery == 0) return S_FALSE;
    BYTE* pData = nullptr;
    const HRESULT hr = pSample->GetPointer(&pData);
    if (FAILED(hr)) return hr;
    Negate(pData, pSample->GetActualDataLength());
    return S_OK;
}

HRESULT CPassThroughFilter::StartStreaming()
{
    ++m_Counts.m_cStartStreaming;
    return m_Counts.m_hrStartStreaming;
}

HRESULT CPassThroughFilter::StopStreaming()
{
    ++m_Counts.m_cStopStreaming;
    return m_Counts.m_hrStopStreaming;
}

HRESULT CPassThroughFilter::EndOfStream()
{
    ++m_Counts.m_cEndOfStream;
    return CTransInPlaceFilter::EndOfStream();
}

HRESULT CPassThroughFilter::BeginFlush()
{
    ++m_Counts.m_cBeginFlush;
    return CTransInPlaceFilter::BeginFlush();
}

HRESULT CPassThroughFilter::EndFlush()
{
    ++m_Counts.m_cEndFlush;
    return CTransInPlaceFilter::EndFlush();
}

HRESULT CPassThroughFilter::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    ++m_Counts.m_cNewSegment;
    return CTransInPlaceFilter::NewSegment(tStart, tStop, dRate);
}

IMemAllocator* CPassThroughFilter::InputAllocator() const
{
    return m_pInput ? InputPin()->PeekAllocator() : nullptr;
}

IMemAllocator* CPassThroughFilter::OutputAllocator() const
{
    return m_pOutput ? OutputPin()->PeekAllocator() : nullptr;
}

HRESULT CPassThroughFilter::AlterQuality(Quality)
{
    // The quality message itself is ignored; only the count and the configured answer matter.
    ++m_Counts.m_cAlterQuality;
    return m_Counts.m_hrAlterQuality;
}
