// Every authoring base instantiated as a plug-in of each kind would use it, compiled for
// Microsoft's ABI without a C or C++ run time: what the object still needs from outside
// is checked by msvc_target_test.sh.
#include "PlugInBases.h"

namespace
{
// {5B2E7C1D-0A4F-4E6B-8D3C-9F1A2B3C4D5E}
const IID IID_IOwnControl = {
    0x5B2E7C1D, 0x0A4F, 0x4E6B, {0x8D, 0x3C, 0x9F, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}};
// {7C3F8D2E-1B5A-4F7C-9E4D-0A2B3C4D5E6F}
const CLSID CLSID_Bases = {
    0x7C3F8D2E, 0x1B5A, 0x4F7C, {0x9E, 0x4D, 0x0A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F}};

struct IOwnControl : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Touch() = 0;
};

class CInPlace final : public CInPlaceProcessorBase<CInPlace, IOwnControl>
{
public:
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE ProcessInPlace(BYTE*, LONG) override { return TRUE; }
    HRESULT STDMETHODCALLTYPE Touch() override { return S_OK; }
    void* QueryOwnInterface(REFIID riid)
    {
        return CPlugInInterfaceIds::Equal(riid, IID_IOwnControl) ? static_cast<IOwnControl*>(this)
                                                                 : nullptr;
    }
};

class CTimed final : public CTimedProcessorBase<CTimed>
{
public:
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE ProcessInPlace(BYTE*, LONG) override { return TRUE; }
    BOOL STDMETHODCALLTYPE ProcessInPlaceAt(LONGLONG, BYTE*, LONG) override { return TRUE; }
};

class CBufToBuf final : public CBufToBufProcessorBase<CBufToBuf>
{
public:
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE CheckOutputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE SetOutputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE ProcessBuffers(const BYTE*, LONG, BYTE*, LONG, LONG*) override
    {
        return TRUE;
    }
};

class CAsync final : public CAsyncProcessorBase<CAsync>
{
public:
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE CheckOutputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE SetOutputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE ProcessSample(IMediaSample*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE NotifyEndOfStream() override { return TRUE; }
};

class CWindowPage final : public CPageBase<CWindowPage, IPlugInPageWindow>
{
public:
    HWND STDMETHODCALLTYPE CreatePageWindow(HWND) override { return nullptr; }
    BOOL STDMETHODCALLTYPE DestroyPageWindow() override { return TRUE; }
};
}  // namespace

// Referenced from outside, so that nothing above is discarded.
CInPlaceFactoryOf<CInPlace> g_InPlaceFactory(CLSID_Bases, L"In place", L"");
CSynthFactoryOf<CTimed> g_SynthFactory(CLSID_Bases, L"Synth", L"");
CBufToBufFactoryOf<CBufToBuf> g_BufToBufFactory(CLSID_Bases, L"Buffer", L"");
CAsyncFactoryOf<CAsync> g_AsyncFactory(CLSID_Bases, L"Async", L"");
CPropPageFactoryOf<CWindowPage> g_PageFactory(CLSID_Bases, L"Page");

// Every slot of every object, called once.
extern "C" void ExerciseBases()
{
    IFilterFactory* const filterFactories[] = {&g_InPlaceFactory, &g_SynthFactory,
                                               &g_BufToBufFactory, &g_AsyncFactory};
    for (IFilterFactory* pFactory : filterFactories)
    {
        IUnknown* pObject = pFactory->CreateInstance();
        if (pObject == nullptr) continue;
        pObject->AddRef();
        IPlugInProcessor* pProcessor = nullptr;
        if (SUCCEEDED(pObject->QueryInterface(IID_IPlugInProcessor,
                                              reinterpret_cast<void**>(&pProcessor))))
        {
            CAUUID pages;
            pProcessor->GetPages(&pages);
            pProcessor->GetState(nullptr, pProcessor->GetStateSize());
            pProcessor->SetState(nullptr, 0);
            pProcessor->StartProcessing();
            LONG cWritten = 0;
            pProcessor->RenderTail(nullptr, 0, &cWritten);
            pProcessor->StopProcessing();
            pProcessor->Release();
        }
        pObject->Release();
    }
    IUnknown* pPage = g_PageFactory.CreateInstance();
    if (pPage != nullptr)
    {
        pPage->AddRef();
        pPage->Release();
    }
    g_PageFactory.GetResourceInstance();
}
