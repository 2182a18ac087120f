// Building and playing the dsphost play graph.
#include "PlayGraph.h"

#include <dshow.h>
#include <evcode.h>
#include <vfwmsgs.h>

#include <algorithm>

#include "ActiveMovieManager.h"
#include "Console.h"
#include "FormatMessages.h"
#include "WavParser.h"
#include "WavReaderFilter.h"
#include "WavReaderPin.h"
#include "KeyInput.h"
#include "OutputFormat.h"
#include "PlayStatus.h"

namespace
{
// How far the arrow keys seek.
const REFERENCE_TIME kSeekStep = 50000000;  // 5 s
// The longest the play loop waits for an event before it looks at keys, actions, position and time
// limit again, so a timed action can start about this much late.
const DWORD kPollMs = 50;
// What the platform's audio renderer still holds when it reports the end of the stream
// (about 0.3 s measured on Wine's DirectSound Renderer over PulseAudio), with a margin.
const DWORD kDrainMs = 700;
// How long the graph may take to pause before it runs.
const LONG kPrerollMs = 5000;
// The load meter is read as a verdict only after this much playing, when it averages
// more than the first buffers.
const REFERENCE_TIME kLoadVerdictAfter = 10000000;  // 1 s

// Returns the first pin of the direction asked for, connected or not. On S_OK the caller owns the
// reference in *ppPin; otherwise *ppPin is null.
HRESULT FindPin(IBaseFilter* pFilter, PIN_DIRECTION eDirection, IPin** ppPin)
{
    *ppPin = nullptr;
    TComPtr<IEnumPins> pEnum;
    HRESULT hr = pFilter->EnumPins(pEnum.Out());
    if (FAILED(hr)) return hr;
    IPin* pPin = nullptr;
    while (pEnum->Next(1, &pPin, nullptr) == S_OK)
    {
        PIN_DIRECTION eThis = PINDIR_INPUT;
        if (SUCCEEDED(pPin->QueryDirection(&eThis)) && eThis == eDirection)
        {
            *ppPin = pPin;
            // The reference from Next passes to the caller, so this pin is not released here,
            // unlike those skipped below.
            return S_OK;
        }
        pPin->Release();
    }
    return VFW_E_NOT_FOUND;
}

// Meant for messages, so a failure gives "?" instead of an error.
std::wstring FilterName(IBaseFilter* pFilter)
{
    FILTER_INFO info = {};
    if (FAILED(pFilter->QueryFilterInfo(&info))) return L"?";
    // QueryFilterInfo hands out a counted reference to the graph; keeping it would hold the graph
    // alive after its owner lets go.
    if (info.pGraph != nullptr) info.pGraph->Release();
    return info.achName;
}

// The filter on the other side of pPin's connection, or null.
HRESULT PeerFilter(IPin* pPin, IBaseFilter** ppFilter)
{
    *ppFilter = nullptr;
    TComPtr<IPin> pPeer;
    HRESULT hr = pPin->ConnectedTo(pPeer.Out());
    if (FAILED(hr)) return hr;
    // QueryPinInfo adds a reference to info.pFilter, which passes on to the caller through
    // ppFilter.
    PIN_INFO info = {};
    hr = pPeer->QueryPinInfo(&info);
    if (FAILED(hr)) return hr;
    *ppFilter = info.pFilter;
    // A null filter is turned into a failure, so callers may use the filter after testing the
    // result alone.
    return *ppFilter != nullptr ? S_OK : E_FAIL;
}

// Names the filters upstream of pInput and downstream of pOutput along first pins.
std::wstring DescribeChain(IBaseFilter* pMiddle, IPin* pInput, IPin* pOutput)
{
    // Built by putting each name in front, since the walk goes from the plug-in back to the
    // source. With our reader the result reads "WAV Reader -> [Plug-in] -> " followed by the
    // filters that play the output.
    std::wstring upstream;
    TComPtr<IBaseFilter> pFilter;
    TComPtr<IPin> pPin;
    HRESULT hr = PeerFilter(pInput, pFilter.Out());
    // The walk ends where a filter has no input pin or an unconnected one; the 16 bounds it
    // whatever the graph looks like.
    for (int i = 0; SUCCEEDED(hr) && i < 16; ++i)
    {
        upstream = FilterName(pFilter.Get()) + L" -> " + upstream;
        if (FAILED(FindPin(pFilter.Get(), PINDIR_INPUT, pPin.Out()))) break;
        TComPtr<IBaseFilter> pNext;
        hr = PeerFilter(pPin.Get(), pNext.Out());
        if (SUCCEEDED(hr))
        {
            // pNext gives up its reference at the end of the round, so pFilter needs one of its
            // own.
            pNext.Get()->AddRef();
            *pFilter.Out() = pNext.Get();
        }
    }
    std::wstring downstream;
    // Starts again from the plug-in's other side, replacing the result with which the upstream
    // walk ended.
    hr = PeerFilter(pOutput, pFilter.Out());
    for (int i = 0; SUCCEEDED(hr) && i < 16; ++i)
    {
        downstream += L" -> " + FilterName(pFilter.Get());
        // A renderer normally has no output pin, which is the usual end of this walk.
        if (FAILED(FindPin(pFilter.Get(), PINDIR_OUTPUT, pPin.Out()))) break;
        TComPtr<IBaseFilter> pNext;
        hr = PeerFilter(pPin.Get(), pNext.Out());
        if (SUCCEEDED(hr))
        {
            pNext.Get()->AddRef();
            *pFilter.Out() = pNext.Get();
        }
    }
    return upstream + L"[" + FilterName(pMiddle) + L"]" + downstream;
}

// Takes a null or unconnected pin too, so error messages can call it at a point where the
// connection was never made.
std::wstring DescribeConnection(IPin* pPin)
{
    AM_MEDIA_TYPE mt = {};
    if (pPin == nullptr || FAILED(pPin->ConnectionMediaType(&mt))) return L"not connected";
    std::wstring text =
        DescribeFormat(reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat), mt.cbFormat);
    // ConnectionMediaType fills in a copy whose format block and pUnk belong to the caller. The
    // text is made first because it reads that block.
    CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk != nullptr) mt.pUnk->Release();
    return text;
}

// One event that ends a run as failed, with the words for its message.
struct SErrorEvent
{
    LONG m_lCode;
    const wchar_t* m_pName;
    bool m_bHasResult;  // the first parameter is the failing HRESULT
};
// Events not listed here do not fail a run. Where m_bHasResult is false, the first parameter is
// not read and the run fails with E_FAIL.
const SErrorEvent kErrorEvents[] = {
    {EC_ERRORABORT, L"EC_ERRORABORT", true},
    {EC_ERRORABORTEX, L"EC_ERRORABORTEX", true},
    {EC_USERABORT, L"EC_USERABORT (the graph was aborted)", false},
    {EC_ERROR_STILLPLAYING, L"EC_ERROR_STILLPLAYING", true},
    {EC_STREAM_ERROR_STOPPED, L"EC_STREAM_ERROR_STOPPED", true},
    {EC_STREAM_ERROR_STILLPLAYING, L"EC_STREAM_ERROR_STILLPLAYING", true},
    {EC_FILE_CLOSED, L"EC_FILE_CLOSED (the source file was closed)", false},
};

// Takes every queued event: S_OK at EC_COMPLETE, S_FALSE to go on, the failing HRESULT
// of the first error event with *pWhy.
HRESULT DrainEvents(IMediaEventEx* pEvent, std::wstring* pWhy)
{
    // Moves one way only: S_FALSE may become S_OK or a failure, and S_OK may still become a
    // failure. An error queued after EC_COMPLETE therefore wins, while a completion after an error
    // changes nothing.
    HRESULT hr = S_FALSE;
    LONG lCode = 0;
    LONG_PTR lParam1 = 0;
    LONG_PTR lParam2 = 0;
    // The timeout of 0 makes this take what is queued and return without waiting.
    while (pEvent->GetEvent(&lCode, &lParam1, &lParam2, 0) == S_OK)
    {
        const SErrorEvent* pError = nullptr;
        for (const SErrorEvent& error : kErrorEvents)
        {
            if (error.m_lCode == lCode) pError = &error;
        }
        // Only the first error is reported; later ones are usually its consequences, but their
        // parameters are still freed below.
        if (pError != nullptr && !FAILED(hr))
        {
            HRESULT hrReported = E_FAIL;
            // A filter may report an error event with a success code. E_FAIL then stays, so the
            // caller still sees a failure.
            if (pError->m_bHasResult && FAILED(static_cast<HRESULT>(lParam1)))
            {
                hrReported = static_cast<HRESULT>(lParam1);
            }
            *pWhy = std::wstring(L"a filter reported ") + pError->m_pName;
            if (pError->m_bHasResult) *pWhy += std::wstring(L": ") + DescribeError(hrReported);
            // For this event the second parameter is a string owned by the event, so it is copied
            // into *pWhy before FreeEventParams releases it.
            if (lCode == EC_ERRORABORTEX && lParam2 != 0)
            {
                *pWhy += std::wstring(L" (") + reinterpret_cast<const wchar_t*>(lParam2) + L")";
            }
            hr = hrReported;
        }
        else if (lCode == EC_COMPLETE && hr == S_FALSE)
        {
            hr = S_OK;
        }
        // Needed for each event taken, known or not, since its parameters can hold strings or
        // references.
        pEvent->FreeEventParams(lCode, lParam1, lParam2);
    }
    return hr;
}

EExitCode FailRun(const wchar_t* pWhen, HRESULT hr, const std::wstring& why)
{
    // This one result is told apart so that an exception in the plug-in gets its own exit code;
    // the rest count as failed processing.
    if (hr == RPC_E_SERVERFAULT)
    {
        return Fail(kExitPlugInThrew,
                    L"%ls: the plug-in threw a C++ exception (the library stopped it at its "
                    L"boundary); %ls",
                    pWhen, why.c_str());
    }
    return Fail(kExitProcessingFailed, L"%ls: %ls", pWhen, why.c_str());
}

// Turns 100 ns units into seconds for messages: 25000000 gives 2.5.
double Seconds(REFERENCE_TIME rt)
{
    return static_cast<double>(rt) / 1e7;
}
}  // namespace

CPlayGraph::~CPlayGraph()
{
    // The graph is missing when Build failed at its first step or was not called.
    if (m_pGraph)
    {
        TComPtr<IMediaControl> pControl;
        if (SUCCEEDED(m_pGraph->QueryInterface(IID_IMediaControl, pControl.OutVoid())))
        {
            // Stopped before the members release their filters and pins, so that no streaming
            // thread is still using them.
            pControl->Stop();
        }
    }
    // Play detaches on its normal way out; this covers returns before that point and a graph that
    // was built but not played.
    m_quality.Detach();
}

EExitCode CPlayGraph::AddReader(const wchar_t* pInputPath)
{
    HRESULT hr = CWavReaderFilter::Create(nullptr, &m_pReader);
    if (SUCCEEDED(hr))
    {
        hr = m_pReader->NonDelegatingQueryInterface(IID_IBaseFilter, m_pReaderFilter.OutVoid());
        // Drops the reference Create gave. From here m_pReaderFilter keeps the reader alive and
        // m_pReader is only a plain pointer to the same object. If the query failed, this was the
        // last reference, hence the null below.
        m_pReader->NonDelegatingRelease();
    }
    if (FAILED(hr))
    {
        m_pReader = nullptr;
        return Fail(kExitFailure, L"no WAV reader: %ls", DescribeError(hr));
    }
    hr = m_pReader->Load(pInputPath, nullptr);
    if (FAILED(hr))
    {
        // Two results mean the file was read but is not usable WAV; the others are treated as a
        // file that could not be read.
        return Fail(hr == VFW_E_INVALID_FILE_FORMAT || hr == VFW_E_UNSUPPORTED_AUDIO
                        ? kExitBadWav
                        : kExitInputMissing,
                    L"the WAV reader cannot read '%ls': %ls", pInputPath, DescribeError(hr));
    }
    // Playing goes at the clock's pace: buffers of 40 ms, as a player's parser makes them,
    // keep what the renderer holds while it pauses, seeks or starts short.
    SWavLayout layout;
    hr = m_pReader->GetLayout(&layout);
    if (SUCCEEDED(hr))
    {
        // A 25th of a second: 48000 Hz gives 1920 frames and 44100 Hz gives 1764.
        const DWORD nFrames = layout.m_Format.m_nSamplesPerSec / 25;
        // A rate below 25 Hz would divide to 0 frames, so at least 1 is used, and a very high rate
        // is cut to the reader's maximum.
        const LONG cFrames =
            nFrames == 0 ? 1
                         : static_cast<LONG>(std::min<DWORD>(
                               nFrames, static_cast<DWORD>(CWavReaderFilter::kMaxFramesPerBuffer)));
        // Set while the reader is still unconnected; its pin is connected only later, in
        // ConnectThroughReader or by Render.
        hr = m_pReader->SetFramesPerBuffer(cFrames);
    }
    if (SUCCEEDED(hr)) hr = m_pGraph->AddFilter(m_pReaderFilter.Get(), L"WAV Reader");
    if (FAILED(hr))
    {
        return Fail(kExitFailure, L"the graph does not take the WAV reader: %ls",
                    DescribeError(hr));
    }
    return kExitOk;
}

EExitCode CPlayGraph::AddPlugIn(IBaseFilter* pPlugIn)
{
    // The caller keeps its own reference, so the graph object adds one for m_pPlugIn to release.
    pPlugIn->AddRef();
    *m_pPlugIn.Out() = pPlugIn;
    HRESULT hr = m_pGraph->AddFilter(pPlugIn, L"Plug-in");
    // The first pin of each direction is taken; further pins of the plug-in are not used by this
    // class.
    if (SUCCEEDED(hr)) hr = FindPin(pPlugIn, PINDIR_INPUT, m_pPlugInInput.Out());
    if (SUCCEEDED(hr)) hr = FindPin(pPlugIn, PINDIR_OUTPUT, m_pPlugInOutput.Out());
    if (FAILED(hr))
    {
        return Fail(kExitFailure, L"the plug-in's filter cannot join a graph: %ls",
                    DescribeError(hr));
    }
    return kExitOk;
}

EExitCode CPlayGraph::ConnectThroughReader(const wchar_t* pInputPath)
{
    // ConnectDirect puts no other filter in between, so the plug-in is offered what the reader
    // itself delivers. The null type leaves the choice of format to the two pins.
    HRESULT hr = m_pGraph->ConnectDirect(m_pReader->OutputPin(), m_pPlugInInput.Get(), nullptr);
    if (FAILED(hr))
    {
        SWavLayout layout;
        m_pReader->GetLayout(&layout);
        return Fail(kExitFormatRefused,
                    L"the plug-in does not accept the input's format: '%ls' is %ls, and %ls",
                    pInputPath, DescribeAudioFormat(layout.m_Format).c_str(),
                    DescribeRefusal(layout.m_Format, m_pPlugInInput.Get()).c_str());
    }
    ESampleType eFile = SampleNone;
    ESampleType eDelivered = SampleNone;
    // Asked only now because the connection settles which sample type is delivered. Nothing is
    // printed when it equals the file's.
    if (SUCCEEDED(m_pReader->GetConversion(&eFile, &eDelivered)) && eFile != eDelivered)
    {
        PrintOut(L"input %ls for the plug-in\n", DescribeConversion(eFile, eDelivered).c_str());
    }
    // Here the graph builder may add filters of its own, such as a converter and the audio
    // renderer.
    hr = m_pGraph->Render(m_pPlugInOutput.Get());
    if (FAILED(hr))
    {
        return Fail(kExitFormatRefused,
                    L"the graph builder found nothing that plays the plug-in's output (%ls): %ls",
                    OutputFormat().c_str(), DescribeError(hr));
    }
    return kExitOk;
}

// Builds one of four graphs: our reader or the platform's source, each with the plug-in or
// without. Without it m_pPlugIn stays empty, which the format methods and Play test for, and the
// quality counter is not attached.
EExitCode CPlayGraph::Build(const wchar_t* pInputPath, IBaseFilter* pPlugIn, bool bPlatformSource)
{
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, m_pGraph.OutVoid());
    if (FAILED(hr))
    {
        return Fail(kExitFailure, L"the platform's filter graph cannot be made: %ls",
                    DescribeError(hr));
    }
    if (!bPlatformSource)
    {
        EExitCode eCode = AddReader(pInputPath);
        if (eCode == kExitOk && pPlugIn == nullptr)
        {
            // The reference: the same file rendered from our reader alone.
            hr = m_pGraph->Render(m_pReader->OutputPin());
            if (FAILED(hr))
            {
                return Fail(kExitBadWav, L"the graph builder cannot play '%ls': %ls", pInputPath,
                            DescribeError(hr));
            }
            m_chain = L"(rendered without the plug-in)";
            return kExitOk;
        }
        // The plug-in must be in the graph with its pins found before the reader can be connected
        // to it.
        if (eCode == kExitOk) eCode = AddPlugIn(pPlugIn);
        if (eCode == kExitOk) eCode = ConnectThroughReader(pInputPath);
        if (eCode != kExitOk) return eCode;
    }
    else
    {
        if (pPlugIn == nullptr)
        {
            // The reference: the same file played as the graph builder plays it alone.
            hr = m_pGraph->RenderFile(pInputPath, nullptr);
            if (FAILED(hr))
            {
                return Fail(kExitBadWav, L"the graph builder cannot play '%ls': %ls", pInputPath,
                            DescribeError(hr));
            }
            m_chain = L"(rendered without the plug-in)";
            return kExitOk;
        }
        const EExitCode eCode = AddPlugIn(pPlugIn);
        if (eCode != kExitOk) return eCode;
        // The graph builder tries the filters already in the graph first, as in a player.
        hr = m_pGraph->RenderFile(pInputPath, nullptr);
        TComPtr<IPin> pPeer;
        // RenderFile's result alone does not settle the outcome: it can succeed by a route around
        // the plug-in, or fail after the plug-in's input was connected. The pins show what
        // happened; pPeer itself is not used.
        const bool bInput = SUCCEEDED(m_pPlugInInput->ConnectedTo(pPeer.Out()));
        const bool bOutput = SUCCEEDED(m_pPlugInOutput->ConnectedTo(pPeer.Out()));
        if (FAILED(hr) && !bInput)
        {
            return Fail(hr == VFW_E_UNSUPPORTED_STREAM || hr == VFW_E_INVALID_FILE_FORMAT ||
                                hr == VFW_E_CANNOT_RENDER || hr == VFW_E_UNKNOWN_FILE_TYPE
                            ? kExitBadWav
                            : kExitFormatRefused,
                        L"the graph builder cannot play '%ls' through the plug-in: %ls", pInputPath,
                        DescribeError(hr));
        }
        // Reached only when RenderFile succeeded, so the file does play, but past the plug-in.
        if (!bInput)
        {
            return Fail(kExitFormatRefused,
                        L"the graph builder played '%ls' without the plug-in: the plug-in's input "
                        L"accepts none of the formats on offer",
                        pInputPath);
        }
        if (!bOutput)
        {
            // RenderFile may have succeeded while the output stayed open; there is then no error
            // to describe, hence the fixed words.
            return Fail(
                kExitFormatRefused,
                L"the graph builder found nothing that plays the plug-in's output (%ls): %ls",
                OutputFormat().c_str(), FAILED(hr) ? DescribeError(hr) : L"not connected");
        }
    }
    m_chain = DescribeChain(pPlugIn, m_pPlugInInput.Get(), m_pPlugInOutput.Get());
    // Attached once the connections stand, since it watches the plug-in's connected input.
    hr = m_quality.Attach(m_pPlugInInput.Get());
    if (FAILED(hr))
    {
        // Only the count on the status line is lost.
        PrintErr(L"dsphost: warning: the plug-in's quality messages cannot be counted: %ls\n",
                 DescribeError(hr));
    }
    return kExitOk;
}

EExitCode CPlayGraph::ReconnectOutput(const AM_MEDIA_TYPE& mt)
{
    // Holds the pin on the other side, which can no longer be asked for once the connection is
    // broken.
    TComPtr<IPin> pDownstream;
    HRESULT hr = m_pPlugInOutput->ConnectedTo(pDownstream.Out());
    AM_MEDIA_TYPE mtWas = {};
    // The old type is saved before disconnecting, so the connection can be restored if the new
    // format is refused.
    if (SUCCEEDED(hr)) hr = m_pPlugInOutput->ConnectionMediaType(&mtWas);
    if (FAILED(hr))
    {
        return Fail(kExitFailure, L"the plug-in's output is not connected: %ls", DescribeError(hr));
    }
    // Disconnect breaks only the pin it is given, so a connection has to be undone at both ends.
    m_pGraph->Disconnect(m_pPlugInOutput.Get());
    m_pGraph->Disconnect(pDownstream.Get());
    // Direct again, so a refused format shows up as a failure instead of being hidden by a
    // converter in between.
    hr = m_pGraph->ConnectDirect(m_pPlugInOutput.Get(), pDownstream.Get(), &mt);
    EExitCode eCode = kExitOk;
    if (FAILED(hr))
    {
        eCode = Fail(kExitFormatRefused,
                     L"--format: the plug-in's output and the filter after it do not connect "
                     L"with that format: %ls",
                     DescribeError(hr));
        // Puts the former connection back so the graph is whole again; the refusal is still what
        // the caller gets.
        m_pGraph->ConnectDirect(m_pPlugInOutput.Get(), pDownstream.Get(), &mtWas);
    }
    CoTaskMemFree(mtWas.pbFormat);
    if (mtWas.pUnk != nullptr) mtWas.pUnk->Release();
    m_chain = DescribeChain(m_pPlugIn.Get(), m_pPlugInInput.Get(), m_pPlugInOutput.Get());
    return eCode;
}

std::wstring CPlayGraph::InputFormat() const
{
    // A graph built without a plug-in has no pins to describe.
    if (!m_pPlugIn) return L"none";
    return DescribeConnection(m_pPlugInInput.Get());
}

std::wstring CPlayGraph::OutputFormat() const
{
    if (!m_pPlugIn) return L"none";
    return DescribeConnection(m_pPlugInOutput.Get());
}

// Positions the graph, pauses it to fill the renderer, runs it, then polls until the end of the
// stream, a quit, an error or the time limit. Leaving the loop by any break leads to the same
// stop, last look at the events and detaching below.
EExitCode CPlayGraph::Play(const SPlayOptions& options, CKeyInput* pKeys, CPlayStatus* pStatus)
{
    TComPtr<IMediaControl> pControl;
    TComPtr<IMediaEventEx> pEvent;
    TComPtr<IMediaSeeking> pSeeking;
    HRESULT hr = m_pGraph->QueryInterface(IID_IMediaControl, pControl.OutVoid());
    if (SUCCEEDED(hr)) hr = m_pGraph->QueryInterface(IID_IMediaEventEx, pEvent.OutVoid());
    if (SUCCEEDED(hr)) hr = m_pGraph->QueryInterface(IID_IMediaSeeking, pSeeking.OutVoid());
    OAEVENT hEventHandle = 0;
    // The handle belongs to the graph, so it is waited on but not closed here.
    if (SUCCEEDED(hr)) hr = pEvent->GetEventHandle(&hEventHandle);
    if (FAILED(hr))
    {
        return Fail(kExitFailure, L"the graph cannot be controlled: %ls", DescribeError(hr));
    }
    LONGLONG llDuration = 0;
    pSeeking->GetDuration(&llDuration);
    // A stop past the end is cut back: in a 10 s file, --start 2 with --seconds 20 asks for 22 s
    // and gets 10 s. A negative stop also means the end.
    REFERENCE_TIME rtStop =
        options.m_rtStop >= 0 && options.m_rtStop < llDuration ? options.m_rtStop : llDuration;
    if (options.m_rtStart >= rtStop && llDuration > 0)
    {
        return Fail(kExitBadArguments, L"--start %.3f s is at or past the end (%.3f s)",
                    Seconds(options.m_rtStart), Seconds(rtStop));
    }
    LONGLONG llStart = options.m_rtStart;
    LONGLONG llStop = rtStop;
    hr = pSeeking->SetPositions(&llStart, AM_SEEKING_AbsolutePositioning, &llStop,
                                AM_SEEKING_AbsolutePositioning);
    // A graph that cannot seek is still played when the whole file was wanted, since it starts at
    // the beginning anyway.
    if (FAILED(hr) && (options.m_rtStart != 0 || options.m_rtStop >= 0))
    {
        return Fail(kExitFailure, L"the graph cannot seek to the start or stop asked for: %ls",
                    DescribeError(hr));
    }
    // Optional: a plug-in without this interface plays all the same, and its load is passed on as
    // -1.
    TComPtr<IPerformanceMonitor> pMonitor;
    if (m_pPlugIn &&
        SUCCEEDED(m_pPlugIn->QueryInterface(IID_IPerformanceMonitor, pMonitor.OutVoid())))
    {
        pMonitor->Enable(TRUE);
        pMonitor->Reset();
    }

    // Paused first, until the renderer holds its first buffer and has opened the device:
    // a graph run straight from stopped starts its clock while the device still opens,
    // and the renderer drops the start of the stream as late.
    hr = pControl->Pause();
    if (SUCCEEDED(hr))
    {
        OAFilterState eState = State_Stopped;
        // Waits up to 5 s for the pause to complete. The result is not tested: a slow graph is run
        // anyway, and its trouble shows up as events.
        pControl->GetState(kPrerollMs, &eState);
        hr = pControl->Run();
    }
    std::wstring why;
    if (FAILED(hr))
    {
        m_bStartFailed = true;
        // An event names the failure more closely than the result of Pause or Run, so it is
        // preferred when there is one.
        const HRESULT hrEvent = DrainEvents(pEvent.Get(), &why);
        if (FAILED(hrEvent)) return FailRun(L"the graph does not play", hrEvent, why);
        return Fail(kExitProcessingFailed, L"the graph does not play: %ls", DescribeError(hr));
    }
    // The graph chooses its clock as it starts: the audio renderer's.
    TComPtr<IMediaFilter> pMediaFilter;
    TComPtr<IReferenceClock> pClock;
    if (FAILED(m_pGraph->QueryInterface(IID_IMediaFilter, pMediaFilter.OutVoid())) ||
        pMediaFilter->GetSyncSource(pClock.Out()) != S_OK || !pClock)
    {
        PrintErr(L"dsphost: warning: the graph has no reference clock; it plays unpaced\n");
    }
    // Actions and the time limit both count from here in wall-clock time, so preparing the graph
    // is left out but time spent paused is included.
    const ULONGLONG ullStarted = GetTickCount64();
    EExitCode eCode = kExitOk;
    bool bPaused = false;
    bool bToldLoad = false;
    bool bToldLate = false;
    REFERENCE_TIME rtPlayed = 0;  // position ahead of the start, for the load verdict
    int iNextAction = 0;
    for (;;)
    {
        const HANDLE hWait[2] = {reinterpret_cast<HANDLE>(hEventHandle), options.m_hQuit};
        // Only the first handle is waited on when there is no quit handle, as a null one would
        // make the wait fail. A plain timeout also goes on with the round.
        const DWORD dwWait =
            WaitForMultipleObjects(options.m_hQuit != nullptr ? 2 : 1, hWait, FALSE, kPollMs);
        // A quit from outside ends the run with success. If an event is signalled as well, the
        // wait reports that first and the quit is seen on a later round.
        if (dwWait == WAIT_OBJECT_0 + 1) break;
        hr = DrainEvents(pEvent.Get(), &why);
        if (FAILED(hr))
        {
            pStatus->Finish();
            eCode = FailRun(L"playing failed", hr, why);
            break;
        }
        if (hr == S_OK)
        {
            if (!options.m_bLoop)
            {
                // The renderer completes once its last buffer is in the device, not when
                // it has been heard: the graph runs on until the device has played it.
                const DWORD dwDrainStart = GetTickCount();
                // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00
                // to 0x00000100 is 0x200, or 512 ms.
                while (GetTickCount() - dwDrainStart < kDrainMs)
                {
                    // This wait doubles as the pause between polls, so a quit cuts the drain short
                    // at once; without the handle, Sleep takes its place.
                    if (options.m_hQuit != nullptr &&
                        WaitForSingleObject(options.m_hQuit, kPollMs) == WAIT_OBJECT_0)
                    {
                        break;
                    }
                    if (options.m_hQuit == nullptr) Sleep(kPollMs);
                    if (pKeys->Poll() == kKeyQuit) break;
                }
                break;
            }
            // Back to the start: the graph flushes and streams again from there.
            llStart = options.m_rtStart;
            // Only the current position moves; NoPositioning leaves the stop set before playing,
            // so each pass ends at the same point.
            hr = pSeeking->SetPositions(&llStart, AM_SEEKING_AbsolutePositioning, nullptr,
                                        AM_SEEKING_NoPositioning);
            if (FAILED(hr))
            {
                pStatus->Finish();
                eCode =
                    Fail(kExitProcessingFailed, L"the graph cannot loop: %ls", DescribeError(hr));
                break;
            }
        }
        EPlayKey eKey = pKeys->Poll();
        const ULONGLONG ullElapsed = GetTickCount64() - ullStarted;
        // Several actions can fall due in one round: with 1000 and 1020 ms and a look at 1030,
        // both are taken. The list is in time order, so the first one not yet due ends the search.
        while (iNextAction < options.m_cActions &&
               options.m_Actions[iNextAction].m_dwAtMs <= ullElapsed)
        {
            const SPlayAction& action = options.m_Actions[iNextAction++];
            if (action.m_eKind == kActionSeek)
            {
                LONGLONG llTo = action.m_rtSeekTo;
                hr = pSeeking->SetPositions(&llTo, AM_SEEKING_AbsolutePositioning, nullptr,
                                            AM_SEEKING_NoPositioning);
                // A failed seek is reported but does not end the run.
                PrintOut(L"seek to %.3f s at %.3f s: %ls\n", Seconds(llTo),
                         static_cast<double>(ullElapsed) / 1000.0,
                         SUCCEEDED(hr) ? L"done" : DescribeError(hr));
            }
            else if ((action.m_eKind == kActionPause) != bPaused)
            {
                // Reached only when the action would change the state, because the key toggles:
                // "pause" while already paused must not start the graph again.
                eKey = kKeyPause;
            }
        }
        LONGLONG llPosition = 0;
        // Read after the timed seeks, so the callback, the arrow keys and the status work from the
        // new position.
        pSeeking->GetCurrentPosition(&llPosition);
        if (options.m_pfnAtPosition != nullptr)
        {
            options.m_pfnAtPosition(options.m_pContext, llPosition);
        }
        if (eKey == kKeyQuit) break;
        if (eKey == kKeyPause)
        {
            hr = bPaused ? pControl->Run() : pControl->Pause();
            // Flipped only on success, so the word printed next tells the state the graph is
            // really in.
            if (SUCCEEDED(hr)) bPaused = !bPaused;
            PrintOut(L"%ls at %.3f s of the stream\n", bPaused ? L"paused" : L"running",
                     Seconds(llPosition));
        }
        else if (eKey == kKeySeekBack || eKey == kKeySeekForward)
        {
            // Kept between 0 and the stop: going back from 3 s would give -2 s and becomes 0.
            LONGLONG llTo = llPosition + (eKey == kKeySeekBack ? -kSeekStep : kSeekStep);
            if (llTo < 0) llTo = 0;
            if (llTo > rtStop) llTo = rtStop;
            pSeeking->SetPositions(&llTo, AM_SEEKING_AbsolutePositioning, nullptr,
                                   AM_SEEKING_NoPositioning);
        }
        SPlayState state;
        state.m_dPositionSeconds = Seconds(llPosition);
        state.m_dDurationSeconds = Seconds(rtStop);
        state.m_dLoad = pMonitor ? static_cast<double>(pMonitor->GetLoad()) : -1.0;
        state.m_cQualityMessages = m_quality.Messages();
        state.m_cLateMessages = m_quality.LateMessages();
        state.m_bPaused = bPaused;
        pStatus->Show(state);
        // Keeps its last value while the position is at or before the start, as just after a loop
        // begins.
        if (llPosition > options.m_rtStart) rtPlayed = llPosition - options.m_rtStart;
        // A load of 1.25 means 1.25 s of work for each second of audio. Said once per run, not on
        // each round.
        if (!bToldLoad && state.m_dLoad > 1.0 && rtPlayed >= kLoadVerdictAfter)
        {
            bToldLoad = true;
            pStatus->Finish();
            PrintErr(
                L"dsphost: warning: the plug-in cannot keep up with real time: it takes "
                L"%.2f times as long to process as the audio lasts\n",
                state.m_dLoad);
        }
        if (!bToldLate && state.m_cLateMessages > 0 && rtPlayed >= kLoadVerdictAfter)
        {
            bToldLate = true;
            pStatus->Finish();
            // The lateness is in 100 ns units, so 50000 prints as 5.0 ms.
            PrintErr(L"dsphost: warning: the renderer reports audio arriving late (%.1f ms)\n",
                     static_cast<double>(m_quality.LastLate()) / 1e4);
        }
        // A limit of 0 means none. The tick count is read afresh, so time spent in this round
        // counts too.
        if (options.m_dwTimeoutMs != 0 && GetTickCount64() - ullStarted >= options.m_dwTimeoutMs)
        {
            pStatus->Finish();
            eCode = Fail(kExitTimedOut, L"--timeout passed before the end of the stream");
            break;
        }
    }
    pStatus->Finish();
    hr = pControl->Stop();
    // An error found while playing is the cause worth reporting, so whatever goes wrong during the
    // stop is looked at only without one.
    if (eCode == kExitOk)
    {
        // Picks up errors filters raised while stopping; these come before the plain result of
        // Stop.
        const HRESULT hrLate = DrainEvents(pEvent.Get(), &why);
        if (FAILED(hrLate))
        {
            eCode = FailRun(L"playing failed while stopping", hrLate, why);
        }
        else if (FAILED(hr))
        {
            eCode = Fail(kExitProcessingFailed, L"the graph does not stop: %ls", DescribeError(hr));
        }
    }
    // Done after the graph has stopped; the message counts are still read from m_quality below.
    m_quality.Detach();
    if (pMonitor)
    {
        // The same figure twice, as a fraction and in percent: 0.05 prints as 0.050000 and 5.000%.
        PrintOut(L"load %.6f (%.3f%% of real time), %ld quality messages (%ld late)\n",
                 static_cast<double>(pMonitor->GetLoad()),
                 100.0 * static_cast<double>(pMonitor->GetLoad()),
                 static_cast<long>(m_quality.Messages()),
                 static_cast<long>(m_quality.LateMessages()));
    }
    return eCode;
}
