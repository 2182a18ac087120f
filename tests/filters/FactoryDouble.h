// Factory double for the filter tests: records its calls by slot and makes processor
// doubles, a null object, or an object without IPlugInProcessor.
#pragma once

#include <windows.h>

#include <vector>

#include "ActiveMovieManager.h"
#include "ProcessorDouble.h"

// Recorded calls: the factory's own table (slots 0 to 2) and IPlugInInfo's (0 to 2).
enum FactoryCall
{
    CallGetClsid,
    CallGetName,
    CallCreateInstance,
    CallGetDescription,
    CallGetHelpFilePath,
    CallGetHelpFileTopic,
};

// TFactory is one of the filter factory interfaces (IInPlaceFactory, ISynthFactory, ...).
// With m_bKeepObjects the factory holds one reference to every object it made, so a test
// can inspect the processor after the filter is gone; ReleaseObjects drops them.
// Single-threaded: factories are called on the test's thread.
template <typename TFactory>
class TFactoryDouble : public TFactory
{
public:
    enum Make
    {
        MakeProcessor,  // a CProcessorDouble with m_ProcessorOptions
        MakeNothing,    // CreateInstance returns null
    };

    TFactoryDouble(const CLSID& clsid, const WCHAR* pName) : m_Clsid(clsid), m_pName(pName) {}
    ~TFactoryDouble() { ReleaseObjects(); }

    TFactoryDouble(const TFactoryDouble&) = delete;
    TFactoryDouble& operator=(const TFactoryDouble&) = delete;

    const CLSID* STDMETHODCALLTYPE GetClsid() override
    {
        m_Calls.push_back(CallGetClsid);
        return &m_Clsid;
    }
    const WCHAR* STDMETHODCALLTYPE GetName() override
    {
        m_Calls.push_back(CallGetName);
        return m_pName;
    }
    IUnknown* STDMETHODCALLTYPE CreateInstance() override
    {
        m_Calls.push_back(CallCreateInstance);
        if (m_eMake == MakeNothing) return nullptr;
        CProcessorDouble* pObject = new CProcessorDouble(m_ProcessorOptions);
        if (m_bKeepObjects)
        {
            pObject->Hold();
            m_Objects.push_back(pObject);
        }
        m_pLast = pObject;
        return pObject->Identity();
    }
    const WCHAR* STDMETHODCALLTYPE GetDescription() override
    {
        m_Calls.push_back(CallGetDescription);
        return L"description";
    }
    const WCHAR* STDMETHODCALLTYPE GetHelpFilePath() override
    {
        m_Calls.push_back(CallGetHelpFilePath);
        return L"help.chm";
    }
    DWORD STDMETHODCALLTYPE GetHelpFileTopic() override
    {
        m_Calls.push_back(CallGetHelpFileTopic);
        return 7;
    }

    // The last object made; with m_bKeepObjects it stays valid until ReleaseObjects.
    CProcessorDouble* Last() const { return m_pLast; }

    // Drops the factory's references; returns what the last Release answered (0 when the
    // factory held the last reference to every object).
    ULONG ReleaseObjects()
    {
        ULONG cRef = 0;
        for (CProcessorDouble* pObject : m_Objects) cRef += pObject->Release();
        m_Objects.clear();
        m_pLast = nullptr;
        return cRef;
    }

    CLSID m_Clsid;
    const WCHAR* m_pName;
    Make m_eMake = MakeProcessor;
    bool m_bKeepObjects = true;
    CProcessorDouble::Options m_ProcessorOptions;
    std::vector<FactoryCall> m_Calls;

private:
    std::vector<CProcessorDouble*> m_Objects;
    CProcessorDouble* m_pLast = nullptr;
};

typedef TFactoryDouble<IInPlaceFactory> CInPlaceFactoryDouble;
typedef TFactoryDouble<ISynthFactory> CSynthFactoryDouble;
typedef TFactoryDouble<IBufToBufFactory> CBufToBufFactoryDouble;
typedef TFactoryDouble<IAsyncFactory> CAsyncFactoryDouble;
