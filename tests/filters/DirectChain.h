// Source, filter and sink connected pin to pin inside a stand-in graph, for unit tests
// that need connected pins without a real filter graph.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "FakeGraph.h"
#include "PushSource.h"
#include "RecordingSink.h"

// Holds one reference to the source and the sink; the filter stays the test's. The
// destructor disconnects all four pins and leaves the graph, so that every filter's
// last Release can then return 0. [test thread]
class CDirectChain
{
public:
    CDirectChain(IBaseFilter* pFilter, const CPushSource::Config& source,
                 const CRecordingSink::Config& sink);
    ~CDirectChain();
    CDirectChain(const CDirectChain&) = delete;
    CDirectChain& operator=(const CDirectChain&) = delete;

    // S_OK when both connections were made, else the failing Connect's result.
    HRESULT Connect();

    CFakeGraph& Graph() { return m_Graph; }
    CPushSource* Source() const { return m_pSource; }
    CRecordingSink* Sink() const { return m_pSink; }
    IPin* FilterInput() const { return m_pFilterIn; }
    IPin* FilterOutput() const { return m_pFilterOut; }

private:
    CFakeGraph m_Graph;
    IBaseFilter* const m_pFilter;  // borrowed
    CPushSource* m_pSource = nullptr;
    CRecordingSink* m_pSink = nullptr;
    IPin* m_pFilterIn = nullptr;   // counted
    IPin* m_pFilterOut = nullptr;  // counted
};

// The filter's pin with the given name, counted, or null.
IPin* FindPin(IBaseFilter* pFilter, const WCHAR* pId);
