// SameRateFloat.dll: 16-bit PCM in, 32-bit float out, at the input's rate and channel
// count, written as an author outside the library would write it.
#include <windows.h>
#include <mmreg.h>

#include <new>

#include "ActiveMovieManager.h"
#include "SameRateFloat.h"

namespace
{
// Serves one buffer-to-buffer processor that turns 16-bit PCM samples into 32-bit floats without
// changing rate or channel count. The factory is handed to the library while the DLL's globals are
// initialised, and it creates the processors. IsPcm16 and IsFloat32 decide every format question,
// and CheckFormatPair adds the comparison of the two sides. SetInputFormat must come first,
// because SetOutputFormat and ProcessBuffers depend on the channel count it stores.
bool IsPcm16(const WAVEFORMATEX* pwfx)
{
    return pwfx->wFormatTag == WAVE_FORMAT_PCM && pwfx->wBitsPerSample == 16 &&
           pwfx->nChannels >= 1 && pwfx->nChannels <= 2 && pwfx->nBlockAlign == 2 * pwfx->nChannels;
}

// The block size must agree with the channel count: 4 bytes for mono, 8 for stereo. An extensible
// format carries another tag and is refused, even when its subformat is float.
bool IsFloat32(const WAVEFORMATEX* pwfx)
{
    return pwfx->wFormatTag == WAVE_FORMAT_IEEE_FLOAT && pwfx->wBitsPerSample == 32 &&
           pwfx->nChannels >= 1 && pwfx->nChannels <= 2 && pwfx->nBlockAlign == 4 * pwfx->nChannels;
}

class CSameRateFloat final : public IBufToBufProcessor
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPlugInProcessor))
        {
            *ppv = static_cast<IBufToBufProcessor*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_cRef); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // Read into a local because the member is gone after delete this.
        const LONG cRef = InterlockedDecrement(&m_cRef);
        if (cRef == 0) delete this;
        return static_cast<ULONG>(cRef);
    }
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) override
    {
        if (pPages == nullptr) return E_POINTER;
        pPages->cElems = 0;
        pPages->pElems = nullptr;
        return S_OK;
    }
    LONG STDMETHODCALLTYPE GetStateSize() override { return 0; }
    BOOL STDMETHODCALLTYPE GetState(BYTE*, LONG) override { return TRUE; }
    // There is no state to restore, so only an empty block is accepted, matching GetStateSize.
    BOOL STDMETHODCALLTYPE SetState(const BYTE*, LONG cbState) override { return cbState == 0; }
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX* pwfx) override
    {
        return IsPcm16(pwfx);
    }
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX* pwfx) override
    {
        m_nChannels = pwfx->nChannels;
        return IsPcm16(pwfx);
    }
    BOOL STDMETHODCALLTYPE StartProcessing() override { return TRUE; }
    BOOL STDMETHODCALLTYPE RenderTail(BYTE*, LONG, LONG* pcFramesWritten) override
    {
        *pcFramesWritten = 0;
        return FALSE;
    }
    BOOL STDMETHODCALLTYPE StopProcessing() override { return TRUE; }
    BOOL STDMETHODCALLTYPE CheckOutputFormat(const WAVEFORMATEX* pwfxOut) override
    {
        return IsFloat32(pwfxOut);
    }
    BOOL STDMETHODCALLTYPE CheckFormatPair(const WAVEFORMATEX* pwfxIn,
                                           const WAVEFORMATEX* pwfxOut) override
    {
        // Both formats are checked before they are compared: 44100 Hz stereo PCM pairs with 44100
        // Hz stereo float, but not with 48000 Hz or mono.
        return IsPcm16(pwfxIn) && IsFloat32(pwfxOut) && pwfxIn->nChannels == pwfxOut->nChannels &&
               pwfxIn->nSamplesPerSec == pwfxOut->nSamplesPerSec;
    }
    BOOL STDMETHODCALLTYPE SetOutputFormat(const WAVEFORMATEX* pwfxOut) override
    {
        // Before SetInputFormat the stored channel count is 0, which no format accepted by
        // IsFloat32 has, so the call is refused.
        return IsFloat32(pwfxOut) && pwfxOut->nChannels == m_nChannels;
    }
    BOOL STDMETHODCALLTYPE GetOutputBufferFrames(LONG cInputFrames, LONG* pcOutputFrames) override
    {
        *pcOutputFrames = cInputFrames;
        // One frame out for each frame in, as the rate does not change; a zero or negative count
        // is answered with FALSE.
        return cInputFrames > 0;
    }
    BOOL STDMETHODCALLTYPE ProcessBuffers(const BYTE* pInput, LONG cInputFrames, BYTE* pOutput,
                                          LONG cOutputCapacity, LONG* pcFramesWritten) override
    {
        // Refused before anything is written, so the output never runs past its capacity. Zero
        // frames pass and report zero written.
        if (cInputFrames < 0 || cInputFrames > cOutputCapacity) return FALSE;
        const SHORT* pIn = reinterpret_cast<const SHORT*>(pInput);
        float* pOut = reinterpret_cast<float*>(pOutput);
        for (LONG i = 0; i < cInputFrames * static_cast<LONG>(m_nChannels); ++i)
        {
            // Dividing by 32768 maps -32768 to -1.0 and 16384 to 0.5, while 32767 stays just below
            // 1.0. A float holds each of these results exactly.
            pOut[i] = static_cast<float>(pIn[i]) / 32768.0f;
        }
        *pcFramesWritten = cInputFrames;
        return TRUE;
    }

private:
    ~CSameRateFloat() = default;

    // A new object has no reference yet; its receiver takes the first one.
    LONG m_cRef = 0;
    WORD m_nChannels = 0;
};

class CSameRateFloatFactory final : public IBufToBufFactory
{
public:
    const CLSID* STDMETHODCALLTYPE GetClsid() override { return &CLSID_SameRateFloat; }
    const WCHAR* STDMETHODCALLTYPE GetName() override { return L"Same-Rate Float"; }
    IUnknown* STDMETHODCALLTYPE CreateInstance() override
    {
        // With std::nothrow a failed allocation comes back as null instead of an exception
        // crossing the COM interface.
        return static_cast<IBufToBufProcessor*>(new (std::nothrow) CSameRateFloat());
    }
    const WCHAR* STDMETHODCALLTYPE GetDescription() override { return nullptr; }
    const WCHAR* STDMETHODCALLTYPE GetHelpFilePath() override { return nullptr; }
    DWORD STDMETHODCALLTYPE GetHelpFileTopic() override { return 0; }
};

CSameRateFloatFactory g_Factory;
// Must stay below g_Factory: initialisation follows the order of definition, and the library is
// given a pointer to that object.
[[maybe_unused]] const long g_hrAdded = CActiveMovieManager::AddFactory(&g_Factory);
}  // namespace
