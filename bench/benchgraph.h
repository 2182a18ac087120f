// A real filter graph CBenchSource -> middle filter -> CNullSink with no clock, run to
// EC_COMPLETE as often as asked.
#pragma once

#include "streams.h"

class CBenchSource;
class CNullSink;

class CBenchGraph
{
public:
    CBenchGraph();
    ~CBenchGraph();

    CBenchGraph(const CBenchGraph&) = delete;
    CBenchGraph& operator=(const CBenchGraph&) = delete;

    // Builds the graph around pMiddle (the graph takes its own reference; null connects
    // the source straight to the sink) with cFrames-frame buffers, cBuffers of them per
    // run; bReuse as CBenchSourcePin::SetReuseSamples.
    HRESULT Init(IBaseFilter* pMiddle, LONG cFrames, LONG cBuffers, BOOL bReuse);
    void Teardown();

    // Runs the graph until EC_COMPLETE, then stops it. *pllTicks is the source's
    // streaming loop: first buffer requested to last buffer delivered. Fails if the
    // graph reported an error, if not every frame reached the sink (a middle filter may
    // split a buffer into several samples), or with VFW_E_TIMEOUT when EC_COMPLETE does
    // not come within a minute.
    HRESULT RunOnce(LONGLONG* pllTicks);
    // Buffers the source took from the allocator in the last run.
    LONG LastFetched() const;
    // Samples the sink received in the last run.
    LONG LastReceived() const;

private:
    HRESULT Add(IBaseFilter* pFilter, LPCWSTR pName);
    HRESULT Connect(IBaseFilter* pUp, IBaseFilter* pDown, const CMediaType* pmt);
    void DrainEvents();

    IGraphBuilder* m_pGraph;
    IMediaControl* m_pControl;
    IMediaEvent* m_pEvent;
    CBenchSource* m_pSource;  // the graph holds it
    CNullSink* m_pSink;       // the graph holds it
    LONG m_cBuffers;
    LONG m_cFrames;
};
