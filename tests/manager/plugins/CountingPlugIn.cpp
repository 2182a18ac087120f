// A minimal in-place plug-in as an author writes it for dshowproxy_add_plugin: one
// factory, handed to the library while the DLL loads, whose processors leave the audio
// as it is. Built twice; PLUGIN_INDEX makes the class identifiers differ.
#include <windows.h>

#include <new>

#include "ActiveMovieManager.h"

namespace
{

// {9D3C1A40-6E2B-4F7A-B5C8-00000000000n}
const CLSID kClsid = {0x9D3C1A40, 0x6E2B, 0x4F7A, {0xB5, 0xC8, 0, 0, 0, 0, 0, PLUGIN_INDEX}};

// The count starts at 0, so a new processor has no owner until its first QueryInterface or AddRef.
// QueryInterface takes it to 1, and the Release that brings it back to 0 deletes the object.
class CProcessor final : public IInPlaceProcessor
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid != IID_IUnknown && riid != IID_IPlugInProcessor)
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IInPlaceProcessor*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override
    {
        return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
    }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG cRef = InterlockedDecrement(&m_cRef);
        // The count returned below is the local copy, because m_cRef is gone once the object has
        // deleted itself.
        if (cRef == 0) delete this;
        return static_cast<ULONG>(cRef);
    }

    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) override
    {
        // An empty list needs both fields: the count says there is nothing to read, and the null
        // pointer gives a caller that frees the array nothing to free.
        pPages->cElems = 0;
        pPages->pElems = nullptr;
        return S_OK;
    }
    LONG STDMETHODCALLTYPE GetStateSize() override { return 0; }
    BOOL STDMETHODCALLTYPE GetState(BYTE*, LONG) override { return TRUE; }
    BOOL STDMETHODCALLTYPE SetState(const BYTE*, LONG) override { return TRUE; }
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE StartProcessing() override { return TRUE; }
    // FALSE here, unlike the other BOOL methods: this processor adds no audio after its input
    // ends.
    BOOL STDMETHODCALLTYPE RenderTail(BYTE*, LONG, LONG*) override { return FALSE; }
    BOOL STDMETHODCALLTYPE StopProcessing() override { return TRUE; }
    BOOL STDMETHODCALLTYPE ProcessInPlace(BYTE*, LONG) override { return TRUE; }

private:
    volatile LONG m_cRef = 0;
};

class CFactory : public IInPlaceFactory
{
public:
    const CLSID* STDMETHODCALLTYPE GetClsid() override { return &kClsid; }
    const WCHAR* STDMETHODCALLTYPE GetName() override { return L"Counting plug-in"; }
    IUnknown* STDMETHODCALLTYPE CreateInstance() override
    {
        // The nothrow form turns a failed allocation into a null return, so no exception leaves
        // through the COM-style interface.
        return new (std::nothrow) CProcessor();
    }
    const WCHAR* STDMETHODCALLTYPE GetDescription() override { return nullptr; }
    const WCHAR* STDMETHODCALLTYPE GetHelpFilePath() override { return nullptr; }
    DWORD STDMETHODCALLTYPE GetHelpFileTopic() override { return 0; }
};

CFactory g_Factory;
// Initialising this constant is what makes the call, as the DLL's globals are set up. g_Factory is
// defined above it and is therefore ready when its address is handed over.
const HRESULT g_hrAdded = CActiveMovieManager::AddFactory(&g_Factory);

}  // namespace
