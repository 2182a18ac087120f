// The main job end to end: `dsphost process` of a long stereo 16-bit 44.1 kHz file
// through the gain example, against the platform's own File Source -> WAVE Parser ->
// Null Renderer graph without a clock on the same file (reading and parsing it, no
// processing and no writing: the floor). Runs alternate; prints "ratio
// process_vs_platform_floor VALUE" (median of per-run ratios) and the seconds behind it.
// Options: --seconds N (length of the file, default 600), --runs N (default 3).
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "streams.h"

#include "platformguids.h"

#include "ComScope.h"
#include "WavFile.h"
#include "benchclock.h"
#include "benchreport.h"
#include "benchrounds.h"

namespace
{

// Times a child process against an in-process filter graph on the same generated WAV file and
// reports the ratio. main writes the input once to the temp folder, then each run calls RunDsphost
// and RunPlatformFloor in turn, and both hand back wall-clock seconds. Times are kept only as
// pairs, so the two lists stay equally long for the per-run ratio. The tool and the plug-in are
// looked up next to this executable, and this class ID is passed to the tool to pick the
// processor.
const WCHAR g_szGainClsid[] = L"{F39B0598-6ABA-4103-8054-5BBF8EDD4A8A}";

// Builds the path of a file in this executable's own folder, so the result does not depend on the
// current directory.
std::wstring Beside(const WCHAR* pName)
{
    WCHAR szPath[MAX_PATH];
    const DWORD cch = GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    std::wstring path(szPath, cch);
    const size_t nSlash = path.find_last_of(L'\\');
    // The slash itself is kept: for C:\b\x.exe the last one is at index 4, so 5 characters remain.
    // Without a slash the prefix is empty and the bare name is returned.
    return path.substr(0, nSlash == std::wstring::npos ? 0 : nSlash + 1) + pName;
}

// Creates the whole signal in memory before writing it. The default 600 seconds make 52,920,000
// samples, or 105,840,000 bytes.
HRESULT WriteInput(const std::wstring& path, long cSeconds)
{
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = 2;
    wfx.nSamplesPerSec = 44100;
    wfx.wBitsPerSample = 16;
    // These two follow from the fields above: 2 channels of 2 bytes make 4 bytes a frame, and
    // 44100 frames of 4 bytes make 176400 bytes a second.
    wfx.nBlockAlign = 4;
    wfx.nAvgBytesPerSec = 176400;
    std::vector<SHORT> samples(static_cast<size_t>(cSeconds) * 44100 * 2);
    // A sawtooth in steps of 37, masked to 0 through 16383 so that it fits a SHORT. It wraps at i
    // = 443, where 16391 becomes 7.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<SHORT>((i * 37) & 0x3FFF);
    return CWavFile::Write(path.c_str(), wfx, samples.data(),
                           static_cast<DWORD>(samples.size() * sizeof(SHORT)));
}

// Joins the first output pin of pUp to the first input pin of pDown. Each pin from the enumerator
// carries a reference: the chosen one is kept until the connection is made, the others are
// released at once.
HRESULT ConnectFirst(IGraphBuilder* pGraph, IBaseFilter* pUp, IBaseFilter* pDown)
{
    IPin* pOut = nullptr;
    IPin* pIn = nullptr;
    IEnumPins* pEnum = nullptr;
    HRESULT hr = pUp->EnumPins(&pEnum);
    for (IPin* pPin = nullptr; SUCCEEDED(hr) && pEnum->Next(1, &pPin, nullptr) == S_OK;)
    {
        PIN_DIRECTION dir;
        pPin->QueryDirection(&dir);
        if (dir == PINDIR_OUTPUT && pOut == nullptr)
            pOut = pPin;
        else
            pPin->Release();
    }
    if (pEnum != nullptr) pEnum->Release();
    pEnum = nullptr;
    hr = pDown->EnumPins(&pEnum);
    for (IPin* pPin = nullptr; SUCCEEDED(hr) && pEnum->Next(1, &pPin, nullptr) == S_OK;)
    {
        PIN_DIRECTION dir;
        pPin->QueryDirection(&dir);
        if (dir == PINDIR_INPUT && pIn == nullptr)
            pIn = pPin;
        else
            pPin->Release();
    }
    if (pEnum != nullptr) pEnum->Release();
    // ConnectDirect adds no filters in between, so the graph stays exactly as listed. The null
    // media type leaves the choice of format to the two pins.
    hr = pOut != nullptr && pIn != nullptr ? pGraph->ConnectDirect(pOut, pIn, nullptr) : E_FAIL;
    if (pOut != nullptr) pOut->Release();
    if (pIn != nullptr) pIn->Release();
    return hr;
}

// The platform's graph on the file, run once to EC_COMPLETE without a clock.
HRESULT RunPlatformFloor(const std::wstring& path, double* pdSeconds)
{
    IGraphBuilder* pGraph = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, reinterpret_cast<void**>(&pGraph));
    if (FAILED(hr)) return hr;
    IBaseFilter* pSource = nullptr;
    IBaseFilter* pParser = nullptr;
    IBaseFilter* pRenderer = nullptr;
    // The clock starts before the filters are created, so opening the file, loading the filters
    // and connecting them count, as start-up does in the tool's time.
    const LONGLONG llStart = BenchNow();
    hr = pGraph->AddSourceFilter(path.c_str(), L"source", &pSource);
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(CLSID_DspWaveParser, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&pParser));
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(CLSID_DspNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&pRenderer));
    if (SUCCEEDED(hr)) hr = pGraph->AddFilter(pParser, L"parser");
    if (SUCCEEDED(hr)) hr = pGraph->AddFilter(pRenderer, L"renderer");
    if (SUCCEEDED(hr)) hr = ConnectFirst(pGraph, pSource, pParser);
    if (SUCCEEDED(hr)) hr = ConnectFirst(pGraph, pParser, pRenderer);
    IMediaFilter* pMediaFilter = nullptr;
    if (SUCCEEDED(hr))
        hr = pGraph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&pMediaFilter));
    // Without a clock the renderer does not wait for time stamps, so the file passes as fast as it
    // can be read.
    if (SUCCEEDED(hr)) hr = pMediaFilter->SetSyncSource(nullptr);
    IMediaControl* pControl = nullptr;
    IMediaEvent* pEvent = nullptr;
    if (SUCCEEDED(hr))
        hr = pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl));
    if (SUCCEEDED(hr))
        hr = pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&pEvent));
    if (SUCCEEDED(hr)) hr = pControl->Run();
    LONG lCode = 0;
    // Waits up to 600000 ms, which is ten minutes; a timeout comes back as a failure code.
    if (SUCCEEDED(hr)) hr = pEvent->WaitForCompletion(600000, &lCode);
    // The wait also succeeds when the graph ends through an error or a user abort, so the event
    // code has to be checked as well.
    if (SUCCEEDED(hr) && lCode != EC_COMPLETE) hr = E_FAIL;
    // Stopping is part of the measured time and also happens after a failed step, provided the
    // control interface was obtained.
    if (pControl != nullptr) pControl->Stop();
    *pdSeconds = TicksToNs(BenchNow() - llStart) / 1e9;
    // A step that failed leaves the later pointers null, hence the check. The graph goes last,
    // after the interfaces and filters taken from it or added to it.
    for (IUnknown* p : {static_cast<IUnknown*>(pEvent), static_cast<IUnknown*>(pControl),
                        static_cast<IUnknown*>(pMediaFilter), static_cast<IUnknown*>(pRenderer),
                        static_cast<IUnknown*>(pParser), static_cast<IUnknown*>(pSource)})
        if (p != nullptr) p->Release();
    pGraph->Release();
    return hr;
}

// The whole tool run, as a user starts it.
HRESULT RunDsphost(const std::wstring& in, const std::wstring& out, double* pdSeconds)
{
    // Each path is quoted because folders may contain spaces.
    std::wstring command = L"\"" + Beside(L"dsphost.exe") + L"\" process --plugin \"" +
                           Beside(L"ExampleGain.dll") + L"\" --clsid " + g_szGainClsid +
                           L" --in \"" + in + L"\" --out \"" + out + L"\" --quiet";
    // CreateProcessW may write into its command line, so it needs a modifiable copy. The iterator
    // range leaves out the terminator, which is added by hand.
    std::vector<WCHAR> line(command.begin(), command.end());
    line.push_back(0);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    // The time runs from process creation to exit, so it includes loading the tool and the
    // plug-in.
    const LONGLONG llStart = BenchNow();
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        return HRESULT_FROM_WIN32(GetLastError());
    WaitForSingleObject(pi.hProcess, 900000);
    *pdSeconds = TicksToNs(BenchNow() - llStart) / 1e9;
    // A tool still running after the 900000 ms wait reports STILL_ACTIVE, which is 259, and so
    // counts as failed like any other nonzero code.
    DWORD dwExit = 1;
    GetExitCodeProcess(pi.hProcess, &dwExit);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return dwExit == 0 ? S_OK : E_FAIL;
}

}  // namespace

// Returns 0 on success, 1 when a step failed and 2 for bad options or when COM cannot start.
int main(int argc, char** argv)
{
    long cSeconds = 600;
    int cRuns = 3;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            cSeconds = std::atol(argv[++i]);
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            cRuns = std::atoi(argv[++i]);
        else
        {
            std::fprintf(stderr, "usage: process_bench [--seconds N] [--runs N]\n");
            return 2;
        }
    }
    // atol and atoi give 0 for text that is not a number, so such values end here too.
    if (cSeconds <= 0 || cRuns <= 0) return 2;
    CComScope com;
    if (FAILED(com.Result())) return 2;
    WCHAR szTemp[MAX_PATH];
    GetTempPathW(MAX_PATH, szTemp);
    const std::wstring in = std::wstring(szTemp) + L"process_bench_in.wav";
    const std::wstring out = std::wstring(szTemp) + L"process_bench_out.wav";
    HRESULT hr = WriteInput(in, cSeconds);
    if (FAILED(hr))
    {
        Fail("write the input file", hr);
        return 1;
    }
    std::vector<double> tool;
    std::vector<double> floor;
    // Tool and graph alternate, so slow drift of the machine affects both. The first failure ends
    // the loop, and pairs from earlier runs still count.
    for (int r = 0; r < cRuns && SUCCEEDED(hr); ++r)
    {
        double dTool = 0;
        double dFloor = 0;
        hr = RunDsphost(in, out, &dTool);
        // The graph runs only after the tool succeeded, and both times are stored only when both
        // worked.
        if (FAILED(hr))
            Fail("dsphost process", hr);
        else if (FAILED(hr = RunPlatformFloor(in, &dFloor)))
            Fail("the platform's graph", hr);
        else
        {
            std::printf(
                "# run %d: dsphost process %.2f s, platform graph %.2f s (%ld s of audio)\n", r,
                dTool, dFloor, cSeconds);
            tool.push_back(dTool);
            floor.push_back(dFloor);
        }
    }
    DeleteFileW(in.c_str());
    DeleteFileW(out.c_str());
    // With no complete pair there is no median to take. The medians are in seconds and the figure
    // takes nanoseconds, hence the factor 1e9.
    if (!tool.empty())
        AddFigure("process_vs_platform_floor", MedianRatio(tool, floor), Median(tool) * 1e9,
                  Median(floor) * 1e9, 1.2, true);
    PrintGoals();
    return FailureCount() == 0 ? 0 : 1;
}
