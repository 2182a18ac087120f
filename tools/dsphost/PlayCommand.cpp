// dsphost play: the plug-in's filter in a graph the platform's graph builder completes,
// as a player builds it, played on the platform's audio renderer under its clock, with a
// status line, keys, and optionally the plug-in's pages open while it plays.
#include <windows.h>
#include <objbase.h>
#include <ole2.h>
#include <ocidl.h>
#include <strmif.h>

#include <cwchar>
#include <string>

#include "ActiveMovieManager.h"
#include "Arguments.h"
#include "ComPtr.h"
#include "Commands.h"
#include "Console.h"
#include "FatalExit.h"
#include "FilterSource.h"
#include "KeyInput.h"
#include "OutputFormat.h"
#include "ParameterOptions.h"
#include "PlayGraph.h"
#include "PlayWithPages.h"
#include "PlayStatus.h"
#include "PlugInModule.h"
#include "RiffWave.h"
#include "StateFile.h"
#include "Watchdog.h"

namespace
{
// RunPlayCommand relies on this table: it reads --in without testing that it was given, because
// --in is the one option marked true in the last column. The middle column is false for the plain
// switches, which are only asked about with Has. --set and --automate are absent because
// CParameterOptions takes them out of the words before this table is applied.
const SOptionSpec kPlayOptions[] = {
    DSPHOST_FILTER_OPTIONS,      {L"--in", true, true},       {L"--load-state", true, false},
    {L"--page", true, false},    {L"--edit", false, false},   {L"--start", true, false},
    {L"--seconds", true, false}, {L"--loop", false, false},   {L"--timeout", true, false},
    {L"--quiet", false, false},  {L"--bypass", false, false}, {L"--actions", true, false},
    {L"--format", true, false},  {L"--source", true, false},
};

// A long, to match both the %ld in the usage text and the variable GetInt fills for --timeout.
const long kDefaultTimeoutSeconds = 600;
// After the time limit the graph is stopped; a plug-in that keeps it from stopping ends
// the process this much later.
const long kStopGraceSeconds = 15;

// Runs before COM, the plug-in or the graph is touched, so a wrong path or a damaged file gets its
// own exit code. On success pInfo holds what the summary line prints later.
EExitCode CheckPlayInput(const wchar_t* pPath, bool bPlatformSource, SWavInfo* pInfo)
{
    std::wstring why;
    const EWavResult eResult = ProbeWavFile(pPath, pInfo, &why);
    if (eResult == WavMissing || eResult == WavUnreadable)
    {
        return Fail(kExitInputMissing, L"input '%ls': %ls", pPath, why.c_str());
    }
    // Missing and unreadable files have returned above, so what is left here is a file that opened
    // but whose contents are at fault.
    if (eResult != WavOk)
    {
        return Fail(kExitBadWav, L"input '%ls' is a bad WAV file: %ls", pPath, why.c_str());
    }
    // Only the platform's parser is refused this chunk order here; with our own reader the check
    // is skipped.
    if (bPlatformSource && pInfo->m_bDataBeforeFormat)
    {
        return Fail(kExitBadWav,
                    L"input '%ls': its data chunk comes before its fmt chunk, an order the "
                    L"platform's WAVE Parser does not read; write it with the fmt chunk first",
                    pPath);
    }
    return kExitOk;
}

// "T:pause,T:run,T:seek=P", T and P in seconds, T ascending, into options.
EExitCode ParseActions(const wchar_t* pText, SPlayOptions* pOptions)
{
    // p walks through the text while pText keeps its start, so that a message can quote the whole
    // option. An empty text skips the loop and gives no actions.
    const wchar_t* p = pText;
    // Starting from 0 makes a negative first time fail the order test below.
    double dLast = 0.0;
    while (*p != L'\0')
    {
        // Tested before a slot is taken, so m_Actions is not written past kMaxPlayActions entries.
        if (pOptions->m_cActions == kMaxPlayActions)
        {
            return Fail(kExitBadArguments, L"--actions: at most %d actions", kMaxPlayActions);
        }
        wchar_t* pEnd = nullptr;
        const double dAt = std::wcstod(p, &pEnd);
        // Written as !(dAt >= dLast) so that a NaN, which wcstod can return, is refused as well.
        // Equal times pass: "2:pause,2:run" is in order. The limit of 86400 s keeps the
        // milliseconds, at most 86400000, inside a DWORD.
        if (pEnd == p || *pEnd != L':' || !(dAt >= dLast) || dAt > 86400.0)
        {
            return Fail(kExitBadArguments,
                        L"--actions '%ls': each action is SECONDS:pause, SECONDS:run or "
                        L"SECONDS:seek=POSITION, separated by commas, in time order",
                        pText);
        }
        dLast = dAt;
        SPlayAction& action = pOptions->m_Actions[pOptions->m_cActions++];
        // For "1.5:pause" this stores 1500. Play compares it with the milliseconds since the graph
        // began to run, not with the stream position.
        action.m_dwAtMs = static_cast<DWORD>(dAt * 1000.0);
        p = pEnd + 1;
        if (std::wcsncmp(p, L"pause", 5) == 0)
        {
            action.m_eKind = kActionPause;
            p += 5;
        }
        else if (std::wcsncmp(p, L"run", 3) == 0)
        {
            action.m_eKind = kActionRun;
            p += 3;
        }
        else if (std::wcsncmp(p, L"seek=", 5) == 0)
        {
            // The number starts after the five characters of "seek=", and pEnd then marks where
            // parsing goes on. The upper limit of 1e6 s becomes 1e13 units, which a REFERENCE_TIME
            // holds easily.
            const double dTo = std::wcstod(p + 5, &pEnd);
            if (pEnd == p + 5 || !(dTo >= 0.0) || dTo > 1e6)
            {
                return Fail(kExitBadArguments,
                            L"--actions '%ls': a seek needs a position in "
                            L"seconds, 0 or more",
                            pText);
            }
            action.m_eKind = kActionSeek;
            // REFERENCE_TIME counts 100 ns units, so "seek=2.5" stores 25000000.
            action.m_rtSeekTo = static_cast<REFERENCE_TIME>(dTo * 1e7);
            p = pEnd;
        }
        else
        {
            return Fail(kExitBadArguments, L"--actions '%ls': unknown action at '%ls'", pText, p);
        }
        // Anything but a comma or the end is refused, so "1:pausex" fails here although "pause"
        // matched. A comma at the very end passes, because the loop then finds the end of the
        // text.
        if (*p == L',')
            ++p;
        else if (*p != L'\0')
        {
            return Fail(kExitBadArguments, L"--actions '%ls': a comma goes between actions", pText);
        }
    }
    return kExitOk;
}

// OLE on this thread while it lives (the property frame needs it).
class COleScope
{
public:
    // The result is kept rather than acted on, since a constructor can't return it; the caller
    // asks Result before it uses COM.
    COleScope() : m_hr(OleInitialize(nullptr)) {}
    // A copy would call OleUninitialize a second time for one OleInitialize.
    COleScope(const COleScope&) = delete;
    COleScope& operator=(const COleScope&) = delete;
    ~COleScope()
    {
        // S_FALSE, OLE being initialised on this thread already, also counts as success and needs
        // its matching OleUninitialize. A failed call needs none.
        if (SUCCEEDED(m_hr)) OleUninitialize();
    }
    HRESULT Result() const { return m_hr; }

private:
    HRESULT m_hr;
};

}  // namespace

void PrintPlayUsage()
{
    // The whole text is one format string with a single argument, the %ld for the default time
    // limit, so a percent sign added to the text has to be doubled.
    PrintOut(
        L"  dsphost play [--plugin PLUGIN.dll] (--clsid {CLSID} | --name NAME) --in IN.wav\n"
        L"               [--load-state FILE] [--set NAME=VALUE]... [--page N | --edit]\n"
        L"               [--automate NAME=SECONDS:VALUE,...]...\n"
        L"               [--start SECONDS] [--seconds S] [--loop] [--timeout SECONDS]\n"
        L"               [--quiet]\n"
        L"               [--actions T:pause,T:run,T:seek=POSITION,...]\n"
        L"               [--format RATE:CHANNELS:ENCODING] [--source reader|platform]\n"
        L"  dsphost play --bypass --in IN.wav [--start S] [--seconds S] [--loop] ...\n"
        L"      Plays IN.wav through the plug-in's filter: our WAV reader feeds the\n"
        L"      filter (converting the file for a plug-in that refuses its encoding, as\n"
        L"      for process) and the platform's graph builder renders the filter's output\n"
        L"      onto the platform's audio renderer and its clock. --source platform plays\n"
        L"      it as a media player would: the filter goes into the graph and the graph\n"
        L"      builder renders the file through it (File Source, WAVE Parser); that\n"
        L"      fails (exit 8) when the graph builder goes around the filter. A status\n"
        L"      line on stderr shows position, duration, the filter's load and the\n"
        L"      renderer's quality messages (unless --quiet); on a console, space pauses,\n"
        L"      left and right seek 5 s, q quits. --edit (or --page N, from 0) shows the\n"
        L"      plug-in's pages while it plays. --start and --seconds choose the part\n"
        L"      played, --loop plays it again and again. --set and --automate set and\n"
        L"      move the plug-in's parameters as for process, the times counted on the\n"
        L"      stream from where playing starts; a seek flushes the envelopes. The\n"
        L"      run ends at the end of the stream, on an error (the exit codes of\n"
        L"      process), at q, or when --timeout passes (default %ld s; exit 13).\n"
        L"      --actions does what the keys do at times T (seconds after playing\n"
        L"      started): pause, run again, seek to a position in seconds.\n"
        L"      --format connects the plug-in's output to the renderer with that format\n"
        L"      (as for process), which converting plug-ins can produce.\n"
        L"      --bypass plays the file the same way without a plug-in, for comparison.\n",
        kDefaultTimeoutSeconds);
}

// Checks everything that can be checked without the plug-in first, then makes the filter, loads
// its state, builds the graph, sets the parameters and plays. The order of the local objects
// matters as much as the order of the steps, because each return unwinds them in reverse.
EExitCode RunPlayCommand(int argc, wchar_t** argv, int iFirst)
{
    CArguments args;
    CParameterOptions parameters;
    // Has to run before Parse, which is given only the words left over. The settings stay in
    // parameters until the graph is built.
    EExitCode eCode = parameters.Extract(argc, argv, iFirst, true);
    if (eCode == kExitOk)
    {
        eCode = args.Parse(parameters.Argc(), parameters.Argv(), iFirst, kPlayOptions,
                           sizeof(kPlayOptions) / sizeof(kPlayOptions[0]));
    }
    double dStart = 0.0;
    // The 0 is not read as a length: whether a stop was asked for is decided by Has on --seconds.
    double dSeconds = 0.0;
    long lTimeoutSeconds = kDefaultTimeoutSeconds;
    long lPage = 0;
    const wchar_t* pSource = args.Value(L"--source");
    if (eCode == kExitOk && pSource != nullptr && std::wcscmp(pSource, L"platform") != 0 &&
        std::wcscmp(pSource, L"reader") != 0)
    {
        eCode = Fail(kExitBadArguments, L"--source: '%ls' is neither reader nor platform", pSource);
    }
    // Without --source this is false, so our reader is the default.
    const bool bPlatformSource = pSource != nullptr && std::wcscmp(pSource, L"platform") == 0;
    // Each step runs only while eCode is still good, so the first bad option gives the one message
    // and the exit code.
    if (eCode == kExitOk) eCode = args.GetDouble(L"--start", 0.0, 1e6, &dStart);
    if (eCode == kExitOk) eCode = args.GetDouble(L"--seconds", 0.001, 1e6, &dSeconds);
    if (eCode == kExitOk) eCode = args.GetInt(L"--timeout", 1, 86400, &lTimeoutSeconds);
    if (eCode == kExitOk) eCode = args.GetInt(L"--page", 0, 1000, &lPage);
    if (eCode != kExitOk) return eCode;
    if (args.Has(L"--page") && args.Has(L"--edit"))
    {
        return Fail(kExitBadArguments, L"--page and --edit: give one of them");
    }
    // Parsed this early so that a malformed --format fails before the plug-in is loaded; it is
    // used only after the graph is built.
    WAVEFORMATEX wfxWanted = {};
    if (args.Has(L"--format"))
    {
        eCode = ParseOutputFormat(args.Value(L"--format"), &wfxWanted);
        if (eCode != kExitOk) return eCode;
    }
    SPlayOptions options;
    if (args.Has(L"--actions"))
    {
        eCode = ParseActions(args.Value(L"--actions"), &options);
        if (eCode != kExitOk) return eCode;
    }
    const wchar_t* pInput = args.Value(L"--in");
    SWavInfo input;
    eCode = CheckPlayInput(pInput, bPlatformSource, &input);
    if (eCode != kExitOk) return eCode;

    CWatchdog watchdog;
    // Play stops by itself at the time limit, and the watchdog stands behind it: with the default
    // it is given 600 + 15 = 615 s. It is started before the plug-in is loaded, so loading and
    // building are covered too.
    if (!watchdog.Start(lTimeoutSeconds + kStopGraceSeconds))
    {
        return Fail(kExitFailure, L"the time limit cannot be started");
    }
    // Declared before the module, the filter and the graph, so OleUninitialize runs after their
    // interfaces are released. The watchdog, declared earlier still, outlives them all.
    COleScope ole;
    if (FAILED(ole.Result()))
    {
        return Fail(kExitFailure, L"COM cannot be initialised: %ls", DescribeError(ole.Result()));
    }
    // Destroyed in reverse: the graph, the filter, then the DLL.
    CPlugInModule module;
    TComPtr<IBaseFilter> pFilter;
    CLSID clsid = {};
    watchdog.SetActivity(L"loading the plug-in and making its filter");
    if (args.Has(L"--bypass"))
    {
        // Extract has already removed --set and --automate from args, so only parameters.Empty can
        // tell whether they were given.
        if (args.Has(L"--plugin") || args.Has(L"--clsid") || args.Has(L"--name") ||
            args.Has(L"--edit") || args.Has(L"--page") || args.Has(L"--load-state") ||
            !parameters.Empty() || args.Has(L"--format"))
        {
            return Fail(kExitBadArguments,
                        L"--bypass plays the file without a plug-in: give "
                        L"no plug-in options with it");
        }
        CPlayGraph reference;
        // The null filter makes Build render the file alone, and Play then has no load to measure.
        eCode = reference.Build(pInput, nullptr, bPlatformSource);
        if (eCode != kExitOk) return eCode;
        options.m_rtStart = static_cast<REFERENCE_TIME>(dStart * 1e7);
        // With --start 2.5 and --seconds 4 the part runs from 25000000 to 65000000. The -1 stands
        // for no stop of its own: Play takes a stop only when it is 0 or more.
        options.m_rtStop = args.Has(L"--seconds")
                               ? options.m_rtStart + static_cast<REFERENCE_TIME>(dSeconds * 1e7)
                               : -1;
        options.m_bLoop = args.Has(L"--loop");
        options.m_dwTimeoutMs = static_cast<DWORD>(lTimeoutSeconds) * 1000;
        CKeyInput keys;
        CPlayStatus status(!args.Has(L"--quiet"));
        eCode = reference.Play(options, &keys, &status);
        // Has to come before the return, which would run the graph's destructor and with it Stop
        // and the releases.
        if (!reference.CanBeReleased()) EndProcessNow(eCode);
        return eCode;
    }
    eCode = CreateFilterFromOptions(args, &module, pFilter.Out(), &clsid);
    watchdog.SetActivity(L"loading the state");
    // The state goes in before the graph is built and before ApplyTo, so values given with --set
    // are applied on top of the loaded state.
    if (eCode == kExitOk && args.Has(L"--load-state"))
    {
        eCode = LoadStateFile(pFilter.Get(), args.Value(L"--load-state"));
    }
    if (eCode != kExitOk) return eCode;
    CPlayGraph graph;
    watchdog.SetActivity(L"building the graph");
    eCode = graph.Build(pInput, pFilter.Get(), bPlatformSource);
    // Needs the finished graph: ReconnectOutput swaps the format of an existing connection and
    // fails on an unconnected output.
    if (eCode == kExitOk && args.Has(L"--format"))
    {
        AM_MEDIA_TYPE mtWanted = {};
        if (FAILED(MakeOutputType(wfxWanted, &mtWanted)))
            return Fail(kExitFailure, L"out of memory");
        eCode = graph.ReconnectOutput(mtWanted);
        // Freed whether or not the reconnection worked; eCode carries the outcome on.
        FreeOutputType(&mtWanted);
    }
    // After the graph is built, so that nothing the building does flushes the envelopes.
    watchdog.SetActivity(L"setting the parameters");
    if (eCode == kExitOk) eCode = parameters.ApplyTo(pFilter.Get(), 0);
    if (eCode != kExitOk) return eCode;
    // Printed from the live connections, so the formats shown already include the effect of
    // --format.
    PrintOut(L"input %ls: %ls, %lld frames\n", pInput, input.Describe().c_str(), input.Frames());
    PrintOut(L"graph %ls\n", graph.Chain().c_str());
    PrintOut(L"plug-in input %ls; output %ls\n", graph.InputFormat().c_str(),
             graph.OutputFormat().c_str());

    options.m_rtStart = static_cast<REFERENCE_TIME>(dStart * 1e7);
    options.m_rtStop = args.Has(L"--seconds")
                           ? options.m_rtStart + static_cast<REFERENCE_TIME>(dSeconds * 1e7)
                           : -1;
    options.m_bLoop = args.Has(L"--loop");
    options.m_dwTimeoutMs = static_cast<DWORD>(lTimeoutSeconds) * 1000;
    CKeyInput keys;
    CPlayStatus status(!args.Has(L"--quiet"));
    watchdog.SetActivity(L"playing");
    if (args.Has(L"--edit") || args.Has(L"--page"))
    {
        // The module's handle goes along for the pages, and lPage is still 0 when only --edit was
        // given.
        eCode = PlayWithPages(&graph, options, &keys, &status, module.Handle(), pFilter.Get(),
                              static_cast<ULONG>(lPage));
    }
    else
    {
        eCode = graph.Play(options, &keys, &status);
    }
    if (!graph.CanBeReleased()) EndProcessNow(eCode);
    // Names the step for the destructors that run at the return, while the watchdog is still
    // alive.
    watchdog.SetActivity(L"releasing the graph");
    return eCode;
}
