// CGainDmo: types, buffer sizes and the gain from input buffer to output buffer.
#include "gaindmo.h"

#include <dmo.h>
#include <objbase.h>
#include <mmreg.h>
#include <uuids.h>

#include <new>

#include "gainarithmetic.h"

namespace
{

// Largest output buffer asked of the wrapper: 65536 stereo 16-bit frames, the largest
// buffer the benchmarks send, so that each input gives one output (larger ones are split
// into several).
const DWORD g_cbMaxOutput = 262144;

// DMO_INPUT_STREAMF_WHOLE_SAMPLES and DMO_OUTPUT_STREAMF_WHOLE_SAMPLES (both 1), which
// MinGW's headers lack.
const DWORD g_dwWholeSamples = 0x1;

// S_OK for 16-bit PCM in a WAVEFORMATEX block, else DMO_E_TYPE_NOT_ACCEPTED.
HRESULT CheckPcm16(const DMO_MEDIA_TYPE* pmt)
{
    // The size and pointer tests come before the block is read as a WAVEFORMATEX.
    if (pmt->majortype != MEDIATYPE_Audio || pmt->formattype != FORMAT_WaveFormatEx ||
        pmt->cbFormat < sizeof(WAVEFORMATEX) || pmt->pbFormat == nullptr)
        return DMO_E_TYPE_NOT_ACCEPTED;
    const WAVEFORMATEX* pwfx = reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat);
    // Requiring nBlockAlign to be twice a nonzero channel count (6 channels give 12) means that
    // m_nBlockAlign is never zero where ProcessInput and ProcessOutput divide by it.
    // WAVE_FORMAT_EXTENSIBLE is refused, even if it carries 16-bit PCM.
    if (pwfx->wFormatTag != WAVE_FORMAT_PCM || pwfx->wBitsPerSample != 16 || pwfx->nChannels == 0 ||
        pwfx->nBlockAlign != pwfx->nChannels * 2)
        return DMO_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

// The type and a copy of its format block (the DMO runtime's helpers, here without it).
HRESULT CopyDmoType(DMO_MEDIA_TYPE* pDest, const DMO_MEDIA_TYPE* pSource)
{
    *pDest = *pSource;
    // Cleared first, so that a failed allocation does not leave the copy pointing at the source's
    // block. In that case pUnk has no reference of its own either, so a failed copy must not go to
    // FreeDmoType; the setters see to this by leaving their set flag false.
    pDest->pbFormat = nullptr;
    if (pSource->cbFormat != 0)
    {
        pDest->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(pSource->cbFormat));
        if (pDest->pbFormat == nullptr) return E_OUTOFMEMORY;
        CopyMemory(pDest->pbFormat, pSource->pbFormat, pSource->cbFormat);
    }
    if (pDest->pUnk != nullptr) pDest->pUnk->AddRef();
    return S_OK;
}

// Undoes a successful CopyDmoType: frees the format block and drops the reference on pUnk.
// CoTaskMemFree takes null, so a type without a block is fine.
void FreeDmoType(DMO_MEDIA_TYPE* pmt)
{
    CoTaskMemFree(pmt->pbFormat);
    pmt->pbFormat = nullptr;
    pmt->cbFormat = 0;
    if (pmt->pUnk != nullptr) pmt->pUnk->Release();
    pmt->pUnk = nullptr;
}

// Use it just on a type that passed CheckPcm16, since the block's size is not tested here.
const WAVEFORMATEX* Wave(const DMO_MEDIA_TYPE& mt)
{
    return reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
}

}  // namespace

LONG CGainDmo::s_cLive = 0;

// The caller gets the inner unknown, not the IMediaObject, because an aggregating object must hold
// the one interface whose count really controls this object's life.
IUnknown* CGainDmo::Create(IUnknown* pUnkOuter)
{
    CGainDmo* pDmo = new (std::nothrow) CGainDmo(pUnkOuter);
    if (pDmo == nullptr) return nullptr;
    return &pDmo->m_Inner;
}

// The count starts at 1 for the pointer that Create returns. The outer object is kept without
// AddRef: it owns the inner unknown, and a reference back would be a cycle that keeps both alive.
CGainDmo::CGainDmo(IUnknown* pUnkOuter)
    : m_Inner(this),
      m_pOuter(pUnkOuter != nullptr ? pUnkOuter : &m_Inner),
      m_cRef(1),
      m_bInputSet(false),
      m_bOutputSet(false),
      m_mtInput(),
      m_mtOutput(),
      m_nBlockAlign(0),
      m_nChannels(0),
      m_pInput(nullptr),
      m_pbInput(nullptr),
      m_cbInput(0),
      m_cbConsumed(0),
      m_dwInputFlags(0),
      m_rtStart(0),
      m_rtLength(0),
      m_lGainLeft(g_lBenchGainLeft),
      m_lGainRight(g_lBenchGainRight)
{
    InterlockedIncrement(&s_cLive);
}

// The set flags decide whether a type owns anything; a type that was never set, was cleared or
// failed to copy is not freed.
CGainDmo::~CGainDmo()
{
    ReleaseInput();
    if (m_bInputSet) FreeDmoType(&m_mtInput);
    if (m_bOutputSet) FreeDmoType(&m_mtOutput);
    InterlockedDecrement(&s_cLive);
}

HRESULT STDMETHODCALLTYPE CGainDmo::CInner::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown)
        *ppv = static_cast<IUnknown*>(this);
    else if (riid == IID_IMediaObject)
        *ppv = static_cast<IMediaObject*>(m_pOwner);
    else
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Counts through the pointer handed out: for IUnknown this is the inner count, for
    // IMediaObject it is CGainDmo::AddRef, which passes it to the outer object, as aggregation
    // demands.
    static_cast<IUnknown*>(*ppv)->AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE CGainDmo::CInner::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_pOwner->m_cRef));
}

ULONG STDMETHODCALLTYPE CGainDmo::CInner::Release()
{
    // The result is kept in a local because the delete destroys this CInner too, being a member of
    // its owner.
    const LONG cRef = InterlockedDecrement(&m_pOwner->m_cRef);
    if (cRef == 0) delete m_pOwner;
    return static_cast<ULONG>(cRef);
}

// The three methods on IMediaObject go to m_pOuter, so that a client sees one identity and one
// count. Without an outer object m_pOuter is m_Inner, and the calls end there.
HRESULT STDMETHODCALLTYPE CGainDmo::QueryInterface(REFIID riid, void** ppv)
{
    return m_pOuter->QueryInterface(riid, ppv);
}

ULONG STDMETHODCALLTYPE CGainDmo::AddRef()
{
    return m_pOuter->AddRef();
}

ULONG STDMETHODCALLTYPE CGainDmo::Release()
{
    return m_pOuter->Release();
}

HRESULT STDMETHODCALLTYPE CGainDmo::GetStreamCount(DWORD* pcInputStreams, DWORD* pcOutputStreams)
{
    if (pcInputStreams == nullptr || pcOutputStreams == nullptr) return E_POINTER;
    *pcInputStreams = 1;
    *pcOutputStreams = 1;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CGainDmo::GetInputStreamInfo(DWORD dwInputStreamIndex, DWORD* pdwFlags)
{
    if (dwInputStreamIndex != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (pdwFlags == nullptr) return E_POINTER;
    *pdwFlags = g_dwWholeSamples;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CGainDmo::GetOutputStreamInfo(DWORD dwOutputStreamIndex, DWORD* pdwFlags)
{
    if (dwOutputStreamIndex != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (pdwFlags == nullptr) return E_POINTER;
    *pdwFlags = g_dwWholeSamples;
    return S_OK;
}

// No preferred input types: the upstream pin proposes.
HRESULT STDMETHODCALLTYPE CGainDmo::GetInputType(DWORD dwInputStreamIndex, DWORD, DMO_MEDIA_TYPE*)
{
    if (dwInputStreamIndex != 0) return DMO_E_INVALIDSTREAMINDEX;
    return DMO_E_NO_MORE_ITEMS;
}

// The output type is the input type.
HRESULT STDMETHODCALLTYPE CGainDmo::GetOutputType(DWORD dwOutputStreamIndex, DWORD dwTypeIndex,
                                                  DMO_MEDIA_TYPE* pmt)
{
    if (dwOutputStreamIndex != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!m_bInputSet) return DMO_E_TYPE_NOT_SET;
    if (dwTypeIndex != 0) return DMO_E_NO_MORE_ITEMS;
    // A null pmt just asks whether the index exists, so it succeeds without a copy.
    if (pmt == nullptr) return S_OK;
    return CopyDmoType(pmt, &m_mtInput);
}

// Clear is handled before pmt is looked at, so pmt may be null then. A test-only call ends after
// the check and leaves the current type alone.
HRESULT STDMETHODCALLTYPE CGainDmo::SetInputType(DWORD dwInputStreamIndex,
                                                 const DMO_MEDIA_TYPE* pmt, DWORD dwFlags)
{
    if (dwInputStreamIndex != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (dwFlags & DMO_SET_TYPEF_CLEAR)
    {
        if (m_bInputSet) FreeDmoType(&m_mtInput);
        m_bInputSet = false;
        return S_OK;
    }
    if (pmt == nullptr) return E_POINTER;
    const HRESULT hr = CheckPcm16(pmt);
    if (FAILED(hr) || (dwFlags & DMO_SET_TYPEF_TEST_ONLY)) return hr;
    // The old type is freed before the copy, so running out of memory leaves no input type set
    // rather than the former one.
    if (m_bInputSet) FreeDmoType(&m_mtInput);
    m_bInputSet = SUCCEEDED(CopyDmoType(&m_mtInput, pmt));
    if (!m_bInputSet) return E_OUTOFMEMORY;
    // Cached for the streaming calls, which then need not read the format block for each buffer.
    m_nBlockAlign = Wave(m_mtInput)->nBlockAlign;
    m_nChannels = Wave(m_mtInput)->nChannels;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CGainDmo::SetOutputType(DWORD dwOutputStreamIndex,
                                                  const DMO_MEDIA_TYPE* pmt, DWORD dwFlags)
{
    if (dwOutputStreamIndex != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (dwFlags & DMO_SET_TYPEF_CLEAR)
    {
        if (m_bOutputSet) FreeDmoType(&m_mtOutput);
        m_bOutputSet = false;
        return S_OK;
    }
    if (pmt == nullptr) return E_POINTER;
    // The input type must come first, because the output is compared with it.
    if (!m_bInputSet) return DMO_E_TYPE_NOT_SET;
    HRESULT hr = CheckPcm16(pmt);
    if (FAILED(hr)) return hr;
    const WAVEFORMATEX* pIn = Wave(m_mtInput);
    const WAVEFORMATEX* pOut = reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat);
    // Channels and rate suffice here: CheckPcm16 has fixed the sample size and, with the channels,
    // the block size. 44100 Hz in with 48000 Hz out is refused.
    if (pOut->nChannels != pIn->nChannels || pOut->nSamplesPerSec != pIn->nSamplesPerSec)
        return DMO_E_TYPE_NOT_ACCEPTED;
    if (dwFlags & DMO_SET_TYPEF_TEST_ONLY) return S_OK;
    if (m_bOutputSet) FreeDmoType(&m_mtOutput);
    m_bOutputSet = SUCCEEDED(CopyDmoType(&m_mtOutput, pmt));
    return m_bOutputSet ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CGainDmo::GetInputCurrentType(DWORD dwInputStreamIndex,
                                                        DMO_MEDIA_TYPE* pmt)
{
    if (dwInputStreamIndex != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (pmt == nullptr) return E_POINTER;
    if (!m_bInputSet) return DMO_E_TYPE_NOT_SET;
    // A deep copy with its own format block and reference, which the caller has to free.
    return CopyDmoType(pmt, &m_mtInput);
}

HRESULT STDMETHODCALLTYPE CGainDmo::GetOutputCurrentType(DWORD dwOutputStreamIndex,
                                                         DMO_MEDIA_TYPE* pmt)
{
    if (dwOutputStreamIndex != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (pmt == nullptr) return E_POINTER;
    if (!m_bOutputSet) return DMO_E_TYPE_NOT_SET;
    return CopyDmoType(pmt, &m_mtOutput);
}

// The smallest useful input is one frame, 4 bytes for stereo. An alignment of 1 means no demand.
HRESULT STDMETHODCALLTYPE CGainDmo::GetInputSizeInfo(DWORD dwInputStreamIndex, DWORD* pcbSize,
                                                     DWORD* pcbMaxLookahead, DWORD* pcbAlignment)
{
    if (dwInputStreamIndex != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (pcbSize == nullptr || pcbMaxLookahead == nullptr || pcbAlignment == nullptr)
        return E_POINTER;
    if (!m_bInputSet) return DMO_E_TYPE_NOT_SET;
    *pcbSize = m_nBlockAlign;
    *pcbMaxLookahead = 0;
    *pcbAlignment = 1;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CGainDmo::GetOutputSizeInfo(DWORD dwOutputStreamIndex, DWORD* pcbSize,
                                                      DWORD* pcbAlignment)
{
    if (dwOutputStreamIndex != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (pcbSize == nullptr || pcbAlignment == nullptr) return E_POINTER;
    if (!m_bOutputSet) return DMO_E_TYPE_NOT_SET;
    *pcbSize = g_cbMaxOutput;
    *pcbAlignment = 1;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CGainDmo::GetInputMaxLatency(DWORD, REFERENCE_TIME*)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CGainDmo::SetInputMaxLatency(DWORD, REFERENCE_TIME)
{
    return E_NOTIMPL;
}

// Drops the held input without producing output from it; both media types stay set.
HRESULT STDMETHODCALLTYPE CGainDmo::Flush()
{
    ReleaseInput();
    return S_OK;
}

// The gain carries nothing from one buffer to the next, so there is no state to reset.
HRESULT STDMETHODCALLTYPE CGainDmo::Discontinuity(DWORD dwInputStreamIndex)
{
    return dwInputStreamIndex == 0 ? S_OK : DMO_E_INVALIDSTREAMINDEX;
}

HRESULT STDMETHODCALLTYPE CGainDmo::AllocateStreamingResources()
{
    return S_OK;
}

// Lets go of an input still held when streaming ends, so that the caller's buffer is free again.
HRESULT STDMETHODCALLTYPE CGainDmo::FreeStreamingResources()
{
    ReleaseInput();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CGainDmo::GetInputStatus(DWORD dwInputStreamIndex, DWORD* dwFlags)
{
    if (dwInputStreamIndex != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (dwFlags == nullptr) return E_POINTER;
    *dwFlags = m_pInput == nullptr ? DMO_INPUT_STATUSF_ACCEPT_DATA : 0;
    return S_OK;
}

// Takes one buffer at a time and only remembers it: no samples are copied or scaled until
// ProcessOutput. The data must therefore stay unchanged until the input is released.
HRESULT STDMETHODCALLTYPE CGainDmo::ProcessInput(DWORD dwInputStreamIndex, IMediaBuffer* pBuffer,
                                                 DWORD dwFlags, REFERENCE_TIME rtTimestamp,
                                                 REFERENCE_TIME rtTimelength)
{
    if (dwInputStreamIndex != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (pBuffer == nullptr) return E_POINTER;
    if (!m_bInputSet || !m_bOutputSet) return DMO_E_TYPE_NOT_SET;
    if (m_pInput != nullptr) return DMO_E_NOTACCEPTING;
    BYTE* pb = nullptr;
    DWORD cb = 0;
    const HRESULT hr = pBuffer->GetBufferAndLength(&pb, &cb);
    if (FAILED(hr)) return hr;
    // The reference is taken after the last call that can fail, so the error returns have nothing
    // to undo.
    pBuffer->AddRef();
    m_pInput = pBuffer;
    m_pbInput = pb;
    // A partial frame at the end is cut off: with 4-byte frames, 4099 bytes count as 4096.
    m_cbInput = cb - cb % m_nBlockAlign;
    m_cbConsumed = 0;
    m_dwInputFlags = dwFlags;
    m_rtStart = rtTimestamp;
    m_rtLength = rtTimelength;
    return S_OK;
}

// Turns the held input, or as much of it as fits, into one output and releases the input when
// done. Without an input it returns S_FALSE, which tells the caller that there is nothing to
// fetch. An empty input still gives S_OK, with its flags and no data.
HRESULT STDMETHODCALLTYPE CGainDmo::ProcessOutput(DWORD, DWORD cOutputBufferCount,
                                                  DMO_OUTPUT_DATA_BUFFER* pOutputBuffers,
                                                  DWORD* pdwStatus)
{
    if (pOutputBuffers == nullptr || pdwStatus == nullptr) return E_POINTER;
    if (cOutputBufferCount != 1) return E_INVALIDARG;
    *pdwStatus = 0;
    DMO_OUTPUT_DATA_BUFFER& out = pOutputBuffers[0];
    out.dwStatus = 0;
    if (m_pInput == nullptr) return S_FALSE;
    // Taken before m_cbConsumed moves on; it marks the output that starts at the input's first
    // byte.
    const bool bFirst = m_cbConsumed == 0;
    DWORD cbOut = 0;
    if (out.pBuffer != nullptr)
    {
        BYTE* pbOut = nullptr;
        DWORD cbHave = 0;
        DWORD cbMax = 0;
        HRESULT hr = out.pBuffer->GetBufferAndLength(&pbOut, &cbHave);
        if (SUCCEEDED(hr)) hr = out.pBuffer->GetMaxLength(&cbMax);
        if (FAILED(hr)) return hr;
        // Output is appended behind data already in the buffer. The comparison keeps the unsigned
        // subtraction from wrapping.
        const DWORD cbRoom = cbMax > cbHave ? cbMax - cbHave : 0;
        cbOut = m_cbInput - m_cbConsumed;
        // Cut to whole frames, so that a split never separates the channels: 262144 bytes of room
        // take 262140 bytes of 6-byte frames. With 4-byte frames, 300000 bytes of input leave as
        // 262144 and then 37856.
        if (cbOut > cbRoom) cbOut = cbRoom - cbRoom % m_nBlockAlign;
        const SHORT* ps = reinterpret_cast<const SHORT*>(m_pbInput + m_cbConsumed);
        SHORT* pd = reinterpret_cast<SHORT*>(pbOut + cbHave);
        const DWORD cSamples = cbOut / 2;
        // Stereo has a gain for each side: 10000 becomes 9979 on the left and 9766 on the right.
        // Other channel counts use the left gain for every channel.
        if (m_nChannels == 2)
        {
            ScaleStereoFrames(ps, pd, static_cast<LONG>(cSamples / 2), m_lGainLeft, m_lGainRight);
        }
        else
        {
            for (DWORD i = 0; i < cSamples; ++i) pd[i] = ScaleSample(ps[i], m_lGainLeft);
        }
        // A failure here returns before m_cbConsumed is advanced, so the input stays held at the
        // same position.
        hr = out.pBuffer->SetLength(cbHave + cbOut);
        if (FAILED(hr)) return hr;
    }
    else
    {
        cbOut = m_cbInput - m_cbConsumed;  // no buffer: the output is discarded
    }
    m_cbConsumed += cbOut;
    // Time, length and sync point describe the start of the input, so later pieces of a split
    // input go out without them. The stamped length is that of the whole input, even if this
    // output holds just a part.
    if (bFirst)
    {
        if (m_dwInputFlags & DMO_INPUT_DATA_BUFFERF_SYNCPOINT)
            out.dwStatus |= DMO_OUTPUT_DATA_BUFFERF_SYNCPOINT;
        if (m_dwInputFlags & DMO_INPUT_DATA_BUFFERF_TIME)
        {
            out.dwStatus |= DMO_OUTPUT_DATA_BUFFERF_TIME;
            out.rtTimestamp = m_rtStart;
        }
        if (m_dwInputFlags & DMO_INPUT_DATA_BUFFERF_TIMELENGTH)
        {
            out.dwStatus |= DMO_OUTPUT_DATA_BUFFERF_TIMELENGTH;
            out.rtTimelength = m_rtLength;
        }
    }
    // INCOMPLETE asks the caller to call again for the rest. It needs progress: when the buffer
    // has no room for a frame, cbOut is 0 and the input is released with its remainder.
    if (m_cbConsumed < m_cbInput && cbOut != 0)
        out.dwStatus |= DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE;
    else
        ReleaseInput();
    return S_OK;
}

// Takes no lock; the object relies on its caller to serialise the streaming calls.
HRESULT STDMETHODCALLTYPE CGainDmo::Lock(LONG)
{
    return S_OK;
}

// May be called with no input held. The null m_pInput is what lets ProcessInput accept again;
// flags and times can stay, as the next input overwrites them.
void CGainDmo::ReleaseInput()
{
    if (m_pInput != nullptr) m_pInput->Release();
    m_pInput = nullptr;
    m_pbInput = nullptr;
    m_cbInput = 0;
    m_cbConsumed = 0;
}
