// The main job end to end: `dsphost process` of long stereo 44.1 kHz files through the
// gain example at -6 dB, against Debian's sox doing the same (`sox IN OUT gain -6`, timed
// natively by a shell that Wine's start /unix starts, so that no start-up of Wine counts
// against it; ours includes the start of a Wine process), on 16-bit and 24-bit files; three gains
// in a chain against one; and against the platform's own File Source -> WAVE Parser -> Null
// Renderer graph without a clock on the same file (reading and parsing it, no processing and no
// writing: the floor). The contenders alternate in every run; each ratio is the median of the
// per-run ratios, with the seconds behind it. Then the peak working set of `dsphost process` (its
// --stats) on a 60 s file and on the long one. Options: --seconds N (length of the long files,
// default 600), --runs N (default 3).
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

// A stereo 44.1 kHz file of wBits-bit samples (16 or 24), a sawtooth below full scale.
HRESULT WriteInput(const std::wstring& path, long cSeconds, WORD wBits = 16)
{
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = 2;
    wfx.nSamplesPerSec = 44100;
    wfx.wBitsPerSample = wBits;
    wfx.nBlockAlign = static_cast<WORD>(2 * wBits / 8);
    wfx.nAvgBytesPerSec = 44100 * wfx.nBlockAlign;
    const size_t cSamples = static_cast<size_t>(cSeconds) * 44100 * 2;
    const size_t cbSample = wBits / 8;
    std::vector<BYTE> data(cSamples * cbSample);
    for (size_t i = 0; i < cSamples; ++i)
    {
        const int32_t v = static_cast<int32_t>((i * 37) & 0x3FFF) << (wBits - 16);
        for (size_t b = 0; b < cbSample; ++b)
            data[i * cbSample + b] = static_cast<BYTE>(v >> (8 * b));
    }
    return CWavFile::Write(path.c_str(), wfx, data.data(), static_cast<DWORD>(data.size()));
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

// Runs the command line to its end; *pOutput gets its stdout when asked for.
HRESULT RunCommand(const std::wstring& command, double* pdSeconds, std::string* pOutput = nullptr)
{
    std::vector<WCHAR> line(command.begin(), command.end());
    line.push_back(0);
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE hRead = nullptr;
    HANDLE hWrite = nullptr;
    // The output goes to the pipe when asked for, else nowhere.
    if (pOutput != nullptr && !CreatePipe(&hRead, &hWrite, &sa, 0))
        return HRESULT_FROM_WIN32(GetLastError());
    if (pOutput == nullptr)
        hWrite = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                             OPEN_EXISTING, 0, nullptr);
    if (hWrite == INVALID_HANDLE_VALUE) hWrite = nullptr;
    if (hRead != nullptr) SetHandleInformation(hRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    if (hWrite != nullptr)
    {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = hWrite;
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION pi = {};
    const LONGLONG llStart = BenchNow();
    const BOOL bStarted = CreateProcessW(nullptr, line.data(), nullptr, nullptr, hWrite != nullptr,
                                         0, nullptr, nullptr, &si, &pi);
    const HRESULT hrStart = bStarted ? S_OK : HRESULT_FROM_WIN32(GetLastError());
    if (hWrite != nullptr) CloseHandle(hWrite);
    if (!bStarted)
    {
        if (hRead != nullptr) CloseHandle(hRead);
        return hrStart;
    }
    if (hRead != nullptr)
    {
        char buffer[4096];
        DWORD cb = 0;
        while (ReadFile(hRead, buffer, sizeof(buffer), &cb, nullptr) && cb > 0)
            pOutput->append(buffer, cb);
        CloseHandle(hRead);
    }
    WaitForSingleObject(pi.hProcess, 900000);
    *pdSeconds = TicksToNs(BenchNow() - llStart) / 1e9;
    DWORD dwExit = 1;
    GetExitCodeProcess(pi.hProcess, &dwExit);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return dwExit == 0 ? S_OK : E_FAIL;
}

// The whole tool run, as a user starts it: the gain at -6 dB, or cGains gains in a chain
// sharing those 6 dB.
HRESULT RunDsphost(const std::wstring& in, const std::wstring& out, double* pdSeconds,
                   int cGains = 1, const wchar_t* pExtra = L"", std::string* pOutput = nullptr)
{
    std::wstring command = L"\"" + Beside(L"dsphost.exe") + L"\" process";
    for (int i = 0; i < cGains; ++i)
    {
        command += L" --plugin \"" + Beside(L"ExampleGain.dll") + L"\" --clsid " + g_szGainClsid +
                   L" --set Gain=" + std::to_wstring(-6.0 / cGains);
    }
    command += L" --in \"" + in + L"\" --out \"" + out + L"\" --quiet " + pExtra;
    return RunCommand(command, pdSeconds, pOutput);
}

// The Unix name of a Windows path, through Wine's kernel32 export; empty elsewhere.
std::string UnixPath(const std::wstring& path)
{
    typedef char*(CDECL * PFNUnixName)(LPCWSTR);
    const PFNUnixName pfn = reinterpret_cast<PFNUnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* pName = pfn != nullptr ? pfn(path.c_str()) : nullptr;
    if (pName == nullptr) return std::string();
    std::string name(pName);
    HeapFree(GetProcessHeap(), 0, pName);
    return name;
}

std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// sox IN OUT gain -6 through Wine's start /unix, which does not wait for a Unix program:
// a shell times sox natively and leaves the nanoseconds in a file when it is done, which
// this polls for. No start-up cost of Wine counts against sox.
HRESULT RunSox(const std::string& in, const std::string& out, const std::wstring& timeFile,
               double* pdSeconds)
{
    DeleteFileW(timeFile.c_str());
    const std::string unixTime = UnixPath(timeFile);
    const std::wstring script =
        Widen("s=$(date +%s%N); /usr/bin/sox '" + in + "' '" + out +
              "' gain -6 && e=$(date +%s%N) && echo $((e - s)) > '" + unixTime + ".tmp' && mv '" +
              unixTime + ".tmp' '" + unixTime + "'");
    double dIgnored = 0;
    HRESULT hr = RunCommand(L"start.exe /unix /bin/sh -c \"" + script + L"\"", &dIgnored);
    if (FAILED(hr)) return hr;
    for (int i = 0; i < 60000 && GetFileAttributesW(timeFile.c_str()) == INVALID_FILE_ATTRIBUTES;
         ++i)
        Sleep(5);
    HANDLE hFile = CreateFileW(timeFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return E_FAIL;
    char text[64] = {};
    DWORD cb = 0;
    ReadFile(hFile, text, sizeof(text) - 1, &cb, nullptr);
    CloseHandle(hFile);
    DeleteFileW(timeFile.c_str());
    *pdSeconds = std::strtod(text, nullptr) / 1e9;
    return *pdSeconds > 0 ? S_OK : E_FAIL;
}

// "peak working set N bytes" from dsphost's --stats, in MiB; 0 when absent.
double PeakMiB(const std::string& output)
{
    const char kKey[] = "peak working set ";
    const size_t n = output.find(kKey);
    return n == std::string::npos
               ? 0.0
               : std::strtod(output.c_str() + n + sizeof(kKey) - 1, nullptr) / (1024.0 * 1024.0);
}

}  // namespace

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
    if (cSeconds <= 0 || cRuns <= 0) return 2;
    CComScope com;
    if (FAILED(com.Result())) return 2;
    WCHAR szTemp[MAX_PATH];
    GetTempPathW(MAX_PATH, szTemp);
    const std::wstring in = std::wstring(szTemp) + L"process_bench_in.wav";
    const std::wstring out = std::wstring(szTemp) + L"process_bench_out.wav";
    const std::wstring in24 = std::wstring(szTemp) + L"process_bench_in24.wav";
    const std::wstring in60 = std::wstring(szTemp) + L"process_bench_in60.wav";
    HRESULT hr = WriteInput(in, cSeconds);
    if (SUCCEEDED(hr)) hr = WriteInput(in24, cSeconds, 24);
    if (SUCCEEDED(hr)) hr = WriteInput(in60, 60);
    if (FAILED(hr))
    {
        Fail("write the input files", hr);
        return 1;
    }
    const std::string unixIn = UnixPath(in);
    const std::string unixIn24 = UnixPath(in24);
    const std::string unixOut = UnixPath(out);
    const std::wstring timeFile = std::wstring(szTemp) + L"process_bench_sox.time";
    const bool bSox =
        !unixIn.empty() && GetFileAttributesW(L"Z:\\usr\\bin\\sox") != INVALID_FILE_ATTRIBUTES;
    if (!bSox) std::printf("# no /usr/bin/sox (scripts/deps.sh installs it): no sox figures\n");
    std::vector<double> tool, tool24, soxs, sox24s, chain3, floor;
    for (int r = 0; r < cRuns && SUCCEEDED(hr); ++r)
    {
        double dTool = 0, dTool24 = 0, dChain = 0, dFloor = 0, dSox = 0, dSox24 = 0;
        hr = RunDsphost(in, out, &dTool);
        if (FAILED(hr)) Fail("dsphost process", hr);
        if (SUCCEEDED(hr) && FAILED(hr = RunDsphost(in24, out, &dTool24)))
            Fail("dsphost process of the 24-bit file", hr);
        if (SUCCEEDED(hr) && FAILED(hr = RunDsphost(in, out, &dChain, 3)))
            Fail("dsphost process through three gains", hr);
        if (SUCCEEDED(hr) && FAILED(hr = RunPlatformFloor(in, &dFloor)))
            Fail("the platform's graph", hr);
        if (SUCCEEDED(hr) && bSox)
        {
            hr = RunSox(unixIn, unixOut, timeFile, &dSox);
            if (SUCCEEDED(hr)) hr = RunSox(unixIn24, unixOut, timeFile, &dSox24);
            if (FAILED(hr)) Fail("sox", hr);
        }
        if (FAILED(hr)) break;
        std::printf(
            "# run %d: dsphost process %.2f s (24-bit %.2f s, three gains %.2f s), platform "
            "graph %.2f s, sox %.2f s (24-bit %.2f s) (%ld s of audio)\n",
            r, dTool, dTool24, dChain, dFloor, dSox, dSox24, cSeconds);
        tool.push_back(dTool);
        tool24.push_back(dTool24);
        chain3.push_back(dChain);
        floor.push_back(dFloor);
        soxs.push_back(dSox);
        sox24s.push_back(dSox24);
    }
    // Peak memory: the process's own PeakWorkingSetSize, on 60 s and on the long file.
    double dPeak60 = 0, dPeakLong = 0;
    if (SUCCEEDED(hr))
    {
        std::string out60, outLong;
        double dIgnored = 0;
        hr = RunDsphost(in60, out, &dIgnored, 1, L"--stats", &out60);
        if (SUCCEEDED(hr)) hr = RunDsphost(in, out, &dIgnored, 1, L"--stats", &outLong);
        if (FAILED(hr)) Fail("dsphost process --stats", hr);
        dPeak60 = PeakMiB(out60);
        dPeakLong = PeakMiB(outLong);
        std::printf(
            "# peak working set of dsphost process: %.1f MiB for 60 s, %.1f MiB for %ld s\n",
            dPeak60, dPeakLong, cSeconds);
    }
    DeleteFileW(in.c_str());
    DeleteFileW(in24.c_str());
    DeleteFileW(in60.c_str());
    DeleteFileW(out.c_str());
    if (!tool.empty())
    {
        if (bSox)
        {
            AddFigure("process_vs_sox", MedianRatio(tool, soxs), Median(tool) * 1e9,
                      Median(soxs) * 1e9, 1.0, true);
            AddFigure("process_24bit_vs_sox", MedianRatio(tool24, sox24s), Median(tool24) * 1e9,
                      Median(sox24s) * 1e9, 1.0, true);
        }
        AddFigure("chain3_vs_one", MedianRatio(chain3, tool), Median(chain3) * 1e9,
                  Median(tool) * 1e9, 1.3, true);
        AddFigure("process_vs_platform_floor", MedianRatio(tool, floor), Median(tool) * 1e9,
                  Median(floor) * 1e9, 1.2, true);
    }
    if (dPeak60 > 0 && dPeakLong > 0)
    {
        // Bounded and independent of the length: the long file's peak within 10 % of 60 s's.
        AddFigure("peak_memory_long_vs_60s", dPeakLong / dPeak60, dPeakLong * 1048576.0,
                  dPeak60 * 1048576.0, 1.1, true);
    }
    PrintGoals();
    return FailureCount() == 0 ? 0 : 1;
}
