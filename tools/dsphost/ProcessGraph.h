// The processing graph of dsphost process: File Source (Async) -> WAVE Parser -> the
// plug-in filter -> WAV writer, in the platform's filter graph manager.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <control.h>

#include <string>

#include "ComPtr.h"
#include "ExitCodes.h"

class CProgressBar;
class CWavWriterFilter;

class CProcessGraph
{
public:
    CProcessGraph() = default;
    CProcessGraph(const CProcessGraph&) = delete;
    CProcessGraph& operator=(const CProcessGraph&) = delete;
    // Stops the graph and releases every filter.
    ~CProcessGraph();

    // Adds the four filters and connects them directly, pin to pin. kExitBadWav when the
    // parser cannot read the input, kExitFormatRefused when the plug-in or the writer
    // refuses the format on offer, kExitFailure for anything else. Prints the reason.
    // With pOutputType, the plug-in's output connects with exactly that type (refused:
    // kExitFormatRefused); without, in the input's format when the plug-in can keep it,
    // else in the first format the plug-in and the writer agree on.
    EExitCode Build(const wchar_t* pInputPath, IBaseFilter* pPlugIn, const wchar_t* pOutputPath,
                    const AM_MEDIA_TYPE* pOutputType = nullptr);
    // The format the writer receives, described (after Build).
    std::wstring OutputFormat() const;

    // Runs the graph until the writer reports the end (EC_COMPLETE), showing progress
    // from the graph's IMediaSeeking: the duration the WAV writer passes on from
    // upstream, and the graph's current position (its stream time, the end once the
    // stream is complete). Only when the graph cannot report them, the frames written
    // against dInputSeconds. kExitProcessingFailed on an abort event, a failed state
    // change, or when dwTimeoutMs pass first. The graph is stopped afterwards.
    EExitCode Run(DWORD dwTimeoutMs, double dInputSeconds, CProgressBar* pProgress);

    // Whole frames the writer has written.
    LONGLONG FramesWritten() const;

private:
    // One poll of the graph's events; S_OK when complete, S_FALSE to go on, a failure
    // with *pWhy on an abort event or a failed wait.
    HRESULT PollEvents(IMediaEvent* pEvent, DWORD dwWaitMs, std::wstring* pWhy);
    void ShowProgress(IMediaSeeking* pSeeking, double dInputSeconds, CProgressBar* pProgress);

    TComPtr<IGraphBuilder> m_pGraph;
    TComPtr<IBaseFilter> m_pSource;
    TComPtr<IBaseFilter> m_pParser;
    TComPtr<IBaseFilter> m_pWriterFilter;
    CWavWriterFilter* m_pWriter = nullptr;   // lives while m_pWriterFilter holds it
    DWORD m_nSamplesPerSec = 0;              // of the plug-in's output, for progress
};
