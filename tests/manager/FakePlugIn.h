// Test doubles of the plug-in side: factories of every kind that record their calls, and
// an in-place processor whose answers are fixed per test. All are test-owned objects.
#pragma once

#include <string>
#include <vector>

#include "ActiveMovieManager.h"

// Answered only by CFakeProcessor, to show that the filter hands out the plug-in's own
// interfaces. {6A1F52B0-8C3D-4E21-9B57-3D0C41E8A901}
static const IID IID_IFakeProbe = {
    0x6A1F52B0, 0x8C3D, 0x4E21, {0x9B, 0x57, 0x3D, 0x0C, 0x41, 0xE8, 0xA9, 0x01}};

// Plays the plug-in side for the manager's tests: a factory double hands out the object pointer it
// was given, and the processor double answers interface queries on that object while counting
// references. Each factory method appends its own name to m_calls before it answers, so a test can
// check which calls came, how often and in what order. Nothing here creates or deletes an object,
// so the test must keep the doubles, and whatever their pointers refer to, alive until the code
// under test has let go of them.
struct IFakeProbe : public IUnknown
{
    virtual LONG STDMETHODCALLTYPE Answer() = 0;
};

// Processor double. m_cRef counts the references others hold: 0 when nobody holds it.
class CFakeProcessor : public IInPlaceProcessor, public IFakeProbe
{
public:
    // False makes the object refuse IID_IPlugInProcessor while IUnknown and IFakeProbe still
    // succeed: a working COM object that is no processor.
    explicit CFakeProcessor(bool bIsProcessor = true) : m_bIsProcessor(bIsProcessor) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        // The class has two IUnknown bases, and COM identity needs one address for every IUnknown
        // query, so this goes through the same base as Object().
        if (riid == IID_IUnknown || (m_bIsProcessor && riid == IID_IPlugInProcessor))
            *ppv = static_cast<IInPlaceProcessor*>(this);
        else if (riid == IID_IFakeProbe)
            *ppv = static_cast<IFakeProbe*>(this);
        else
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        ++m_cRef;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_cRef); }
    // Reaching 0 deletes nothing, so the count can still be read afterwards; one release too many
    // leaves m_cRef at -1.
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--m_cRef); }

    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) override
    {
        ++m_cGetPages;
        // An empty list with a null array leaves the caller nothing to free.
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
    // Writes neither the buffer nor the LONG behind the last pointer, so a caller can't rely on
    // their contents after the FALSE.
    BOOL STDMETHODCALLTYPE RenderTail(BYTE*, LONG, LONG*) override { return FALSE; }
    BOOL STDMETHODCALLTYPE StopProcessing() override { return TRUE; }
    BOOL STDMETHODCALLTYPE ProcessInPlace(BYTE*, LONG) override { return TRUE; }

    LONG STDMETHODCALLTYPE Answer() override { return 42; }

    // What a factory hands out.
    IUnknown* Object() { return static_cast<IInPlaceProcessor*>(this); }

    LONG m_cRef = 0;
    int m_cGetPages = 0;

private:
    const bool m_bIsProcessor;
};

// Factory double of one of the four filter kinds (TFactory is IInPlaceFactory,
// IBufToBufFactory, IAsyncFactory or ISynthFactory). CreateInstance hands out m_pObject.
template <typename TFactory>
class CFakeFilterFactory : public TFactory
{
public:
    CFakeFilterFactory(const CLSID* pClsid, const WCHAR* pName, IUnknown* pObject = nullptr)
        : m_pClsid(pClsid), m_pName(pName), m_pObject(pObject)
    {
    }

    const CLSID* STDMETHODCALLTYPE GetClsid() override
    {
        Log("GetClsid");
        return m_pClsid;
    }
    const WCHAR* STDMETHODCALLTYPE GetName() override
    {
        Log("GetName");
        return m_pName;
    }
    IUnknown* STDMETHODCALLTYPE CreateInstance() override
    {
        Log("CreateInstance");
        // No AddRef is made here: a CFakeProcessor's m_cRef moves only when the receiver takes a
        // reference itself. The default null plays a factory that makes no object.
        return m_pObject;
    }
    const WCHAR* STDMETHODCALLTYPE GetDescription() override
    {
        Log("GetDescription");
        return nullptr;
    }
    const WCHAR* STDMETHODCALLTYPE GetHelpFilePath() override
    {
        Log("GetHelpFilePath");
        return nullptr;
    }
    DWORD STDMETHODCALLTYPE GetHelpFileTopic() override
    {
        Log("GetHelpFileTopic");
        return 0;
    }

    // Compares the text, case included, so a misspelled name gives 0 rather than an error. After
    // GetName, GetClsid, GetName, the count for GetName is 2.
    int Count(const char* pCall) const
    {
        int n = 0;
        for (const std::string& s : m_calls) n += (s == pCall);
        return n;
    }

    // Kept as pointers, not copies, and public, so a test can swap them or set them to null
    // between calls.
    const CLSID* m_pClsid;
    const WCHAR* m_pName;
    IUnknown* m_pObject;
    std::vector<std::string> m_calls;

private:
    void Log(const char* pCall) { m_calls.emplace_back(pCall); }
};

typedef CFakeFilterFactory<IInPlaceFactory> CInPlaceFake;
typedef CFakeFilterFactory<IBufToBufFactory> CBufToBufFake;
typedef CFakeFilterFactory<IAsyncFactory> CAsyncFake;
typedef CFakeFilterFactory<ISynthFactory> CSynthFake;

// Page factory double; CreateInstance makes nothing.
class CFakePageFactory : public IPropPageFactory
{
public:
    CFakePageFactory(const CLSID* pClsid, const WCHAR* pName) : m_pClsid(pClsid), m_pName(pName) {}

    const CLSID* STDMETHODCALLTYPE GetClsid() override
    {
        Log("GetClsid");
        return m_pClsid;
    }
    const WCHAR* STDMETHODCALLTYPE GetName() override
    {
        Log("GetName");
        return m_pName;
    }
    IUnknown* STDMETHODCALLTYPE CreateInstance() override
    {
        Log("CreateInstance");
        return nullptr;
    }
    HINSTANCE STDMETHODCALLTYPE GetResourceInstance() override
    {
        Log("GetResourceInstance");
        return nullptr;
    }
    int STDMETHODCALLTYPE GetDialogID() override
    {
        Log("GetDialogID");
        return 0;
    }

    const CLSID* m_pClsid;
    const WCHAR* m_pName;
    std::vector<std::string> m_calls;

private:
    void Log(const char* pCall) { m_calls.emplace_back(pCall); }
};
