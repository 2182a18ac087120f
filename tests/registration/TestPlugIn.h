// Factory doubles compiled into the registration test plug-ins, with the shared processor
// double. A plug-in source lists its factories in g_pTestFactories; TestPlugIn.cpp adds
// them while the DLL loads and exports what the suites watch.
#pragma once

#include <new>
#include <string>

#include "ActiveMovieManager.h"

// One factory of a test plug-in, added once when the DLL loads.
class CTestFactory
{
public:
    virtual ~CTestFactory() = default;
    // Hands the factory to the library's AddFactory overload of its kind.
    virtual HRESULT Add() = 0;
    // Its IPlugInInfo calls in order: D (description), P (help path), T (topic).
    std::string m_calls;
};

// Supplied by each plug-in source, in the order the factories are added.
extern CTestFactory* const g_pTestFactories[];
extern const int g_cTestFactories;

// A processor of the factory's kind (the shared processor double; registration only
// creates and releases it), counted as made; null when out of memory.
IUnknown* NewTestProcessor(FactoryKind kind);

// A filter factory of kind TFactory whose processors NewTestProcessor makes.
template <typename TFactory>
class CTestFilterFactory : public CTestFactory, public TFactory
{
public:
    CTestFilterFactory(FactoryKind kind, const CLSID* pClsid, const WCHAR* pName,
                       const WCHAR* pDescription, const WCHAR* pHelpPath, DWORD dwTopic)
        : m_kind(kind),
          m_pClsid(pClsid),
          m_pName(pName),
          m_pDescription(pDescription),
          m_pHelpPath(pHelpPath),
          m_dwTopic(dwTopic)
    {
    }

    HRESULT Add() override { return CActiveMovieManager::AddFactory(static_cast<TFactory*>(this)); }

    const CLSID* STDMETHODCALLTYPE GetClsid() override { return m_pClsid; }
    const WCHAR* STDMETHODCALLTYPE GetName() override { return m_pName; }
    IUnknown* STDMETHODCALLTYPE CreateInstance() override { return NewTestProcessor(m_kind); }
    const WCHAR* STDMETHODCALLTYPE GetDescription() override
    {
        m_calls += 'D';
        return m_pDescription;
    }
    const WCHAR* STDMETHODCALLTYPE GetHelpFilePath() override
    {
        m_calls += 'P';
        return m_pHelpPath;
    }
    DWORD STDMETHODCALLTYPE GetHelpFileTopic() override
    {
        m_calls += 'T';
        return m_dwTopic;
    }

private:
    const FactoryKind m_kind;
    const CLSID* const m_pClsid;
    const WCHAR* const m_pName;
    const WCHAR* const m_pDescription;
    const WCHAR* const m_pHelpPath;
    const DWORD m_dwTopic;
};

// A property-page factory; registration never creates its pages.
class CTestPageFactory : public CTestFactory, public IPropPageFactory
{
public:
    CTestPageFactory(const CLSID* pClsid, const WCHAR* pName) : m_pClsid(pClsid), m_pName(pName) {}

    HRESULT Add() override { return CActiveMovieManager::AddFactory(this); }

    const CLSID* STDMETHODCALLTYPE GetClsid() override { return m_pClsid; }
    const WCHAR* STDMETHODCALLTYPE GetName() override { return m_pName; }
    IUnknown* STDMETHODCALLTYPE CreateInstance() override { return nullptr; }
    HINSTANCE STDMETHODCALLTYPE GetResourceInstance() override { return nullptr; }
    int STDMETHODCALLTYPE GetDialogID() override { return 0; }

private:
    const CLSID* const m_pClsid;
    const WCHAR* const m_pName;
};

// Exports the suites read through GetProcAddress.
extern "C"
{
    // AddFactory's result for factory n of the list; E_INVALIDARG beyond it.
    __declspec(dllexport) HRESULT RegTestAddResult(int n);
    // Factory n's IPlugInInfo calls since the last RegTestClearCalls; null beyond the list.
    __declspec(dllexport) const char* RegTestInfoCalls(int n);
    __declspec(dllexport) void RegTestClearCalls();
    // Processors made since the DLL loaded, and those still alive.
    __declspec(dllexport) LONG RegTestProcessorsMade();
    __declspec(dllexport) LONG RegTestProcessorsLive();
}
