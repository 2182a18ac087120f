// Test doubles of the plug-in side: factories of every kind that record their calls and
// hand out the object they are given (the shared CProcessorDouble where a filter is
// made). All are test-owned objects.
#pragma once

#include <string>
#include <vector>

#include "ActiveMovieManager.h"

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
