// The converting benchmarks' processors and factories.
#include "convertprocessors.h"

#include <new>

#include "benchformat.h"
#include "gainarithmetic.h"

namespace
{
// Applies a fixed stereo gain to 16-bit samples through two kinds of processor that share one
// template for reference counting and format answers. This check decides all of those answers, so
// input and output have the same format. The buffer-to-buffer processor writes into memory it is
// handed, while the asynchronous one fetches an output sample from its pin, fills it and delivers
// it. Both end in GainCopy, as do the direct calls they are compared with. Each factory creates a
// processor and remembers the newest.
bool IsBenchFormat(const WAVEFORMATEX* pwfx)
{
    // The null test comes first, so callers can pass their pointers on unchecked.
    return pwfx != nullptr && pwfx->wFormatTag == WAVE_FORMAT_PCM && pwfx->nChannels == 2 &&
           pwfx->wBitsPerSample == 16 && pwfx->nBlockAlign == g_cbBenchFrame &&
           pwfx->nSamplesPerSec == static_cast<DWORD>(g_nBenchRate);
}

// {5C2E61A0-4B8E-4E7B-9E0A-7A3C1D2B9F41}, {5C2E61A1-...}
const CLSID g_clsidBufToBuf = {
    0x5C2E61A0, 0x4B8E, 0x4E7B, {0x9E, 0x0A, 0x7A, 0x3C, 0x1D, 0x2B, 0x9F, 0x41}};
// Differs from the other id in the first field only, which is enough to keep the two filters
// apart.
const CLSID g_clsidAsync = {
    0x5C2E61A1, 0x4B8E, 0x4E7B, {0x9E, 0x0A, 0x7A, 0x3C, 0x1D, 0x2B, 0x9F, 0x41}};
}  // namespace

void GainCopy(const BYTE* pIn, BYTE* pOut, LONG cFrames, LONG lGainLeft, LONG lGainRight)
{
    // The length counts frames, not samples: 441 frames are 882 SHORT values on each side.
    ScaleStereoFrames(reinterpret_cast<const SHORT*>(pIn), reinterpret_cast<SHORT*>(pOut), cFrames,
                      lGainLeft, lGainRight);
}

// The count starts at 0, so a new processor belongs to nobody until someone calls AddRef. A
// matched AddRef and Release before that would delete it.
template <class TInterface>
TBenchConvertingProcessor<TInterface>::TBenchConvertingProcessor()
    : m_lGainLeft(g_lBenchGainLeft), m_lGainRight(g_lBenchGainRight), m_cRef(0)
{
}

template <class TInterface>
HRESULT STDMETHODCALLTYPE TBenchConvertingProcessor<TInterface>::QueryInterface(REFIID riid,
                                                                                void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IPlugInProcessor)
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = static_cast<TInterface*>(this);
    AddRef();
    return S_OK;
}

template <class TInterface>
ULONG STDMETHODCALLTYPE TBenchConvertingProcessor<TInterface>::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

template <class TInterface>
ULONG STDMETHODCALLTYPE TBenchConvertingProcessor<TInterface>::Release()
{
    const LONG cRef = InterlockedDecrement(&m_cRef);
    if (cRef == 0) delete this;
    return static_cast<ULONG>(cRef);
}

template <class TInterface>
HRESULT STDMETHODCALLTYPE TBenchConvertingProcessor<TInterface>::GetPages(CAUUID* pPages)
{
    if (pPages == nullptr) return E_POINTER;
    // An empty list with a null array leaves the caller nothing to free.
    pPages->cElems = 0;
    pPages->pElems = nullptr;
    return S_OK;
}

template <class TInterface>
BOOL STDMETHODCALLTYPE
TBenchConvertingProcessor<TInterface>::CheckInputFormat(const WAVEFORMATEX* pwfx)
{
    return IsBenchFormat(pwfx);
}

template <class TInterface>
BOOL STDMETHODCALLTYPE
TBenchConvertingProcessor<TInterface>::SetInputFormat(const WAVEFORMATEX* pwfx)
{
    // Nothing is stored, because only one format can be accepted.
    return IsBenchFormat(pwfx);
}

template <class TInterface>
BOOL STDMETHODCALLTYPE TBenchConvertingProcessor<TInterface>::RenderTail(BYTE*, LONG,
                                                                         LONG* pcFramesWritten)
{
    // A gain keeps no history, so no frames remain once the input ends.
    if (pcFramesWritten != nullptr) *pcFramesWritten = 0;
    return FALSE;
}

template <class TInterface>
BOOL STDMETHODCALLTYPE
TBenchConvertingProcessor<TInterface>::CheckOutputFormat(const WAVEFORMATEX* pwfxOut)
{
    return IsBenchFormat(pwfxOut);
}

template <class TInterface>
BOOL STDMETHODCALLTYPE TBenchConvertingProcessor<TInterface>::CheckFormatPair(
    const WAVEFORMATEX* pwfxIn, const WAVEFORMATEX* pwfxOut)
{
    return IsBenchFormat(pwfxIn) && IsBenchFormat(pwfxOut);
}

template <class TInterface>
BOOL STDMETHODCALLTYPE
TBenchConvertingProcessor<TInterface>::SetOutputFormat(const WAVEFORMATEX* pwfxOut)
{
    return IsBenchFormat(pwfxOut);
}

template <class TInterface>
BOOL STDMETHODCALLTYPE TBenchConvertingProcessor<TInterface>::GetOutputBufferFrames(
    LONG cInputFrames, LONG* pcOutputFrames)
{
    // One frame out for each frame in, which is the capacity ProcessBuffers later insists on.
    if (pcOutputFrames == nullptr) return FALSE;
    *pcOutputFrames = cInputFrames;
    return TRUE;
}

// The template's bodies are in this .cpp, so these lines generate them for code elsewhere. A
// processor on a further interface needs its own line.
template class TBenchConvertingProcessor<IBufToBufProcessor>;
template class TBenchConvertingProcessor<IAsyncProcessor>;

BOOL STDMETHODCALLTYPE CBenchBufToBufProcessor::ProcessBuffers(const BYTE* pInput,
                                                               LONG cInputFrames, BYTE* pOutput,
                                                               LONG cOutputCapacity,
                                                               LONG* pcFramesWritten)
{
    // Checked before any write, so a refusal leaves the output and the count as they were. Zero
    // frames pass and report 0 written.
    if (pcFramesWritten == nullptr || cInputFrames < 0 || cInputFrames > cOutputCapacity)
        return FALSE;
    GainCopy(pInput, pOutput, cInputFrames, m_lGainLeft, m_lGainRight);
    *pcFramesWritten = cInputFrames;
    return TRUE;
}

HRESULT STDMETHODCALLTYPE CBenchAsyncProcessor::SetOutputPin(CTransformOutputPin* pPin)
{
    // Must be set before samples or the end of stream arrive, since both are sent through this
    // pin.
    m_pPin = pPin;
    return S_OK;
}

// Does not check the room at pOutput, so the caller must make sure the input's actual length fits.
BOOL CBenchAsyncProcessor::DirectWork(IMediaSample* pInput, BYTE* pOutput)
{
    BYTE* pData = nullptr;
    if (FAILED(pInput->GetPointer(&pData))) return FALSE;
    GainCopy(pData, pOutput, pInput->GetActualDataLength() / g_cbBenchFrame, m_lGainLeft,
             m_lGainRight);
    return TRUE;
}

BOOL STDMETHODCALLTYPE CBenchAsyncProcessor::ProcessSample(IMediaSample* pSample)
{
    IMediaSample* pOut = nullptr;
    // Success brings a reference to pOut, which each later path has to release; on failure there
    // is nothing to release.
    HRESULT hr = CAsyncOutput::GetDeliveryBuffer(m_pPin, &pOut, nullptr, nullptr, 0);
    if (FAILED(hr))
    {
        ++m_cFailures;
        return FALSE;
    }
    BYTE* pData = nullptr;
    const LONG cbData = pSample->GetActualDataLength();
    // The order matters: the size test must come before DirectWork, which writes to pData without
    // a limit.
    if (cbData > pOut->GetSize() || FAILED(pOut->GetPointer(&pData)) || !DirectWork(pSample, pData))
    {
        pOut->Release();
        ++m_cFailures;
        return FALSE;
    }
    pOut->SetActualDataLength(cbData);
    REFERENCE_TIME rtStart = 0;
    REFERENCE_TIME rtEnd = 0;
    // An input without a time leaves the output's time unset instead of stamping it with zeros.
    if (SUCCEEDED(pSample->GetTime(&rtStart, &rtEnd))) pOut->SetTime(&rtStart, &rtEnd);
    hr = CAsyncOutput::Deliver(m_pPin, pOut);
    // Gives up this method's own reference, whatever Deliver returned.
    pOut->Release();
    // S_FALSE counts as a failed delivery here yet still returns TRUE below, as it is a success
    // code.
    if (hr != S_OK) ++m_cFailures;
    return SUCCEEDED(hr);
}

BOOL STDMETHODCALLTYPE CBenchAsyncProcessor::NotifyEndOfStream()
{
    return SUCCEEDED(CAsyncOutput::DeliverEndOfStream(m_pPin));
}

const CLSID* STDMETHODCALLTYPE CBenchBufToBufFactory::GetClsid()
{
    return &g_clsidBufToBuf;
}

IUnknown* STDMETHODCALLTYPE CBenchBufToBufFactory::CreateInstance()
{
    // m_pLast holds no reference, so it is valid only while someone else keeps the processor
    // alive. If the allocation fails, it is null and so is the result.
    m_pLast = new (std::nothrow) CBenchBufToBufProcessor();
    return static_cast<IBufToBufProcessor*>(m_pLast);
}

const CLSID* STDMETHODCALLTYPE CBenchAsyncFactory::GetClsid()
{
    return &g_clsidAsync;
}

IUnknown* STDMETHODCALLTYPE CBenchAsyncFactory::CreateInstance()
{
    // Uncounted, as in the other factory; a second call replaces the pointer without touching the
    // earlier processor.
    m_pLast = new (std::nothrow) CBenchAsyncProcessor();
    return static_cast<IAsyncProcessor*>(m_pLast);
}
