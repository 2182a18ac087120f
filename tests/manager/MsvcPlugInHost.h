// What the tests of the Microsoft-ABI plug-ins share: reading a plug-in's exports, making
// a filter through its class object, and a push source, that filter and a recording sink
// connected in a filter graph.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <vector>

#include "PushSource.h"
#include "RecordingSink.h"

typedef HRESULT(STDAPICALLTYPE* PFNDllGetClassObject)(REFCLSID, REFIID, void**);
typedef HRESULT(STDAPICALLTYPE* PFNResult)();

template <typename TFunction>
TFunction Export(HMODULE hModule, const char* pName)
{
    return reinterpret_cast<TFunction>(reinterpret_cast<void*>(GetProcAddress(hModule, pName)));
}

// A new filter of clsid through the plug-in's class object, which is released again;
// null (with the failure reported) when the class object or the filter is refused.
IBaseFilter* CreatePlugInFilter(PFNDllGetClassObject pfnGetClassObject, REFCLSID clsid);

// Each 16-bit sample of received is the negation of the source's first cFrames frames.
void ExpectNegatedSource(const CPushSource::Config& source, LONG cFrames,
                         const std::vector<BYTE>& received);

// Source, filter and sink, connected. Each last reference returns 0 on Release (or on
// destruction), the graph's first, then the filter's, the source's and the sink's.
class CPlugInGraph
{
public:
    CPlugInGraph() = default;
    CPlugInGraph(const CPlugInGraph&) = delete;
    CPlugInGraph& operator=(const CPlugInGraph&) = delete;
    ~CPlugInGraph() { Release(); }

    // Takes pFilter's reference. After a fatal failure, what was built is released by
    // Release as usual.
    void Build(IBaseFilter* pFilter, const CPushSource::Config& source,
               const CRecordingSink::Config& sink);
    // Stops the graph (when it was built) and releases everything.
    void Release();

    IMediaControl* Control() const { return m_pControl; }
    CRecordingSink* Sink() const { return m_pSink; }
    IPin* FilterOutput() const { return m_pOut; }

private:
    IBaseFilter* m_pFilter = nullptr;
    IGraphBuilder* m_pGraph = nullptr;
    IMediaControl* m_pControl = nullptr;
    CPushSource* m_pSource = nullptr;
    CRecordingSink* m_pSink = nullptr;
    IPin* m_pIn = nullptr;
    IPin* m_pOut = nullptr;
};
