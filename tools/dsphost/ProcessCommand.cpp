// dsphost process: checks the input, loads the plug-in, makes its filter through the
// DLL's class object, restores state and gain, runs the graph and reports frames and load.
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
#include "PendingOutput.h"
#include "PlugInGainControl.h"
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
    {L"--load-state", true, false}, {L"--save-state", true, false}, {L"--gain-db", true, false},
    {L"--timeout", true, false},    {L"--quiet", false, false},     {L"--format", true, false},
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

EExitCode ApplyGain(IBaseFilter* pFilter, double dGainDb)
{
    TComPtr<IPlugInGainControl> pGain;
    if (FAILED(pFilter->QueryInterface(IID_IPlugInGainControl, pGain.OutVoid())))
    {
        return Fail(kExitBadArguments, L"--gain-db: this plug-in has no gain control");
    }
    HRESULT hr = pGain->SetGainDb(dGainDb);
    if (FAILED(hr))
    {
        return Fail(kExitBadArguments, L"--gain-db: the plug-in refuses %g dB: %ls", dGainDb,
                    DescribeError(hr));
    }
    return kExitOk;
}
}  // namespace

void PrintProcessUsage()
{
    PrintOut(
        L"  dsphost process [--plugin PLUGIN.dll] (--clsid {CLSID} | --name NAME)\n"
        L"                  --in IN.wav --out OUT.wav\n"
        L"                  [--load-state FILE] [--save-state FILE] [--gain-db X]\n"
        L"                  [--timeout SECONDS] [--quiet] [--format RATE:CHANNELS:ENCODING]\n"
        L"      Runs IN.wav through the plug-in's filter of class CLSID or name NAME in a\n"
        L"      filter graph and writes OUT.wav: with --plugin made through the DLL's\n"
        L"      DllGetClassObject (no registration needed), without it through\n"
        L"      CoCreateInstance of the registered class.\n"
        L"      --load-state loads a saved filter state before processing,\n"
        L"      then --gain-db sets the gain of plug-ins with IGainControl (%g to %g dB);\n"
        L"      --save-state saves the filter's state after processing. Progress goes to\n"
        L"      stderr unless --quiet. --timeout bounds the whole run (default %ld s):\n"
        L"      when it passes, the process ends at once, whatever the plug-in is doing.\n"
        L"      OUT.wav appears only when the run succeeded.\n"
        L"      --format asks the plug-in's output for that format (for example\n"
        L"      48000:2:float or 22050:1:16; encodings 16 or pcm, float), which converting\n"
        L"      plug-ins can produce; the output's format is printed either way.\n",
        kPlugInGainDbMin, kPlugInGainDbMax, kDefaultTimeoutSeconds);
}

EExitCode RunProcessCommand(int argc, wchar_t** argv, int iFirst)
{
    CArguments args;
    EExitCode eCode = args.Parse(argc, argv, iFirst, kProcessOptions,
                                 sizeof(kProcessOptions) / sizeof(kProcessOptions[0]));
    CLSID clsid = {};
    double dGainDb = 0.0;
    long lTimeoutSeconds = kDefaultTimeoutSeconds;
    if (eCode == kExitOk)
        eCode = args.GetDouble(L"--gain-db", kPlugInGainDbMin, kPlugInGainDbMax, &dGainDb);
    if (eCode == kExitOk) eCode = args.GetInt(L"--timeout", 1, 86400, &lTimeoutSeconds);
    WAVEFORMATEX wfxWanted = {};
    if (eCode == kExitOk && args.Has(L"--format"))
    {
        eCode = ParseOutputFormat(args.Value(L"--format"), &wfxWanted);
    }
    if (eCode != kExitOk)
    {
        return eCode;
    }
    const wchar_t* pInput = args.Value(L"--in");
    const wchar_t* pOutput = args.Value(L"--out");
    SWavInfo input;
    eCode = CheckInput(pInput, &input);
    if (eCode == kExitOk) eCode = CheckOutput(pInput, pOutput);
    if (eCode != kExitOk)
    {
        return eCode;
    }

    // The limit covers everything the plug-in can do: its loading, its filter, the run,
    // and the state saved afterwards.
    CWatchdog watchdog;
    if (!watchdog.Start(lTimeoutSeconds))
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
    CPendingOutput output(pOutput);
    CProcessGraph graph;
    watchdog.SetActivity(L"loading the plug-in and making its filter");
    eCode = CreateFilterFromOptions(args, &module, pFilter.Out(), &clsid);
    watchdog.SetActivity(L"loading the state");
    if (eCode == kExitOk && args.Has(L"--load-state"))
    {
        eCode = LoadStateFile(pFilter.Get(), args.Value(L"--load-state"));
    }
    watchdog.SetActivity(L"setting the gain");
    if (eCode == kExitOk && args.Has(L"--gain-db")) eCode = ApplyGain(pFilter.Get(), dGainDb);
    AM_MEDIA_TYPE mtWanted = {};
    if (eCode == kExitOk && args.Has(L"--format") && FAILED(MakeOutputType(wfxWanted, &mtWanted)))
    {
        eCode = Fail(kExitFailure, L"out of memory");
    }
    watchdog.SetActivity(L"connecting the graph");
    if (eCode == kExitOk)
    {
        eCode = graph.Build(pInput, pFilter.Get(), output.PartialPath(),
                            args.Has(L"--format") ? &mtWanted : nullptr);
    }
    FreeOutputType(&mtWanted);
    if (eCode != kExitOk)
    {
        return eCode;
    }

    TComPtr<IPerformanceMonitor> pMonitor;
    if (SUCCEEDED(pFilter->QueryInterface(IID_IPerformanceMonitor, pMonitor.OutVoid())))
    {
        pMonitor->Enable(TRUE);
        pMonitor->Reset();
    }
    PrintOut(L"input %ls: %ls, %lld frames\n", pInput, input.Describe().c_str(), input.Frames());
    PrintOut(L"output %ls: %ls\n", pOutput, graph.OutputFormat().c_str());
    CProgressBar progress(!args.Has(L"--quiet"));
    const double dInputSeconds =
        static_cast<double>(input.Frames()) / input.m_Format.Format.nSamplesPerSec;
    watchdog.SetActivity(L"processing");
    eCode = graph.Run(dInputSeconds, &progress);
    if (eCode != kExitOk)
    {
        // The stopped writer has closed the partial file, which goes with `output`. After
        // a failed start, the process ends without releasing the graph.
        if (!graph.CanBeReleased()) EndProcessNow(eCode);
        return eCode;
    }
    const LONGLONG llFrames = graph.FramesWritten();
    // The state comes before the output is committed: a run whose state cannot be saved
    // leaves no output either.
    watchdog.SetActivity(L"saving the state");
    if (args.Has(L"--save-state"))
    {
        eCode = SaveStateFile(pFilter.Get(), args.Value(L"--save-state"));
        if (eCode != kExitOk)
        {
            return eCode;
        }
    }
    // The stopped writer has closed the file.
    const HRESULT hr = output.Commit();
    if (FAILED(hr))
    {
        return Fail(kExitOutputError, L"output '%ls' cannot be written: %ls", pOutput,
                    DescribeError(hr));
    }
    PrintOut(L"processed %lld frames into %ls\n", llFrames, pOutput);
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
    return kExitOk;
}
