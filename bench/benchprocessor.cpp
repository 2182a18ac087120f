// Common processor frame of the benchmarks.
#include "benchprocessor.h"

// Gives the benchmark processors their COM identity, lifetime and 16-bit PCM check, and leaves the
// processing to derived classes. The reference count starts at 0, so a new object belongs to
// nobody until the first AddRef or successful QueryInterface, and the Release that brings the
// count back to 0 deletes it.
CBenchProcessor::CBenchProcessor() : m_nChannels(2), m_cRef(0) {}

CBenchProcessor::~CBenchProcessor() = default;

HRESULT STDMETHODCALLTYPE CBenchProcessor::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPlugInProcessor)
    {
        *ppv = static_cast<IInPlaceProcessor*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CBenchProcessor::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

ULONG STDMETHODCALLTYPE CBenchProcessor::Release()
{
    const LONG cRef = InterlockedDecrement(&m_cRef);
    // The destructor is virtual, so this destroys the derived object. The count is returned from
    // the local copy because the members are gone by then.
    if (cRef == 0) delete this;
    return static_cast<ULONG>(cRef);
}

HRESULT STDMETHODCALLTYPE CBenchProcessor::GetPages(CAUUID* pPages)
{
    if (pPages == nullptr) return E_POINTER;
    pPages->cElems = 0;
    pPages->pElems = nullptr;
    return S_OK;
}

BOOL STDMETHODCALLTYPE CBenchProcessor::CheckInputFormat(const WAVEFORMATEX* pwfx)
{
    // Null is refused here, which also covers SetInputFormat. Frames must be packed: stereo needs
    // a block align of 4.
    return pwfx != nullptr && pwfx->wFormatTag == WAVE_FORMAT_PCM && pwfx->wBitsPerSample == 16 &&
           pwfx->nChannels >= 1 && pwfx->nBlockAlign == 2 * pwfx->nChannels;
}

BOOL STDMETHODCALLTYPE CBenchProcessor::SetInputFormat(const WAVEFORMATEX* pwfx)
{
    if (!CheckInputFormat(pwfx)) return FALSE;
    m_nChannels = pwfx->nChannels;
    return TRUE;
}

BOOL STDMETHODCALLTYPE CBenchProcessor::RenderTail(BYTE*, LONG, LONG* pcFramesWritten)
{
    if (pcFramesWritten != nullptr) *pcFramesWritten = 0;
    return FALSE;
}
