// The sine synth example's processor: formats and position-driven rendering.
#include "SineSynthProcessor.h"

#include <new>

#include "SineSynth.h"

// Mixes a tone, computed from the stream position, into audio buffers in place. SetInputFormat
// must first accept a layout, which the render loops then follow, and StartProcessing rewinds the
// running position. Both process calls end in ProcessInPlaceAt, which stores where its buffer
// ended, so a timed buffer also moves the starting point of the untimed one after it.
IUnknown* CSineSynthProcessor::Create()
{
    CSineSynthProcessor* pProcessor = new (std::nothrow) CSineSynthProcessor();
    // The new object has count 0, so the receiver must AddRef before any Release; a Release first
    // would wrap the unsigned count and the object would never be deleted. A failed allocation
    // passes through the cast as null.
    return static_cast<IPlugInTimedProcessor*>(pProcessor);
}

CSineSynthProcessor::CSineSynthProcessor()
    : m_cRef(0),
      m_eFormat(SampleFormatUnsupported),
      m_nChannels(0),
      m_nSamplesPerSec(0),
      m_llNextPosition(0)
{
}

HRESULT STDMETHODCALLTYPE CSineSynthProcessor::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
    {
        return E_POINTER;
    }
    // The three accepted identifiers yield the same pointer, which keeps the IUnknown identity
    // that COM requires.
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IPlugInProcessor) &&
        !IsEqualIID(riid, IID_IPlugInTimedProcessor))
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = static_cast<IPlugInTimedProcessor*>(this);
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE CSineSynthProcessor::AddRef()
{
    return ++m_cRef;
}

ULONG STDMETHODCALLTYPE CSineSynthProcessor::Release()
{
    // The atomic decrement lets just one thread see zero, and the local copy is needed because the
    // member is gone after the delete.
    ULONG cRef = --m_cRef;
    if (cRef == 0)
    {
        delete this;
    }
    return cRef;
}

HRESULT STDMETHODCALLTYPE CSineSynthProcessor::GetPages(CAUUID* pPages)
{
    if (pPages == nullptr)
    {
        return E_POINTER;
    }
    pPages->cElems = 0;
    pPages->pElems = nullptr;
    return S_OK;
}

// The tone is fixed, so there is no state to keep.
LONG STDMETHODCALLTYPE CSineSynthProcessor::GetStateSize()
{
    return 0;
}

BOOL STDMETHODCALLTYPE CSineSynthProcessor::GetState(BYTE* /*pState*/, LONG cbState)
{
    // Agrees with GetStateSize: a block of zero bytes succeeds and any other size is refused.
    return cbState == 0;
}

BOOL STDMETHODCALLTYPE CSineSynthProcessor::SetState(const BYTE* /*pState*/, LONG cbState)
{
    return cbState == 0;
}

BOOL STDMETHODCALLTYPE CSineSynthProcessor::CheckInputFormat(const WAVEFORMATEX* pwfx)
{
    return ClassifySampleFormat(pwfx) != SampleFormatUnsupported;
}

BOOL STDMETHODCALLTYPE CSineSynthProcessor::SetInputFormat(const WAVEFORMATEX* pwfx)
{
    // Classified into a local first, so a refused format leaves the previous one fully in force.
    ESampleFormat eFormat = ClassifySampleFormat(pwfx);
    if (eFormat == SampleFormatUnsupported)
    {
        return FALSE;
    }
    m_eFormat = eFormat;
    m_nChannels = pwfx->nChannels;
    m_nSamplesPerSec = pwfx->nSamplesPerSec;
    return TRUE;
}

BOOL STDMETHODCALLTYPE CSineSynthProcessor::StartProcessing()
{
    m_llNextPosition = 0;
    // Fails until SetInputFormat has accepted a format, though the position is rewound either way.
    return m_eFormat != SampleFormatUnsupported;
}

BOOL STDMETHODCALLTYPE CSineSynthProcessor::RenderTail(BYTE* /*pBuffer*/, LONG /*cFramesAvailable*/,
                                                       LONG* pcFramesWritten)
{
    // The tone rides on the input and ends with it.
    if (pcFramesWritten != nullptr)
    {
        *pcFramesWritten = 0;
    }
    return FALSE;
}

BOOL STDMETHODCALLTYPE CSineSynthProcessor::StopProcessing()
{
    return TRUE;
}

BOOL STDMETHODCALLTYPE CSineSynthProcessor::ProcessInPlace(BYTE* pBuffer, LONG cFrames)
{
    // After a timed buffer of 480 frames at position 1000, an untimed one starts at 1480.
    return ProcessInPlaceAt(m_llNextPosition, pBuffer, cFrames);
}

BOOL STDMETHODCALLTYPE CSineSynthProcessor::ProcessInPlaceAt(LONGLONG llPosition, BYTE* pBuffer,
                                                             LONG cFrames)
{
    // A null buffer is accepted with zero frames: the loops do not run, yet the position still
    // moves to llPosition.
    if (cFrames < 0 || (pBuffer == nullptr && cFrames > 0))
    {
        return FALSE;
    }
    if (m_eFormat == SampleFormatPcm16)
    {
        SHORT* pSamples = reinterpret_cast<SHORT*>(pBuffer);
        for (LONG i = 0; i < cFrames; ++i)
        {
            // Computed once per frame, so all channels get the same value. The peak is 0.25 *
            // 32768 = 8192; a sample of 30000 would reach 38192 and is saturated.
            float fTone = SineSynthValue(llPosition + i, m_nSamplesPerSec) * 32768.0f;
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
            // No clamp here: 0.9 plus a peak of 0.25 is stored as 1.15.
            float fTone = SineSynthValue(llPosition + i, m_nSamplesPerSec);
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
    // Reached only after rendering, so a refused call leaves the running position unchanged.
    m_llNextPosition = llPosition + cFrames;
    return TRUE;
}
