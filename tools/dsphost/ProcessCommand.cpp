// dsphost process: checks the input, loads the plug-in, makes its filter through the
// DLL's class object, restores state, sets parameters, runs the graph and reports frames
// and load.
#include <windows.h>
#include <objbase.h>
#include <strmif.h>

#include <cwchar>
#include <string>

#include "ActiveMovieManager.h"
#include "Arguments.h"
#include "ComPtr.h"
#include "ComScope.h"
#include "Commands.h"
#include "Console.h"
#include "FatalExit.h"
#include "FilterSource.h"
#include "OutputFormat.h"
#include "ParameterOptions.h"
#include "PendingOutput.h"
#include "PlugInModule.h"
#include "ProcessGraph.h"
#include "ProgressBar.h"
#include "RiffWave.h"
#include "StateFile.h"
#include "Watchdog.h"

namespace
{
const SOptionSpec kProcessOptions[] = {
    DSPHOST_FILTER_OPTIONS,         {L"--in", true, true},          {L"--out", true, true},
    {L"--load-state", true, false}, {L"--save-state", true, false}, {L"--timeout", true, false},
    {L"--quiet", false, false},     {L"--format", true, false},
};

const long kDefaultTimeoutSeconds = 600;
// Rates above this reach the platform's parser as values it mishandles (lost frames,
// a graph that does not run or stop).
const DWORD kMaxSampleRate = 1000000;

std::wstring FullPath(const wchar_t* pPath)
{
    wchar_t szFull[MAX_PATH];
    DWORD cch = GetFullPathNameW(pPath, MAX_PATH, szFull, nullptr);
    return cch == 0 || cch >= MAX_PATH ? std::wstring(pPath) : std::wstring(szFull);
}

EExitCode CheckInput(const wchar_t* pPath, SWavInfo* pInfo)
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
    if (pInfo->m_bDataBeforeFormat)
    {
        return Fail(kExitBadWav,
                    L"input '%ls': its data chunk comes before its fmt chunk, an order the "
                    L"platform's WAVE Parser does not read; write it with the fmt chunk first",
                    pPath);
    }
    const DWORD nRate = pInfo->m_Format.Format.nSamplesPerSec;
    if (nRate > kMaxSampleRate)
    {
        return Fail(kExitBadWav,
                    L"input '%ls': its sample rate of %lu Hz is beyond the %lu Hz the platform's "
                    L"WAVE Parser handles",
                    pPath, static_cast<unsigned long>(nRate),
                    static_cast<unsigned long>(kMaxSampleRate));
    }
    if (pInfo->m_cbDataClaimed > pInfo->m_cbData)
    {
        PrintErr(
            L"dsphost: warning: input '%ls': its data chunk claims %lu bytes but the file "
            L"holds %lu; the %lld whole frames there are processed\n",
            pPath, static_cast<unsigned long>(pInfo->m_cbDataClaimed),
            static_cast<unsigned long>(pInfo->m_cbData), pInfo->Frames());
    }
    return kExitOk;
}

// The output must be a different file from the input, and writable; nothing is left
// behind by the check.
EExitCode CheckOutput(const wchar_t* pInput, const wchar_t* pOutput)
{
    if (_wcsicmp(FullPath(pInput).c_str(), FullPath(pOutput).c_str()) == 0)
    {
        return Fail(kExitBadArguments, L"--out names the input file; choose another file");
    }
    bool bExists = GetFileAttributesW(pOutput) != INVALID_FILE_ATTRIBUTES;
    HANDLE hFile =
        CreateFileW(pOutput, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    bExists ? OPEN_EXISTING : CREATE_NEW,
                    bExists ? FILE_ATTRIBUTE_NORMAL : FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        return Fail(kExitOutputError, L"output '%ls' cannot be written: %ls", pOutput,
                    DescribeError(HRESULT_FROM_WIN32(GetLastError())));
    }
    CloseHandle(hFile);
    return kExitOk;
}

// The option values beyond the plain strings CArguments keeps.
struct SProcessOptions
{
    CParameterOptions m_parameters;  // --set and --automate
    long m_lTimeoutSeconds = kDefaultTimeoutSeconds;
    WAVEFORMATEX m_wfxWanted = {};  // read only when --format is given
};

EExitCode ParseProcessOptions(int argc, wchar_t** argv, int iFirst, CArguments* pArgs,
                              SProcessOptions* pOptions)
{
    EExitCode eCode = pOptions->m_parameters.Extract(argc, argv, iFirst, true);
    if (eCode == kExitOk)
    {
        eCode = pArgs->Parse(pOptions->m_parameters.Argc(), pOptions->m_parameters.Argv(), iFirst,
                             kProcessOptions, sizeof(kProcessOptions) / sizeof(kProcessOptions[0]));
    }
    if (eCode == kExitOk)
        eCode = pArgs->GetInt(L"--timeout", 1, 86400, &pOptions->m_lTimeoutSeconds);
    if (eCode == kExitOk && pArgs->Has(L"--format"))
    {
        eCode = ParseOutputFormat(pArgs->Value(L"--format"), &pOptions->m_wfxWanted);
    }
    return eCode;
}

// Makes the filter, restores its state, sets its parameters, and connects the graph from the input
// through the filter to the partial output file.
EExitCode PrepareRun(const CArguments& args, const SProcessOptions& options, CWatchdog* pWatchdog,
                     CPlugInModule* pModule, TComPtr<IBaseFilter>* pFilter,
                     const wchar_t* pPartialPath, CProcessGraph* pGraph)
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
    if (eCode == kExitOk) eCode = options.m_parameters.ApplyTo(pFilter->Get(), 0);
    const bool bFormat = args.Has(L"--format");
    AM_MEDIA_TYPE mtWanted = {};
    if (eCode == kExitOk && bFormat && FAILED(MakeOutputType(options.m_wfxWanted, &mtWanted)))
    {
        eCode = Fail(kExitFailure, L"out of memory");
    }
    pWatchdog->SetActivity(L"connecting the graph");
    if (eCode == kExitOk)
    {
        eCode = pGraph->Build(args.Value(L"--in"), pFilter->Get(), pPartialPath,
                              bFormat ? &mtWanted : nullptr);
    }
    FreeOutputType(&mtWanted);
    return eCode;
}

// The filter's load meter, enabled and reset; left null when the filter has none.
void StartLoadMeter(IBaseFilter* pFilter, TComPtr<IPerformanceMonitor>* pMonitor)
{
    if (SUCCEEDED(pFilter->QueryInterface(IID_IPerformanceMonitor, pMonitor->OutVoid())))
    {
        (*pMonitor)->Enable(TRUE);
        (*pMonitor)->Reset();
    }
}

// Runs the connected graph to its end with the progress bar. After a failed start, the
// process ends here without releasing the graph.
EExitCode RunToEnd(const CArguments& args, const SWavInfo& input, CWatchdog* pWatchdog,
                   CProcessGraph* pGraph)
{
    const wchar_t* pInput = args.Value(L"--in");
    PrintOut(L"input %ls: %ls, %lld frames\n", pInput, input.Describe().c_str(), input.Frames());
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
EExitCode SaveAndCommit(const CArguments& args, IBaseFilter* pFilter, CWatchdog* pWatchdog,
                        CPendingOutput* pOutput)
{
    pWatchdog->SetActivity(L"saving the state");
    if (args.Has(L"--save-state"))
    {
        const EExitCode eCode = SaveStateFile(pFilter, args.Value(L"--save-state"));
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

void PrintRunReport(const CArguments& args, LONGLONG llFrames, IPerformanceMonitor* pMonitor)
{
    PrintOut(L"processed %lld frames into %ls\n", llFrames, args.Value(L"--out"));
    if (pMonitor)
    {
        float fLoad = pMonitor->GetLoad();
        PrintOut(L"load %.6f (%.3f%% of real time)\n", static_cast<double>(fLoad),
                 100.0 * static_cast<double>(fLoad));
    }
    else
    {
        PrintOut(L"load: the filter has no load meter\n");
    }
    if (args.Has(L"--save-state"))
    {
        PrintOut(L"state saved to %ls\n", args.Value(L"--save-state"));
    }
}
}  // namespace

void PrintProcessUsage()
{
    PrintOut(
        L"  dsphost process [--plugin PLUGIN.dll] (--clsid {CLSID} | --name NAME)\n"
        L"                  --in IN.wav --out OUT.wav\n"
        L"                  [--load-state FILE] [--save-state FILE] [--set NAME=VALUE]...\n"
        L"                  [--automate NAME=SECONDS:VALUE,...]...\n"
        L"                  [--timeout SECONDS] [--quiet] [--format RATE:CHANNELS:ENCODING]\n"
        L"      Runs IN.wav through the plug-in's filter of class CLSID or name NAME in a\n"
        L"      filter graph and writes OUT.wav: with --plugin made through the DLL's\n"
        L"      DllGetClassObject (no registration needed), without it through\n"
        L"      CoCreateInstance of the registered class.\n"
        L"      --load-state loads a saved filter state before processing, then --set\n"
        L"      sets a parameter by name (a label for enumerated ones; `dsphost info`\n"
        L"      lists them) and --automate moves one along the stream: linear ramps\n"
        L"      between the points (a jump at a single point, and for on/off and\n"
        L"      labelled parameters), times in seconds of the stream. Both repeat, and\n"
        L"      belong to the plug-in they follow.\n"
        L"      --save-state saves the filter's state after processing. Progress goes to\n"
        L"      stderr unless --quiet. --timeout bounds the whole run (default %ld s):\n"
        L"      when it passes, the process ends at once, whatever the plug-in is doing.\n"
        L"      OUT.wav appears only when the run succeeded.\n"
        L"      --format asks the plug-in's output for that format (for example\n"
        L"      48000:2:float or 22050:1:16; encodings 16 or pcm, float), which converting\n"
        L"      plug-ins can produce; the output's format is printed either way.\n",
        kDefaultTimeoutSeconds);
}

EExitCode RunProcessCommand(int argc, wchar_t** argv, int iFirst)
{
    CArguments args;
    SProcessOptions options;
    EExitCode eCode = ParseProcessOptions(argc, argv, iFirst, &args, &options);
    if (eCode != kExitOk)
    {
        return eCode;
    }
    SWavInfo input;
    eCode = CheckInput(args.Value(L"--in"), &input);
    if (eCode == kExitOk) eCode = CheckOutput(args.Value(L"--in"), args.Value(L"--out"));
    if (eCode != kExitOk)
    {
        return eCode;
    }

    // The limit covers everything the plug-in can do: its loading, its filter, the run,
    // and the state saved afterwards.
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
    // output, the filter, and the DLL.
    CPlugInModule module;
    TComPtr<IBaseFilter> pFilter;
    CPendingOutput output(args.Value(L"--out"));
    CProcessGraph graph;
    eCode = PrepareRun(args, options, &watchdog, &module, &pFilter, output.PartialPath(), &graph);
    if (eCode != kExitOk)
    {
        return eCode;
    }
    TComPtr<IPerformanceMonitor> pMonitor;
    StartLoadMeter(pFilter.Get(), &pMonitor);
    eCode = RunToEnd(args, input, &watchdog, &graph);
    if (eCode == kExitOk) eCode = SaveAndCommit(args, pFilter.Get(), &watchdog, &output);
    if (eCode != kExitOk)
    {
        return eCode;
    }
    PrintRunReport(args, graph.FramesWritten(), pMonitor.Get());
    return kExitOk;
}
