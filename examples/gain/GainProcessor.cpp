// The gain example's processor: formats, state block, control interface, processing.
#include "GainProcessor.h"

#include <objbase.h>

#include <cmath>

#include "GainState.h"

// A non-lock-free atomic could hide a lock, and the streaming thread might then wait for a control
// thread in the middle of a buffer.
static_assert(std::atomic<double>::is_always_lock_free, "the gain must be a lock-free atomic");
static_assert(std::atomic<float>::is_always_lock_free, "the peak must be a lock-free atomic");

namespace
{
// The limits are those SetGainDb enforces, and the default of 0 dB matches the constructor's
// m_dGainDb.
const SParameterDecl g_GainParameters[1] = {
    {{L"Gain", L"dB", static_cast<float>(kGainDbMin), static_cast<float>(kGainDbMax), 0.0f,
      PPK_CONTINUOUS, 0},
     nullptr},
};
}  // namespace

// The cached pair starts consistent, 0 dB with factor 1.0, so CurrentFactor is right before it has
// computed anything. The unsupported format makes StartProcessing and ProcessInPlace refuse until
// SetInputFormat succeeds.
CGainProcessor::CGainProcessor()
    : m_dGainDb(0.0),
      m_fPeak(0.0f),
      m_eFormat(SampleFormatUnsupported),
      m_nChannels(0),
      m_dFactorGainDb(0.0),
      m_fFactor(1.0f)
{
    DeclareParameters(g_GainParameters);
}

void* CGainProcessor::QueryOwnInterface(REFIID riid)
{
    // Each cast selects the base subobject for that interface. The result travels as void*, so
    // returning plain this could hand out the wrong vtable.
    if (IsEqualIID(riid, IID_IGainControl)) return static_cast<IGainControl*>(this);
    if (IsEqualIID(riid, IID_IGainMeter)) return static_cast<IGainMeter*>(this);
    return AnswerParameters(riid);
}

HRESULT STDMETHODCALLTYPE CGainProcessor::GetPages(CAUUID* pPages)
{
    if (pPages == nullptr)
    {
        return E_POINTER;
    }
    static const CLSID* const kPages[] = {&CLSID_GainPage, &CLSID_GainMeterPage};
    const ULONG cPages = sizeof(kPages) / sizeof(kPages[0]);
    // Set before the allocation so that a failure leaves the caller an empty list. On success the
    // caller owns the array and frees it with CoTaskMemFree.
    pPages->cElems = 0;
    pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(cPages * sizeof(GUID)));
    if (pPages->pElems == nullptr)
    {
        return E_OUTOFMEMORY;
    }
    for (ULONG i = 0; i < cPages; ++i)
    {
        pPages->pElems[i] = *kPages[i];
    }
    pPages->cElems = cPages;
    return S_OK;
}

LONG STDMETHODCALLTYPE CGainProcessor::GetStateSize()
{
    return kGainStateSize;
}

BOOL STDMETHODCALLTYPE CGainProcessor::GetState(BYTE* pState, LONG cbState)
{
    if (pState == nullptr || cbState != kGainStateSize)
    {
        return FALSE;
    }
    EncodeGainState(m_dGainDb.load(), pState);
    return TRUE;
}

BOOL STDMETHODCALLTYPE CGainProcessor::SetState(const BYTE* pState, LONG cbState)
{
    // Decoding goes into a local, so a refused block leaves the current gain untouched. An
    // accepted one reaches the sound at the next buffer.
    double dGainDb = 0.0;
    if (!DecodeGainState(pState, cbState, &dGainDb))
    {
        return FALSE;
    }
    m_dGainDb.store(dGainDb);
    return TRUE;
}

BOOL STDMETHODCALLTYPE CGainProcessor::CheckInputFormat(const WAVEFORMATEX* pwfx)
{
    return ClassifySampleFormat(pwfx) != SampleFormatUnsupported;
}

BOOL STDMETHODCALLTYPE CGainProcessor::SetInputFormat(const WAVEFORMATEX* pwfx)
{
    ESampleFormat eFormat = ClassifySampleFormat(pwfx);
    if (eFormat == SampleFormatUnsupported)
    {
        return FALSE;
    }
    // Reached only for a supported format; a refused one keeps the previous format and channel
    // count.
    m_eFormat = eFormat;
    m_nChannels = pwfx->nChannels;
    return TRUE;
}

BOOL STDMETHODCALLTYPE CGainProcessor::StartProcessing()
{
    return m_eFormat != SampleFormatUnsupported;
}

float CGainProcessor::CurrentFactor()
{
    // Relaxed order is enough because no other data is published along with the gain. The exact
    // comparison is intended: it asks whether the stored value changed, and the conversion is
    // repeated only then.
    double dGainDb = m_dGainDb.load(std::memory_order_relaxed);
    if (dGainDb != m_dFactorGainDb)
    {
        m_dFactorGainDb = dGainDb;
        m_fFactor = GainDbToLinear(dGainDb);
    }
    return m_fFactor;
}

BOOL STDMETHODCALLTYPE CGainProcessor::ProcessInPlace(BYTE* pBuffer, LONG cFrames)
{
    if (cFrames < 0 || (pBuffer == nullptr && cFrames > 0))
    {
        return FALSE;
    }
    // Read once, so a gain change during this call takes effect at the next buffer and never
    // partway through one.
    const float fFactor = CurrentFactor();
    // Channels are interleaved and share one factor, so the loops run over samples: 480 stereo
    // frames are 960 samples.
    const LONG cSamples = cFrames * m_nChannels;
    if (m_eFormat == SampleFormatPcm16)
    {
        SHORT* pSamples = reinterpret_cast<SHORT*>(pBuffer);
        int nPeak = 0;
        for (LONG i = 0; i < cSamples; ++i)
        {
            pSamples[i] = SaturateToPcm16(static_cast<float>(pSamples[i]) * fFactor);
            // Taken after saturation, so the meter sees what is really output. The int holds the
            // negation of -32768, which SHORT could not; that sample gives a peak of exactly 1.0.
            int nAbs = pSamples[i] < 0 ? -pSamples[i] : pSamples[i];
            nPeak = nAbs > nPeak ? nAbs : nPeak;
        }
        RaisePeak(static_cast<float>(nPeak) / 32768.0f);
        return TRUE;
    }
    if (m_eFormat == SampleFormatFloat32)
    {
        float* pSamples = reinterpret_cast<float*>(pBuffer);
        float fPeak = 0.0f;
        for (LONG i = 0; i < cSamples; ++i)
        {
            // Float samples are not clamped, so both the output and the reported peak can exceed
            // 1.0.
            pSamples[i] *= fFactor;
            float fAbs = std::fabs(pSamples[i]);
            fPeak = fAbs > fPeak ? fAbs : fPeak;
        }
        RaisePeak(fPeak);
        return TRUE;
    }
    return FALSE;
}

HRESULT STDMETHODCALLTYPE CGainProcessor::SetGainDb(double dGainDb)
{
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    // SetParameter relies on this check.
    if (!(dGainDb >= kGainDbMin && dGainDb <= kGainDbMax))
    {
        return E_INVALIDARG;
    }
    m_dGainDb.store(dGainDb);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CGainProcessor::GetGainDb(double* pdGainDb)
{
    if (pdGainDb == nullptr)
    {
        return E_POINTER;
    }
    *pdGainDb = m_dGainDb.load();
    return S_OK;
}

float STDMETHODCALLTYPE CGainProcessor::GetParameter(LONG nIndex)
{
    return nIndex == 0 ? static_cast<float>(m_dGainDb.load()) : 0.0f;
}

BOOL STDMETHODCALLTYPE CGainProcessor::SetParameter(LONG nIndex, float fValue)
{
    return nIndex == 0 && SUCCEEDED(SetGainDb(static_cast<double>(fValue)));
}

void CGainProcessor::RaisePeak(float fPeak)
{
    float fOld = m_fPeak.load(std::memory_order_relaxed);
    // A failed exchange reloads fOld, and the test runs again. If a meter resets 0.3 to 0 just
    // before a 0.5 is stored, the exchange fails, fOld becomes 0 and the retry stores 0.5. The
    // loop ends without a write once the stored peak is at least fPeak.
    while (fPeak > fOld && !m_fPeak.compare_exchange_weak(fOld, fPeak, std::memory_order_relaxed))
    {
    }
}

HRESULT STDMETHODCALLTYPE CGainProcessor::TakePeakLevel(float* pfPeak)
{
    if (pfPeak == nullptr)
    {
        return E_POINTER;
    }
    *pfPeak = m_fPeak.exchange(0.0f);
    return S_OK;
}
