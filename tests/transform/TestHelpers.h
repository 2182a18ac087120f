// Helpers of the transform suites: poison values, reference counts,
// calls that must return in time, and a filter graph with its control interfaces.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <functional>
#include <vector>

#include "ComScope.h"
#include "PinSearch.h"
#include "RefCount.h"
#include "WatchedCall.h"
#include "basefilter.h"
#include "basepin.h"
#include "mediatype.h"

// Out-parameters are filled with this before a call, so that "left alone" shows.
template <typename T>
T* Poison()
{
    return reinterpret_cast<T*>(static_cast<uintptr_t>(0xdeadbeef));
}

// Every type the pin enumerates, copied; a failing EnumMediaTypes fails the test.
std::vector<CMediaType> EnumeratedTypes(IPin* pPin);

// A pin of one of our filters as a counted IPin.
inline IPin* PinOf(CBaseFilter* pFilter, int n)
{
    IPin* pPin = pFilter->GetPin(n);
    if (pPin) pPin->AddRef();
    return pPin;
}

// The platform's filter graph with the interfaces the tests drive it through. The graph
// runs without a reference clock, so renderers do not wait for sample times.
class CTestGraph
{
public:
    CTestGraph();
    ~CTestGraph();
    CTestGraph(const CTestGraph&) = delete;
    CTestGraph& operator=(const CTestGraph&) = delete;

    HRESULT Created() const { return m_hrCreate; }
    HRESULT Add(IBaseFilter* pFilter, LPCWSTR pName);
    // Fully released graph: the final Release's answer (0 when nothing else holds it).
    ULONG Release();

    IGraphBuilder* Builder() const { return m_pBuilder; }
    IFilterGraph2* Graph2() const { return m_pGraph2; }
    IMediaControl* Control() const { return m_pControl; }
    IMediaEvent* Events() const { return m_pEvent; }
    IMediaSeeking* Seeking() const { return m_pSeeking; }

    // Waits (at most dwMs) for EC_COMPLETE; the event code seen, or 0.
    long WaitForCompletion(DWORD dwMs);
    // Takes every queued event and counts those with code lEventCode.
    LONG CountQueuedEvents(long lEventCode);

private:
    HRESULT m_hrCreate;
    IGraphBuilder* m_pBuilder;
    IFilterGraph2* m_pGraph2;
    IMediaControl* m_pControl;
    IMediaEvent* m_pEvent;
    IMediaSeeking* m_pSeeking;
};

// The first reference to a new filter of ours, taken as the creator does.
inline IBaseFilter* TakeFirstReference(CBaseFilter* pFilter)
{
    IBaseFilter* pBase = nullptr;
    if (!pFilter || FAILED(pFilter->NonDelegatingQueryInterface(IID_IBaseFilter,
                                                                reinterpret_cast<void**>(&pBase))))
        return nullptr;
    return pBase;
}
