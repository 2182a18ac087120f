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

    // Runs the graph until the writer reports the end (EC_COMPLETE), drawing the
    // progress of the audio actually written (the writer's frames at the output's rate)
    // against dInputSeconds. The first error event (EC_ERRORABORT, EC_ERRORABORTEX,
    // EC_USERABORT, EC_ERROR_STILLPLAYING, EC_STREAM_ERROR_STOPPED,
    // EC_STREAM_ERROR_STILLPLAYING, EC_FILE_CLOSED), also one queued with or after the
    // completion, ends the run: kExitPlugInThrew when it carries RPC_E_SERVERFAULT (a
    // plug-in call threw), otherwise kExitProcessingFailed, with the event and its
    // HRESULT in words. The graph is stopped afterwards. The time limit is the caller's
    // (CWatchdog): this waits as long as the graph runs.
    EExitCode Run(double dInputSeconds, CProgressBar* pProgress);

    // Whole frames the writer has written.
    LONGLONG FramesWritten() const;

    // False after a Run whose start failed: the platform's graph manager can then hang
    // in its release, so the caller ends the process instead of destroying the graph.
    bool CanBeReleased() const { return !m_bStartFailed; }

private:
    // The steps of Build, each printing its reason and returning Build's exit code.
    // The graph manager, File Source, WAVE Parser and WAV writer.
    EExitCode CreateFilters();
    // The input into the File Source, the output path into the writer.
    EExitCode OpenFiles(const wchar_t* pInputPath, const wchar_t* pOutputPath);
    EExitCode AddFilters(IBaseFilter* pPlugIn);
    // File Source -> WAVE Parser -> plug-in.
    EExitCode ConnectInput(const wchar_t* pInputPath, IBaseFilter* pPlugIn);
    // Plug-in -> writer, in pOutputType when given, else keeping the format if it can.
    EExitCode ConnectOutput(IBaseFilter* pPlugIn, const AM_MEDIA_TYPE* pOutputType);
    // Takes every queued event; S_OK when the stream is complete and no error came,
    // S_FALSE to go on, a failure with *pWhy on an error event.
    HRESULT DrainEvents(IMediaEventEx* pEvent, std::wstring* pWhy);
    void ShowProgress(double dInputSeconds, CProgressBar* pProgress);

    TComPtr<IGraphBuilder> m_pGraph;
    TComPtr<IBaseFilter> m_pSource;
    TComPtr<IBaseFilter> m_pParser;
    TComPtr<IBaseFilter> m_pWriterFilter;
    CWavWriterFilter* m_pWriter = nullptr;  // lives while m_pWriterFilter holds it
    bool m_bStartFailed = false;
    DWORD m_nSamplesPerSec = 0;  // of the plug-in's output, for progress
};
