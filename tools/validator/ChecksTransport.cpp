// The transport checks: stop/pause/run/seek while streaming, with the probe watching
// that the processor is called only inside its start/stop pairs, and nothing leaves an
// asynchronous processor once its filter has stopped.
#include <cwchar>

#include "ComPtr.h"
#include "Console.h"
#include "ProcessorProbe.h"
#include "ValidatorChecks.h"

namespace
{
// Drives a streaming graph through state changes and seeks, and fails the check when a call fails
// or is slow, or when anything still flows after a stop. One check takes a single graph through a
// mixed sequence, examines it after each step, then plays its last frames to the end. The other
// builds a new filter and graph for each round and stops it mid-stream. Both reset the probe's
// process-wide counters before building a graph, because the verdicts read them as totals since
// that point. The bool helpers report their own failure, so a caller just returns on false.
const DWORD kStateChangeLimitMs = 5000;

// A state change that must come back promptly; the parent's time limit covers a hang.
bool Timed(SCheckContext& ctx, const wchar_t* pName, const wchar_t* pWhat, HRESULT hr,
           ULONGLONG ullStart)
{
    // The caller reads ullStart before it makes the call whose result arrives as hr, so the
    // difference covers that call. With a start of 1000, a clock of 6000 gives 5000 and passes,
    // while 6001 fails.
    const ULONGLONG ullMs = GetTickCount64() - ullStart;
    // Success codes other than S_OK pass, which matters because Run and Pause may answer S_FALSE
    // while the transition is still completing.
    if (FAILED(hr))
    {
        ctx.m_pReport->Fail(pName, L"%ls failed with 0x%08lX (%ls)", pWhat,
                            static_cast<unsigned long>(hr), DescribeError(hr));
        return false;
    }
    if (ullMs > kStateChangeLimitMs)
    {
        ctx.m_pReport->Fail(pName, L"%ls took %llu ms", pWhat, ullMs);
        return false;
    }
    return true;
}

// After the graph stopped, nothing may reach the sink or leave the processor.
bool QuietAfterStop(SCheckContext& ctx, const wchar_t* pName, CStreamGraph& graph, DWORD dwWaitMs)
{
    // Taken after Stop has returned; the comparison below uses the difference, so receives counted
    // at earlier stops are not charged to this one.
    const LONG cSinkBefore = graph.Sink()->ReceivesWhileStopped();
    Sleep(dwWaitMs);
    const LONG cSinkAfter = graph.Sink()->ReceivesWhileStopped();
    const SProbeCounts counts = ReadProbeCounts();
    // This counter is a total since the last ResetProbeCounts, not a difference, so an output call
    // made during any earlier stopped phase of the same graph fails here too.
    if (counts.m_cOutputWhileStopped != 0)
    {
        ctx.m_pReport->Fail(pName, L"%ls (%ld calls after the stop)", ProbeFinding().c_str(),
                            static_cast<long>(counts.m_cOutputWhileStopped));
        return false;
    }
    if (cSinkAfter != cSinkBefore)
    {
        ctx.m_pReport->Fail(pName, L"%ld samples reached the sink after the graph had stopped",
                            static_cast<long>(cSinkAfter - cSinkBefore));
        return false;
    }
    return true;
}
}  // namespace

namespace
{
// The noise graph the cycles run on, an hour long in buffers of 1024 frames; false, with
// the check failed, when it cannot be built. *pbProbed says whether the processor's
// calls are watched.
bool BuildCyclesGraph(SCheckContext& ctx, const wchar_t* pName, CPushSource::Config* pConfig,
                      TComPtr<IBaseFilter>* pFilter, bool* pbProbed, CStreamGraph* pGraph)
{
    if (!FindWorkingFormat(ctx, pConfig, true))
    {
        FailNoWorkingFormat(ctx, pName);
        return false;
    }
    HRESULT hr = CreateClassObject(ctx, IID_IBaseFilter, pFilter->OutVoid());
    if (FAILED(hr))
    {
        ctx.m_pReport->Fail(pName, L"no filter can be made (0x%08lX)",
                            static_cast<unsigned long>(hr));
        return false;
    }
    *pbProbed = EnsureProbe(ctx, pFilter->Get());
    // Must follow EnsureProbe, as the reset does nothing until the probe is installed, and must
    // precede Build, so that the counts belong to this graph alone.
    ResetProbeCounts();
    pConfig->m_eSignal = CPushSource::SignalNoise;
    pConfig->m_cFramesPerBuffer = 1024;
    // One hour of frames: at 48000 samples per second this is 48000 * 3600 = 172,800,000. The
    // length keeps the random steps from running into the end of the stream by mere playing.
    pConfig->m_llTotalFrames = static_cast<LONGLONG>(pConfig->m_nSamplesPerSec) * 3600;
    std::wstring why;
    hr = pGraph->Build(pFilter->Get(), *pConfig, false, &why);
    if (FAILED(hr))
    {
        ctx.m_pReport->Fail(pName, L"%ls (0x%08lX)", why.c_str(), static_cast<unsigned long>(hr));
        return false;
    }
    return true;
}

// Step i (from 0) of kind iStep: 0 Run, 1 Pause, 2 Stop (then no calls after it), 3 a
// seek to a random frame, 4 Pause then Run. False, with the check failed, when it fails.
bool TakeTransportStep(SCheckContext& ctx, const wchar_t* pName, CStreamGraph& graph,
                       const CPushSource::Config& config, long i, int iStep)
{
    IMediaControl* pControl = graph.Control();
    // Read before the switch, so the time includes the whole step; for the default case one limit
    // covers Pause and Run together.
    const ULONGLONG ullStart = GetTickCount64();
    wchar_t szWhat[64];
    switch (iStep)
    {
        case 0:
            std::swprintf(szWhat, 64, L"step %ld: Run", i + 1);
            return Timed(ctx, pName, szWhat, pControl->Run(), ullStart);
        case 1:
            std::swprintf(szWhat, 64, L"step %ld: Pause", i + 1);
            return Timed(ctx, pName, szWhat, pControl->Pause(), ullStart);
        case 2:
            std::swprintf(szWhat, 64, L"step %ld: Stop", i + 1);
            // The quiet test runs only when Stop succeeded in time; && skips it otherwise, so one
            // step reports one failure.
            return Timed(ctx, pName, szWhat, pControl->Stop(), ullStart) &&
                   QuietAfterStop(ctx, pName, graph, 10);
        case 3:
        {
            // Both bounds of the distribution are inclusive, hence the - 1: with 172,800,000
            // frames the highest target is frame 172,799,999. The seek is made in whatever state
            // the previous steps left the graph.
            const LONGLONG llFrame = std::uniform_int_distribution<LONGLONG>(
                0, config.m_llTotalFrames - 1)(ctx.m_random);
            std::swprintf(szWhat, 64, L"step %ld: seek", i + 1);
            return Timed(ctx, pName, szWhat, graph.SeekToFrame(llFrame), ullStart);
        }
        default:
        {
            std::swprintf(szWhat, 64, L"step %ld: Pause then Run", i + 1);
            HRESULT hr = pControl->Pause();
            // Run is skipped when Pause fails, so hr keeps the first error for the report.
            if (SUCCEEDED(hr)) hr = pControl->Run();
            return Timed(ctx, pName, szWhat, hr, ullStart);
        }
    }
}

// No error event and no processor call out of order after step i.
bool CleanAfterStep(SCheckContext& ctx, const wchar_t* pName, CStreamGraph& graph, long i)
{
    // A new outcome for each step, so an error event found here was drained after this step and
    // the step number in the message fits.
    SRunOutcome outcome;
    graph.DrainEvents(&outcome);
    if (outcome.m_lErrorEvent != 0)
    {
        ctx.m_pReport->Fail(pName, L"after step %ld: %ls", i + 1, outcome.Describe().c_str());
        return false;
    }
    const std::wstring finding = ProbeFinding();
    if (!finding.empty())
    {
        ctx.m_pReport->Fail(pName, L"after step %ld: %ls", i + 1, finding.c_str());
        return false;
    }
    return true;
}

// cSteps steps, the first three Run, Pause and Stop, the rest drawn at random, each
// followed by a random pause of up to 20 ms; *pcStops counts the stops taken.
bool TakeTransportSteps(SCheckContext& ctx, const wchar_t* pName, CStreamGraph& graph,
                        const CPushSource::Config& config, long cSteps, long* pcStops)
{
    std::uniform_int_distribution<int> randomStep(0, 4);
    std::uniform_int_distribution<int> randomPause(0, 20);
    for (long i = 0; i < cSteps; ++i)
    {
        // Steps 0, 1 and 2 map straight to Run, Pause and Stop, so a run of three or more steps
        // includes at least one stop; from step 3 on the kind is drawn from 0 to 4, both included.
        const int iStep = i < 3 ? i : randomStep(ctx.m_random);
        if (!TakeTransportStep(ctx, pName, graph, config, i, iStep)) return false;
        // Counted after the step succeeded. The stops made later in EndsAfterCycles are not part
        // of this number.
        if (iStep == 2) ++*pcStops;
        if (!CleanAfterStep(ctx, pName, graph, i)) return false;
        Sleep(static_cast<DWORD>(randomPause(ctx.m_random)));
    }
    return true;
}

// And the stream still ends: near the end, from a stop.
bool EndsAfterCycles(SCheckContext& ctx, const wchar_t* pName, CStreamGraph& graph,
                     const CPushSource::Config& config)
{
    IMediaControl* pControl = graph.Control();
    const ULONGLONG ullStart = GetTickCount64();
    if (!Timed(ctx, pName, L"the last Stop", pControl->Stop(), ullStart)) return false;
    // The steps may have left the graph in any state, so it is stopped and seen to be quiet before
    // the sink's records are cleared and the seek is made.
    if (!QuietAfterStop(ctx, pName, graph, 50)) return false;
    graph.Sink()->ClearRecords();
    // Leaves 5000 frames to play, the same count that is handed to OutputLimit below; change both
    // together. In buffers of 1024 that is four full ones and a last one of 904 frames.
    const HRESULT hr = graph.SeekToFrame(config.m_llTotalFrames - 5000);
    if (FAILED(hr))
    {
        ctx.m_pReport->Fail(pName, L"the seek near the end failed (0x%08lX)",
                            static_cast<unsigned long>(hr));
        return false;
    }
    const SRunOutcome outcome =
        graph.RunToEnd(20000, OutputLimit(config, 5000, graph.OutputFormat()));
    if (!outcome.Clean())
    {
        ctx.m_pReport->Fail(pName, L"after the cycles the stream does not end cleanly: %ls",
                            outcome.Describe().c_str());
        return false;
    }
    pControl->Stop();
    return true;
}

// The verdict from the processor's counted calls.
void ReportCycles(SCheckContext& ctx, const wchar_t* pName, bool bProbed, long cSteps, long cStops)
{
    // The counts run from the reset in BuildCyclesGraph up to here, so they include the final run
    // to the end as well as the steps.
    const SProbeCounts counts = ReadProbeCounts();
    if (counts.m_cOutsidePair != 0 || counts.m_cOverlapping != 0)
    {
        ctx.m_pReport->Fail(pName, L"%ls", ProbeFinding().c_str());
        return;
    }
    if (!bProbed)
    {
        ctx.m_pReport->Warn(pName,
                            L"the processor's calls could not be watched (its filter "
                            L"does not hand out IPlugInProcessor)");
    }
    ctx.m_pReport->Pass(pName,
                        L"%ld steps (%ld stops), %ld starts and %ld stops of the "
                        L"processor, %ld processing calls, all inside start/stop",
                        cSteps, cStops, static_cast<long>(counts.m_cStarts),
                        static_cast<long>(counts.m_cStops),
                        static_cast<long>(counts.m_cProcessCalls));
}
}  // namespace

// Builds, steps, ends and reports in that order; each stage needs the graph as the one before left
// it, and the first failure ends the check without a pass.
void CheckTransportCycles(SCheckContext& ctx, const wchar_t* pName)
{
    CPushSource::Config config;
    TComPtr<IBaseFilter> pFilter;
    bool bProbed = false;
    // Declared after pFilter, so it is destroyed first and the filter reference outlives the graph
    // on every return path.
    CStreamGraph graph;
    if (!BuildCyclesGraph(ctx, pName, &config, &pFilter, &bProbed, &graph)) return;
    const long cSteps = Scaled(ctx, 10, 200);
    long cStops = 0;
    if (!TakeTransportSteps(ctx, pName, graph, config, cSteps, &cStops)) return;
    if (!EndsAfterCycles(ctx, pName, graph, config)) return;
    ReportCycles(ctx, pName, bProbed, cSteps, cStops);
}

// The format is looked up once, but each round gets its own filter, graph and buffer size, and
// varies the moment of the stop. Round r = 7 waits for 1 + 7 % 4 = 4 samples and then listens for
// 100 + 20 * (7 % 5) = 140 ms after the stop.
void CheckAsyncAfterStop(SCheckContext& ctx, const wchar_t* pName)
{
    CPushSource::Config config;
    if (!FindWorkingFormat(ctx, &config, true))
    {
        FailNoWorkingFormat(ctx, pName);
        return;
    }
    const long cRounds = Scaled(ctx, 3, 30);
    LONG cOutputCalls = 0;
    for (long r = 0; r < cRounds; ++r)
    {
        TComPtr<IBaseFilter> pFilter;
        HRESULT hr = CreateClassObject(ctx, IID_IBaseFilter, pFilter.OutVoid());
        if (FAILED(hr))
        {
            ctx.m_pReport->Fail(pName, L"no filter can be made (0x%08lX)",
                                static_cast<unsigned long>(hr));
            return;
        }
        if (!EnsureProbe(ctx, pFilter.Get()))
        {
            // The round goes on without the probe, since QuietAfterStop can still see samples that
            // reach the sink.
            ctx.m_pReport->Warn(pName, L"the processor's output calls cannot be watched");
        }
        ResetProbeCounts();
        config.m_eSignal = CPushSource::SignalNoise;
        config.m_cFramesPerBuffer = std::uniform_int_distribution<LONG>(64, 4096)(ctx.m_random);
        config.m_llTotalFrames = static_cast<LONGLONG>(config.m_nSamplesPerSec) * 600;
        CStreamGraph graph;
        std::wstring why;
        hr = graph.Build(pFilter.Get(), config, false, &why);
        if (FAILED(hr))
        {
            ctx.m_pReport->Fail(pName, L"%ls (0x%08lX)", why.c_str(),
                                static_cast<unsigned long>(hr));
            return;
        }
        hr = graph.Control()->Run();
        // Waiting for output first makes sure the stop hits a stream that is really flowing; the
        // count goes 1, 2, 3, 4 and starts over.
        if (SUCCEEDED(hr)) hr = graph.Sink()->WaitForSamples(1 + r % 4, 10000);
        if (FAILED(hr))
        {
            ctx.m_pReport->Fail(pName, L"round %ld: no output arrived while running (0x%08lX)",
                                r + 1, static_cast<unsigned long>(hr));
            return;
        }
        // Adds 0 to 19 ms, so that the stop falls at differing points of the processor's work.
        Sleep(static_cast<DWORD>(ctx.m_random() % 20));
        const ULONGLONG ullStart = GetTickCount64();
        hr = graph.Control()->Stop();
        if (!Timed(ctx, pName, L"Stop", hr, ullStart)) return;
        // The counters were reset in this round, so adding them sums the rounds without counting a
        // call twice.
        cOutputCalls += ReadProbeCounts().m_cOutputCalls;
        if (!QuietAfterStop(ctx, pName, graph, 100 + 20 * static_cast<DWORD>(r % 5))) return;
    }
    ctx.m_pReport->Pass(pName, L"%ld stops mid-stream, %ld output calls, none after a stop",
                        cRounds, static_cast<long>(cOutputCalls));
}
