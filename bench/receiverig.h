// A transform filter connected between a CBenchSource and a CNullSink in a real filter
// graph without a clock, paused, with samples taken from the negotiated allocator: the
// benchmark drives the filter's IMemInputPin::Receive directly on its own thread.
#pragma once

#include "streams.h"

#include "ActiveMovieManager.h"

class CBenchSource;
class CNullSink;

class CReceiveRig
{
public:
    static const LONG kMaxSamples = 4;

    CReceiveRig();
    ~CReceiveRig();

    CReceiveRig(const CReceiveRig&) = delete;
    CReceiveRig& operator=(const CReceiveRig&) = delete;

    // Puts pFilter, a source and a sink into a new graph (which holds them), connects
    // source -> pFilter -> sink with the bench format, pauses the graph, holds up to kMaxSamples
    // samples of cFrames frames from the source's allocator and fills them with a test signal. With
    // pSinkAllocator, the sink offers that allocator to the filter's output.
    HRESULT Init(IBaseFilter* pFilter, LONG cFrames, IMemAllocator* pSinkAllocator = nullptr);
    // Stops and releases everything; Init may be called again.
    void Teardown();

    // cBuffers calls of Receive on the filter's input pin, cycling through the held
    // samples; *pllTicks is the time they took. Fails on the first result but S_OK.
    HRESULT TimeReceive(LONG cBuffers, LONGLONG* pllTicks);
    // The same buffers handed to pProcessor->ProcessInPlace directly.
    HRESULT TimeDirect(IInPlaceProcessor* pProcessor, LONG cBuffers, LONGLONG* pllTicks);
    // cBuffers calls of the sink's Receive alone: the delivery hop at the end.
    HRESULT TimeSinkReceive(LONG cBuffers, LONGLONG* pllTicks);

    // TRUE when the sink got one of the held samples itself (no copy on the way).
    BOOL SinkSawHeldSample() const;
    IBaseFilter* Filter() const { return m_pFilter; }  // borrowed
    IMediaSample* HeldSample(int i) const { return m_apSamples[i]; }
    LONG HeldCount() const { return m_cSamples; }

private:
    HRESULT Add(IBaseFilter* pFilter, LPCWSTR pName);
    HRESULT Connect(IBaseFilter* pUp, IBaseFilter* pDown, const CMediaType* pmt);

    IGraphBuilder* m_pGraph;
    IMediaControl* m_pControl;
    CBenchSource* m_pSource;  // the graph holds it
    CNullSink* m_pSink;       // the graph holds it
    IBaseFilter* m_pFilter;   // the graph holds it
    IMemInputPin* m_pInput;
    IMemInputPin* m_pSinkInput;
    IMediaSample* m_apSamples[kMaxSamples];
    BYTE* m_apBuffers[kMaxSamples];
    LONG m_cSamples;
    LONG m_cFrames;
};
