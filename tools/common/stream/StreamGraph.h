// A streaming rig: the push source -> the plug-in filter -> the
// recording sink in the platform's filter graph manager, with the graph's events read
// for errors. Every wait is bounded; the caller's process watchdog covers the rest.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <control.h>

#include <string>
#include <vector>

#include "ComPtr.h"
#include "PushSource.h"
#include "RecordingSink.h"

struct SRunOutcome
{
    bool m_bEndOfStream = false;    // the sink received the end of stream
    bool m_bTimedOut = false;       // the wait ran out first
    bool m_bOverran = false;        // more output than the caller's limit arrived
    HRESULT m_hrError = S_OK;       // first error event's HRESULT, or the failing call
    long m_lErrorEvent = 0;         // that event's code, 0 for none
    std::wstring Describe() const;  // one phrase for a report line
    bool Clean() const { return m_bEndOfStream && m_lErrorEvent == 0 && SUCCEEDED(m_hrError); }
};

class CStreamGraph
{
public:
    CStreamGraph() = default;
    CStreamGraph(const CStreamGraph&) = delete;
    CStreamGraph& operator=(const CStreamGraph&) = delete;
    // Stops the graph, takes the plug-in filter out and releases everything.
    ~CStreamGraph();

    // Adds the three filters and connects source -> filter -> sink directly. S_OK;
    // VFW_E_TYPE_NOT_ACCEPTED (or the pin's own refusal) when the filter refuses the
    // source's format on either side; another failure for anything else. *pWhy names
    // the failing step.
    HRESULT Build(IBaseFilter* pFilter, const CPushSource::Config& source, bool bRecordData,
                  std::wstring* pWhy);

    // Runs until the sink's end of stream, an error event, dwTimeoutMs, or (with
    // llMaxOutputBytes >= 0) more output bytes than that. Leaves the graph running.
    SRunOutcome RunToEnd(DWORD dwTimeoutMs, LONGLONG llMaxOutputBytes = -1);
    // Waits for the end of stream or an error in a graph already running.
    SRunOutcome WaitForEnd(DWORD dwTimeoutMs, LONGLONG llMaxOutputBytes = -1);
    // Takes the queued events: the first error event, if any, goes into *pOutcome.
    void DrainEvents(SRunOutcome* pOutcome);

    IMediaControl* Control() const { return m_pControl.Get(); }
    CRecordingSink* Sink() const { return m_pSink; }
    CPushSource* Source() const { return m_pSource; }
    // The format the sink was connected with.
    const WAVEFORMATEX& OutputFormat() const { return m_wfxOut; }
    // Seeks the source to a frame (the graph flushes downstream); the source's result.
    HRESULT SeekToFrame(LONGLONG llFrame);

private:
    TComPtr<IGraphBuilder> m_pGraph;
    TComPtr<IMediaControl> m_pControl;
    TComPtr<IMediaEvent> m_pEvent;
    IBaseFilter* m_pFilter = nullptr;   // borrowed from the caller, in the graph
    CPushSource* m_pSource = nullptr;   // one reference
    CRecordingSink* m_pSink = nullptr;  // one reference
    WAVEFORMATEX m_wfxOut = {};
};

// The first pin of a direction; S_OK with one reference for the caller, E_FAIL without.
HRESULT FindFilterPin(IBaseFilter* pFilter, PIN_DIRECTION eDirection, IPin** ppPin);
