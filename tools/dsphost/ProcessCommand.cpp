// dsphost process: checks the input, loads each plug-in of the chain, makes its filter
// through the DLL's class object, restores state, sets parameters, runs the graph and reports
// frames, conversions and load.
#include <windows.h>
#include <objbase.h>
#include <strmif.h>

#include <psapi.h>

#include <cwchar>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ActiveMovieManager.h"
#include "Arguments.h"
#include "ChainOptions.h"
#include "ComPtr.h"
#include "ComScope.h"
#include "Commands.h"
#include "Console.h"
#include "FatalExit.h"
#include "FileChecks.h"
#include "FilterSource.h"
#include "OutputFormat.h"
#include "ParameterOptions.h"
#include "PendingOutput.h"
#include "PlugInModule.h"
#include "ProcessGraph.h"
#include "ProgressBar.h"
#include "RiffWave.h"
#include "SampleType.h"
#include "StateFile.h"
#include "WavReaderFilter.h"
#include "Watchdog.h"

namespace
{
// The command's own options; each plug-in's are DSPHOST_PLUGIN_OPTIONS (ChainOptions.h).
const SOptionSpec kProcessOptions[] = {
    {L"--in", true, true},          {L"--out", true, true},     {L"--timeout", true, false},
    {L"--quiet", false, false},     {L"--source", true, false}, {L"--out-format", true, false},
    {L"--no-dither", false, false}, {L"--frames", true, false}, {L"--stats", false, false},
};

// Ten minutes. PrintProcessUsage prints this constant, so the help text follows a change here.
const long kDefaultTimeoutSeconds = 600;
// Rates above this reach the platform's parser as values it mishandles (lost frames,
// a graph that does not run or stop).
const DWORD kMaxSampleRate = 1000000;

EExitCode CheckInput(const wchar_t* pPath, bool bPlatformSource, SWavInfo* pInfo)
{
    std::wstring why;
    EWavResult eResult = ProbeWavFile(pPath, pInfo, &why);
    if (eResult == WavMissing || eResult == WavUnreadable)
    {
        return Fail(kExitInputMissing, L"input '%ls': %ls", pPath, why.c_str());
    }
    if (eResult != WavOk)
    {
        return Fail(kExitBadWav, L"input '%ls' is a bad WAV file: %ls", pPath, why.c_str());
    }
    // What the platform's WAVE Parser cannot read is refused here: it would give an
    // empty or wrong result, or no end.
    if (bPlatformSource && pInfo->m_bDataBeforeFormat)
    {
        return Fail(kExitBadWav,
                    L"input '%ls': its data chunk comes before its fmt chunk, an order the "
                    L"platform's WAVE Parser does not read; write it with the fmt chunk first",
                    pPath);
    }
    const DWORD nRate = pInfo->m_Format.Format.nSamplesPerSec;
    if (bPlatformSource && nRate > kMaxSampleRate)
    {
        return Fail(kExitBadWav,
                    L"input '%ls': its sample rate of %lu Hz is beyond the %lu Hz the platform's "
                    L"WAVE Parser handles",
                    pPath, static_cast<unsigned long>(nRate),
                    static_cast<unsigned long>(kMaxSampleRate));
    }
    std::wstring truncation;
    if (pInfo->IsTruncated(L"processed", &truncation))
    {
        PrintErr(L"dsphost: warning: input '%ls': %ls\n", pPath, truncation.c_str());
    }
    return kExitOk;
}

// The output must be a different file from the input, and writable; nothing is left
// behind by the check.
EExitCode CheckOutput(const wchar_t* pInput, const wchar_t* pOutput)
{
    if (SameFile(pInput, pOutput))
    {
        return Fail(kExitBadArguments, L"--out names the input file; choose another file");
    }
    std::wstring why;
    if (!CanWriteFile(pOutput, &why))
    {
        return Fail(kExitOutputError, L"output '%ls' cannot be written: %ls", pOutput, why.c_str());
    }
    return kExitOk;
}

// --save-state, checked before the run whose state it keeps: a file of its own (the
// state would replace the input, or be replaced by the output), and writable.
// Every plug-in's --save-state, before anything runs: not the input or the output file,
// and writable.
EExitCode CheckStateOutputs(const CChainOptions& chain)
{
    const CArguments& args = chain.Command();
    for (int i = 0; i < chain.PlugInCount(); ++i)
    {
        const wchar_t* pState = chain.PlugIn(i).Value(L"--save-state");
        if (pState == nullptr) continue;
        CFailContextScope context(chain.Label(i));
        if (SameFile(pState, args.Value(L"--in")) || SameFile(pState, args.Value(L"--out")))
        {
            return Fail(kExitBadArguments, L"--save-state names the %ls file; choose another file",
                        SameFile(pState, args.Value(L"--in")) ? L"input" : L"output");
        }
        const EExitCode eCode = CheckStateFileWritable(pState);
        if (eCode != kExitOk) return eCode;
    }
    return kExitOk;
}

// One plug-in's option values beyond the plain strings its CArguments keeps.
struct SPlugInOptions
{
    WAVEFORMATEX m_wfxWanted = {};  // read only when --format is given
};

// The option values beyond the plain strings CChainOptions keeps.
struct SProcessOptions
{
    CParameterOptions m_Parameters;  // --set and --automate, each with its plug-in
    long m_lTimeoutSeconds = kDefaultTimeoutSeconds;
    SProcessSetup m_Setup;
    std::vector<SPlugInOptions> m_PlugIns;  // one per plug-in of the chain
};

EExitCode ParsePlugInOptions(const CArguments& args, SPlugInOptions* pOptions)
{
    EExitCode eCode = kExitOk;
    if (args.Has(L"--format"))
    {
        eCode = ParseOutputFormat(args.Value(L"--format"), &pOptions->m_wfxWanted);
    }
    return eCode;
}

EExitCode ParseSetup(const CArguments& args, SProcessSetup* pSetup)
{
    const wchar_t* pSource = args.Value(L"--source");
    if (pSource != nullptr && std::wcscmp(pSource, L"platform") != 0 &&
        std::wcscmp(pSource, L"reader") != 0)
    {
        return Fail(kExitBadArguments, L"--source: '%ls' is neither reader nor platform", pSource);
    }
    pSetup->m_bPlatformSource = pSource != nullptr && std::wcscmp(pSource, L"platform") == 0;
    long lFrames = 0;
    EExitCode eCode = args.GetInt(L"--frames", 1, CWavReaderFilter::kMaxFramesPerBuffer, &lFrames);
    if (eCode != kExitOk) return eCode;
    if (lFrames != 0 && pSetup->m_bPlatformSource)
    {
        return Fail(kExitBadArguments,
                    L"--frames sets the buffers of our reader; the platform's WAVE Parser "
                    L"(--source platform) chooses its own");
    }
    pSetup->m_cFramesPerBuffer = lFrames;
    if (args.Has(L"--out-format"))
    {
        pSetup->m_eOutput = SampleTypeFromName(args.Value(L"--out-format"));
        if (pSetup->m_eOutput == SampleNone)
        {
            return Fail(kExitBadArguments,
                        L"--out-format: '%ls' is none of 8, 16, 24, 32, float, float64",
                        args.Value(L"--out-format"));
        }
    }
    pSetup->m_bDither = !args.Has(L"--no-dither");
    return kExitOk;
}

EExitCode ParseProcessOptions(int argc, wchar_t** argv, int iFirst, CChainOptions* pChain,
                              SProcessOptions* pOptions)
{
    // --set and --automate come out first; the rest is split into the chain's plug-ins.
    EExitCode eCode = pOptions->m_Parameters.Extract(argc, argv, iFirst, true);
    if (eCode == kExitOk)
    {
        eCode =
            pChain->Parse(pOptions->m_Parameters.Argc(), pOptions->m_Parameters.Argv(), iFirst,
                          kProcessOptions, sizeof(kProcessOptions) / sizeof(kProcessOptions[0]));
    }
    const CArguments& args = pChain->Command();
    if (eCode == kExitOk) eCode = args.GetInt(L"--timeout", 1, 86400, &pOptions->m_lTimeoutSeconds);
    if (eCode == kExitOk) eCode = ParseSetup(args, &pOptions->m_Setup);
    pOptions->m_PlugIns.resize(pChain->PlugInCount());
    for (int i = 0; eCode == kExitOk && i < pChain->PlugInCount(); ++i)
    {
        SetFailContext(pChain->Label(i).c_str());
        eCode = ParsePlugInOptions(pChain->PlugIn(i), &pOptions->m_PlugIns[i]);
        SetFailContext(nullptr);
    }
    return eCode;
}

// The filters of the chain, in order, and what they live on. Destroyed in reverse of
// making: each output type, then the filters, then the DLLs.
struct SChain
{
    std::vector<std::unique_ptr<CPlugInModule>> m_Modules;
    std::deque<TComPtr<IBaseFilter>> m_Filters;  // a deque: the pointers never move
    std::vector<AM_MEDIA_TYPE> m_OutputTypes;    // cbFormat 0 where none is asked for

    SChain() = default;
    SChain(const SChain&) = delete;
    SChain& operator=(const SChain&) = delete;
    ~SChain()
    {
        for (AM_MEDIA_TYPE& mt : m_OutputTypes) FreeOutputType(&mt);
        m_Filters.clear();
        m_Modules.clear();
    }
};

// Makes plug-in iPlugIn's filter, restores its state and sets its parameters.
EExitCode PreparePlugIn(const CArguments& args, const SPlugInOptions& options,
                        const CParameterOptions& parameters, int iPlugIn, CWatchdog* pWatchdog,
                        CPlugInModule* pModule, TComPtr<IBaseFilter>* pFilter,
                        AM_MEDIA_TYPE* pOutputType)
{
    CLSID clsid = {};
    pWatchdog->SetActivity(L"loading the plug-in and making its filter");
    EExitCode eCode = CreateFilterFromOptions(args, pModule, pFilter->Out(), &clsid);
    pWatchdog->SetActivity(L"loading the state");
    if (eCode == kExitOk && args.Has(L"--load-state"))
    {
        eCode = LoadStateFile(pFilter->Get(), args.Value(L"--load-state"));
    }
    pWatchdog->SetActivity(L"setting the parameters");
    if (eCode == kExitOk) eCode = parameters.ApplyTo(pFilter->Get(), iPlugIn);
    if (eCode == kExitOk && args.Has(L"--format") &&
        FAILED(MakeOutputType(options.m_wfxWanted, pOutputType)))
    {
        eCode = Fail(kExitFailure, L"out of memory");
    }
    return eCode;
}

// Makes every plug-in's filter, then connects the graph from the input through the chain
// to the partial output file.
EExitCode PrepareRun(const CChainOptions& chainOptions, const SProcessOptions& options,
                     CWatchdog* pWatchdog, SChain* pChain, const wchar_t* pPartialPath,
                     CProcessGraph* pGraph)
{
    const int cPlugIns = chainOptions.PlugInCount();
    pChain->m_OutputTypes.resize(cPlugIns, AM_MEDIA_TYPE());
    std::vector<SChainLink> links(cPlugIns);
    EExitCode eCode = kExitOk;
    for (int i = 0; eCode == kExitOk && i < cPlugIns; ++i)
    {
        pChain->m_Modules.emplace_back(new CPlugInModule);
        pChain->m_Filters.emplace_back();
        SetFailContext(chainOptions.Label(i).c_str());
        eCode = PreparePlugIn(chainOptions.PlugIn(i), options.m_PlugIns[i], options.m_Parameters, i,
                              pWatchdog, pChain->m_Modules.back().get(), &pChain->m_Filters.back(),
                              &pChain->m_OutputTypes[i]);
        SetFailContext(nullptr);
        links[i].m_pFilter = pChain->m_Filters.back().Get();
        links[i].m_pOutputType =
            chainOptions.PlugIn(i).Has(L"--format") ? &pChain->m_OutputTypes[i] : nullptr;
        links[i].m_label = chainOptions.Label(i);
    }
    pWatchdog->SetActivity(L"connecting the graph");
    if (eCode == kExitOk)
    {
        eCode = pGraph->Build(chainOptions.Command().Value(L"--in"), links, pPartialPath,
                              options.m_Setup);
    }
    return eCode;
}

// Each filter's load meter, enabled and reset, where it has one.
void StartLoadMeters(const SChain& chain)
{
    for (const TComPtr<IBaseFilter>& pFilter : chain.m_Filters)
    {
        TComPtr<IPerformanceMonitor> pMonitor;
        if (SUCCEEDED(pFilter->QueryInterface(IID_IPerformanceMonitor, pMonitor.OutVoid())))
        {
            pMonitor->Enable(TRUE);
            pMonitor->Reset();
        }
    }
}

// Runs the connected graph to its end with the progress bar. After a failed start, the
// process ends here without releasing the graph.
EExitCode RunToEnd(const CArguments& args, const SWavInfo& input, CWatchdog* pWatchdog,
                   CProcessGraph* pGraph)
{
    const wchar_t* pInput = args.Value(L"--in");
    PrintOut(L"input %ls: %ls, %lld frames\n", pInput, input.Describe().c_str(), input.Frames());
    const std::wstring conversion = pGraph->InputConversion();
    if (!conversion.empty()) PrintOut(L"input %ls for the plug-in\n", conversion.c_str());
    PrintOut(L"output %ls: %ls\n", args.Value(L"--out"), pGraph->OutputFormat().c_str());
    CProgressBar progress(!args.Has(L"--quiet"));
    const double dInputSeconds =
        static_cast<double>(input.Frames()) / input.m_Format.Format.nSamplesPerSec;
    pWatchdog->SetActivity(L"processing");
    const EExitCode eCode = pGraph->Run(dInputSeconds, &progress);
    // The stopped writer has closed the partial file, which goes with the pending output.
    if (eCode != kExitOk && !pGraph->CanBeReleased()) EndProcessNow(eCode);
    return eCode;
}

// Saves the state, then commits the output: a run whose state cannot be saved leaves no
// output either. The stopped writer has closed the file.
EExitCode SaveAndCommit(const CChainOptions& chainOptions, const SChain& chain,
                        CWatchdog* pWatchdog, CPendingOutput* pOutput)
{
    const CArguments& args = chainOptions.Command();
    pWatchdog->SetActivity(L"saving the state");
    for (int i = 0; i < chainOptions.PlugInCount(); ++i)
    {
        const CArguments& plugIn = chainOptions.PlugIn(i);
        if (!plugIn.Has(L"--save-state")) continue;
        SetFailContext(chainOptions.Label(i).c_str());
        const EExitCode eCode =
            SaveStateFile(chain.m_Filters[i].Get(), plugIn.Value(L"--save-state"));
        SetFailContext(nullptr);
        if (eCode != kExitOk)
        {
            return eCode;
        }
    }
    const HRESULT hr = pOutput->Commit();
    if (FAILED(hr))
    {
        return Fail(kExitOutputError, L"output '%ls' cannot be written: %ls", args.Value(L"--out"),
                    DescribeError(hr));
    }
    return kExitOk;
}

void PrintPeakMemory()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)))
    {
        PrintOut(L"peak working set %llu bytes (%.1f MiB)\n",
                 static_cast<unsigned long long>(counters.PeakWorkingSetSize),
                 static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0));
    }
}

void PrintRunReport(const CChainOptions& chainOptions, const SChain& chain,
                    const CProcessGraph& graph)
{
    const CArguments& args = chainOptions.Command();
    const std::wstring conversion = graph.OutputConversion();
    if (!conversion.empty()) PrintOut(L"output %ls\n", conversion.c_str());
    PrintOut(L"processed %lld frames into %ls\n", graph.FramesWritten(), args.Value(L"--out"));
    for (int i = 0; i < chainOptions.PlugInCount(); ++i)
    {
        const std::wstring label = chainOptions.Label(i);
        const std::wstring prefix = label.empty() ? std::wstring() : label + L": ";
        TComPtr<IPerformanceMonitor> pMonitor;
        if (SUCCEEDED(
                chain.m_Filters[i]->QueryInterface(IID_IPerformanceMonitor, pMonitor.OutVoid())))
        {
            float fLoad = pMonitor->GetLoad();
            PrintOut(L"%lsload %.6f (%.3f%% of real time)\n", prefix.c_str(),
                     static_cast<double>(fLoad), 100.0 * static_cast<double>(fLoad));
        }
        else
        {
            PrintOut(L"%lsload: the filter has no load meter\n", prefix.c_str());
        }
        if (chainOptions.PlugIn(i).Has(L"--save-state"))
        {
            PrintOut(L"%lsstate saved to %ls\n", prefix.c_str(),
                     chainOptions.PlugIn(i).Value(L"--save-state"));
        }
    }
    if (args.Has(L"--stats")) PrintPeakMemory();
}
}  // namespace

void PrintProcessUsage()
{
    PrintOut(
        L"  dsphost process [--plugin PLUGIN.dll] (--clsid {CLSID} | --name NAME)\n"
        L"                  [--load-state FILE] [--save-state FILE] [--set NAME=VALUE]...\n"
        L"                  [--automate NAME=SECONDS:VALUE,...]...\n"
        L"                  [--format RATE:CHANNELS:ENCODING]\n"
        L"                  [--plugin ... (the next plug-in of a chain, with its options)]\n"
        L"                  --in IN.wav --out OUT.wav [--out-format ENCODING] [--no-dither]\n"
        L"                  [--source reader|platform] [--frames N] [--stats]\n"
        L"                  [--timeout SECONDS] [--quiet]\n"
        L"      Runs IN.wav through the plug-in's filter of class CLSID or name NAME in a\n"
        L"      filter graph and writes OUT.wav: with --plugin made through the DLL's\n"
        L"      DllGetClassObject (no registration needed), without it through\n"
        L"      CoCreateInstance of the registered class.\n"
        L"      Chains: each --plugin (or, for a registered class, each further --clsid or\n"
        L"      --name) begins the next plug-in; the options after it are that plug-in's.\n"
        L"      The audio goes through the plug-ins in the order given.\n"
        L"      --load-state loads a saved filter state before processing,\n"
        L"      then --set sets a parameter by name (a label for enumerated ones; `dsphost\n"
        L"      info` lists them) and --automate moves one along the stream: linear ramps\n"
        L"      between the points (a jump at a single point, and for on/off and labelled\n"
        L"      parameters), times in seconds of the stream. Both repeat;\n"
        L"      --save-state saves the filter's state after processing.\n"
        L"      --format asks the plug-in's output for that format (for example\n"
        L"      48000:2:float or 22050:1:16; encodings 16 or pcm, float), which converting\n"
        L"      plug-ins can produce; the output's format is printed either way.\n"
        L"      Our WAV reader reads IN.wav (--source platform: the platform's File Source\n"
        L"      and WAVE Parser), --frames frames per buffer (default %ld), and offers a\n"
        L"      plug-in that refuses the file's encoding a lossless other one (8-bit as\n"
        L"      16-bit, 24-bit as float, ...); what was converted is printed.\n"
        L"      OUT.wav has the input's encoding, or --out-format's (8, 16, 24, 32, float,\n"
        L"      float64; by default the last --format's when one is given), rounded and\n"
        L"      saturated, with TPDF dither where 8 or 16 bits lose precision unless\n"
        L"      --no-dither. --stats prints the process's peak working set.\n"
        L"      Progress goes to stderr unless --quiet. --timeout bounds the whole run\n"
        L"      (default %ld s): when it passes, the process ends at once, whatever the\n"
        L"      plug-in is doing. OUT.wav appears only when the run succeeded.\n",
        static_cast<long>(CWavReaderFilter::kDefaultFramesPerBuffer), kDefaultTimeoutSeconds);
}

EExitCode RunProcessCommand(int argc, wchar_t** argv, int iFirst)
{
    CChainOptions chainOptions;
    SProcessOptions options;
    EExitCode eCode = ParseProcessOptions(argc, argv, iFirst, &chainOptions, &options);
    if (eCode != kExitOk)
    {
        return eCode;
    }
    const CArguments& args = chainOptions.Command();
    SWavInfo input;
    eCode = CheckInput(args.Value(L"--in"), options.m_Setup.m_bPlatformSource, &input);
    if (eCode == kExitOk) eCode = CheckOutput(args.Value(L"--in"), args.Value(L"--out"));
    if (eCode == kExitOk) eCode = CheckStateOutputs(chainOptions);
    if (eCode != kExitOk)
    {
        return eCode;
    }

    // The limit covers everything the plug-ins can do: their loading, their filters, the
    // run, and the states saved afterwards.
    CWatchdog watchdog;
    if (!watchdog.Start(options.m_lTimeoutSeconds))
    {
        return Fail(kExitFailure, L"the time limit cannot be started");
    }
    CComScope com;
    if (FAILED(com.Result()))
    {
        return Fail(kExitFailure, L"COM cannot be initialised: %ls", DescribeError(com.Result()));
    }
    // Destroyed in reverse: the graph (which closes the partial file), then the pending
    // output, the filters, and the DLLs.
    SChain chain;
    CPendingOutput output(args.Value(L"--out"));
    CProcessGraph graph;
    eCode = PrepareRun(chainOptions, options, &watchdog, &chain, output.PartialPath(), &graph);
    if (eCode != kExitOk)
    {
        return eCode;
    }
    StartLoadMeters(chain);
    eCode = RunToEnd(args, input, &watchdog, &graph);
    if (eCode == kExitOk) eCode = SaveAndCommit(chainOptions, chain, &watchdog, &output);
    if (eCode != kExitOk)
    {
        return eCode;
    }
    PrintRunReport(chainOptions, chain, graph);
    return kExitOk;
}
