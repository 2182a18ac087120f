// The live graph of dsphost play: our WAV reader, the plug-in filter, and what the graph
// builder renders the plug-in's output with (the platform's audio renderer); or, with the
// platform's source, the plug-in filter put in the platform's filter graph first, then the
// graph builder rendering the file as a player has it do (File Source, WAVE Parser, the
// plug-in, the audio renderer). The graph plays under the renderer's clock.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <control.h>

#include <string>

#include "ComPtr.h"
#include "ExitCodes.h"
#include "QualityTap.h"

class CKeyInput;
class CPlayStatus;
class CWavReaderFilter;

// What a scripted run does at a time after it started playing (--actions).
enum EPlayActionKind
{
    kActionPause,
    kActionRun,
    kActionSeek,
};
struct SPlayAction
{
    DWORD m_dwAtMs = 0;  // wall time since playing started
    EPlayActionKind m_eKind = kActionPause;
    REFERENCE_TIME m_rtSeekTo = 0;  // for kActionSeek
};
const int kMaxPlayActions = 16;

struct SPlayOptions
{
    REFERENCE_TIME m_rtStart = 0;  // where playing starts
    REFERENCE_TIME m_rtStop = -1;  // where it stops; negative: the file's end
    bool m_bLoop = false;          // at the end, start again from m_rtStart
    DWORD m_dwTimeoutMs = 0;       // 0: none
    HANDLE m_hQuit = nullptr;      // signalled: stop (the page frame was closed); may be null
    // Called on the playing thread at every poll with the graph's position; may be null.
    void (*m_pfnAtPosition)(void* pContext, REFERENCE_TIME rtPosition) = nullptr;
    void* m_pContext = nullptr;
    // Done in order as their times come, as the keys would do them.
    SPlayAction m_Actions[kMaxPlayActions] = {};
    int m_cActions = 0;
};

class CPlayGraph
{
public:
    CPlayGraph() = default;
    CPlayGraph(const CPlayGraph&) = delete;
    CPlayGraph& operator=(const CPlayGraph&) = delete;
    // Stops the graph and releases every filter.
    ~CPlayGraph();

    // Adds pPlugIn to a new graph and renders the file through it. kExitFormatRefused when
    // the plug-in takes no form of the file our reader offers (with the file's format and
    // the encodings the plug-in accepts), or, with bPlatformSource, when the graph builder
    // finds no way through the plug-in (its input left unconnected, the file played around
    // it); also when nothing plays its output; kExitBadWav when the file cannot be read or
    // rendered at all; kExitFailure otherwise. Prints the reason. A null pPlugIn renders
    // the file alone, the reference a plug-in's playback is judged against.
    EExitCode Build(const wchar_t* pInputPath, IBaseFilter* pPlugIn, bool bPlatformSource = false);
    // [after Build, stopped] Connects the plug-in's output to the filter the graph builder
    // put after it again, with exactly that type. kExitFormatRefused when either side
    // refuses it (the graph is then left as the builder made it); prints the reason.
    EExitCode ReconnectOutput(const AM_MEDIA_TYPE& mt);
    // The filters from the source to the renderer, by name ("A -> B -> C").
    const std::wstring& Chain() const { return m_chain; }
    // Formats of the plug-in's two connections, described.
    std::wstring InputFormat() const;
    std::wstring OutputFormat() const;

    // Plays until the stream ends (EC_COMPLETE; with m_bLoop, only by a key, m_hQuit or
    // the time limit), an error event (the exit codes of dsphost process), the quit key
    // or m_hQuit (kExitOk), or m_dwTimeoutMs (kExitTimedOut). The graph is stopped at the
    // end. [the thread that built the graph, or any thread of the process's apartment]
    EExitCode Play(const SPlayOptions& options, CKeyInput* pKeys, CPlayStatus* pStatus);

    // False after a Play whose start failed: the caller then ends the process instead of
    // releasing the graph.
    bool CanBeReleased() const { return !m_bStartFailed; }

private:
    // Our reader on the file, in the graph.
    EExitCode AddReader(const wchar_t* pInputPath);
    // Reader -> plug-in, and the plug-in's output rendered.
    EExitCode ConnectThroughReader(const wchar_t* pInputPath);
    // The plug-in in the graph, with its pins.
    EExitCode AddPlugIn(IBaseFilter* pPlugIn);

    TComPtr<IGraphBuilder> m_pGraph;
    TComPtr<IBaseFilter> m_pReaderFilter;
    CWavReaderFilter* m_pReader = nullptr;  // lives while m_pReaderFilter holds it; or null
    TComPtr<IBaseFilter> m_pPlugIn;
    TComPtr<IPin> m_pPlugInInput;
    TComPtr<IPin> m_pPlugInOutput;
    CQualityTap m_quality;
    std::wstring m_chain;
    bool m_bStartFailed = false;
};
