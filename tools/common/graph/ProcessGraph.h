// The processing graph of dsphost process: our WAV reader (or the platform's File Source
// (Async) -> WAVE Parser) -> the plug-in filters in order -> WAV writer, in the platform's
// filter graph manager.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <control.h>

#include <string>
#include <vector>

#include "ComPtr.h"
#include "ExitCodes.h"
#include "SampleType.h"

class CProgressBar;
class CWavReaderFilter;
class CWavWriterFilter;

// One plug-in of the chain; borrowed for Build, which adds a reference through the graph.
struct SChainLink
{
    IBaseFilter* m_pFilter = nullptr;
    // The type its output connects with exactly; null: its input's format when the next
    // filter takes it, else the first the two agree on.
    const AM_MEDIA_TYPE* m_pOutputType = nullptr;
    // What its failures concern (SetFailContext); empty for none.
    std::wstring m_label;
};

struct SProcessSetup
{
    // The platform's File Source and WAVE Parser read the input instead of our reader.
    bool m_bPlatformSource = false;
    // Frames per buffer of our reader; 0 for its default.
    LONG m_cFramesPerBuffer = 0;
    // The file's encoding. SampleNone: the input's own, unless the last plug-in's output
    // type is given, then that type's.
    ESampleType m_eOutput = SampleNone;
    bool m_bDither = true;
};

class CProcessGraph
{
public:
    CProcessGraph() = default;
    CProcessGraph(const CProcessGraph&) = delete;
    CProcessGraph& operator=(const CProcessGraph&) = delete;
    // Stops the graph and releases every filter.
    ~CProcessGraph();

    // Adds the source, the plug-ins and the writer and connects them directly, pin to pin.
    // kExitBadWav when the source cannot read the input, kExitFormatRefused when a plug-in
    // or the writer refuses every format on offer (for the first plug-in and our reader,
    // with the input's format and the encodings the plug-in accepts), kExitFailure for
    // anything else. Prints the reason, in the failing link's context. Our reader offers
    // the file's own encoding first, then lossless adaptations; the writer is then set to
    // the encoding setup names.
    EExitCode Build(const wchar_t* pInputPath, const std::vector<SChainLink>& links,
                    const wchar_t* pOutputPath, const SProcessSetup& setup);
    // The format the writer writes, described (after Build).
    std::wstring OutputFormat() const;
    // After Build: what our reader converted ("converted from 24-bit PCM to 32-bit
    // float"), empty when nothing was or the platform's parser read the file.
    std::wstring InputConversion() const;
    // After Run: what the writer converted, as InputConversion; empty when nothing was.
    std::wstring OutputConversion() const;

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
    // The graph manager, the source filters and WAV writer.
    EExitCode CreateFilters(const SProcessSetup& setup);
    // The input into the source, the output path into the writer.
    EExitCode OpenFiles(const wchar_t* pInputPath, const wchar_t* pOutputPath);
    EExitCode AddFilters(const std::vector<SChainLink>& links);
    // Source -> first plug-in.
    EExitCode ConnectInput(const wchar_t* pInputPath, IBaseFilter* pPlugIn);
    EExitCode ConnectReader(const wchar_t* pInputPath, IBaseFilter* pPlugIn);
    // One plug-in to the next filter (a plug-in or the writer), in the link's output type
    // when given, else keeping the format if it can.
    EExitCode ConnectLink(const SChainLink& link, IBaseFilter* pNext, bool bNextIsWriter);
    // The writer's file encoding and dither.
    EExitCode SetFileFormat(const std::vector<SChainLink>& links, const SProcessSetup& setup);
    // Takes every queued event; S_OK when the stream is complete and no error came,
    // S_FALSE to go on, a failure with *pWhy on an error event.
    HRESULT DrainEvents(IMediaEventEx* pEvent, std::wstring* pWhy);
    void ShowProgress(double dInputSeconds, CProgressBar* pProgress);

    TComPtr<IGraphBuilder> m_pGraph;
    TComPtr<IBaseFilter> m_pSource;
    TComPtr<IBaseFilter> m_pParser;         // null when our reader is the source
    CWavReaderFilter* m_pReader = nullptr;  // lives while m_pSource holds it; or null
    SAudioFormat m_Input;                   // the input file's format
    std::wstring m_fileFormat;              // described; empty when the block is written as is
    TComPtr<IBaseFilter> m_pWriterFilter;
    CWavWriterFilter* m_pWriter = nullptr;  // lives while m_pWriterFilter holds it
    bool m_bStartFailed = false;
    DWORD m_nSamplesPerSec = 0;  // of the plug-in's output, for progress
};
