// dsphost play in real time: the wall time of playing a 10 s file against its duration
// (the clock is real), the gain filter's load meter while playing against its load
// offline (dsphost process of the same file), and what the filters add between a
// sample's time and its arrival at the renderer. Each play run is a tool run of its own,
// as a user starts it, on the sound device scripts/wine-run gives the bench; the latency
// is measured in this process, between two timing taps around each kind of filter.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "playlatency.h"

namespace
{
const wchar_t kGainClsid[] = L"{F39B0598-6ABA-4103-8054-5BBF8EDD4A8A}";

std::wstring Beside(const wchar_t* pName)
{
    wchar_t szPath[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    std::wstring path = szPath;
    return path.substr(0, path.find_last_of(L"\\/") + 1) + pName;
}

std::wstring TempFile(const wchar_t* pName)
{
    wchar_t szTemp[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, szTemp);
    return std::wstring(szTemp) + L"play_bench_" + pName;
}

// A 1 kHz tone at -6 dBFS, 16-bit stereo at 44.1 kHz.
bool WriteTone(const std::wstring& path, double dSeconds)
{
    const DWORD nRate = 44100;
    const DWORD cFrames = static_cast<DWORD>(dSeconds * nRate);
    std::vector<BYTE> file(44 + static_cast<size_t>(cFrames) * 4);
    const DWORD header[] = {0x46464952, 36 + cFrames * 4, 0x45564157, 0x20746d66,
                            16,         0x00020001,       nRate,      nRate * 4,
                            0x00100004, 0x61746164,       cFrames * 4};
    std::memcpy(file.data(), header, sizeof(header));
    for (DWORD n = 0; n < cFrames; ++n)
    {
        const SHORT s =
            static_cast<SHORT>(16384.0 * std::sin(2.0 * 3.14159265358979 * 1000.0 * n / nRate));
        std::memcpy(&file[44 + n * 4], &s, 2);
        std::memcpy(&file[46 + n * 4], &s, 2);
    }
    HANDLE hFile = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return false;
    DWORD cb = 0;
    const BOOL bOk = WriteFile(hFile, file.data(), static_cast<DWORD>(file.size()), &cb, nullptr);
    CloseHandle(hFile);
    return bOk && cb == file.size();
}

// Runs dsphost with the arguments; its wall time and the "load X" of its output.
bool RunDsphost(const std::wstring& args, double* pdSeconds, double* pdLoad)
{
    const std::wstring out = TempFile(L"stdout.txt");
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE hOut = CreateFileW(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hOut == INVALID_HANDLE_VALUE) return false;
    std::wstring command = L"\"" + Beside(L"dsphost.exe") + L"\" " + args;
    std::vector<WCHAR> line(command.begin(), command.end());
    line.push_back(0);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nullptr;
    si.hStdOutput = hOut;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi = {};
    LARGE_INTEGER start = {};
    LARGE_INTEGER end = {};
    LARGE_INTEGER frequency = {};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                        &pi))
    {
        CloseHandle(hOut);
        return false;
    }
    WaitForSingleObject(pi.hProcess, 300000);
    QueryPerformanceCounter(&end);
    DWORD dwExit = 1;
    GetExitCodeProcess(pi.hProcess, &dwExit);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(hOut);
    *pdSeconds = static_cast<double>(end.QuadPart - start.QuadPart) /
                 static_cast<double>(frequency.QuadPart);
    *pdLoad = -1.0;
    FILE* pFile = _wfopen(out.c_str(), L"rb");
    if (pFile != nullptr)
    {
        char szLine[512];
        while (std::fgets(szLine, sizeof(szLine), pFile) != nullptr)
        {
            if (std::strncmp(szLine, "load ", 5) == 0) *pdLoad = std::atof(szLine + 5);
        }
        std::fclose(pFile);
    }
    DeleteFileW(out.c_str());
    return dwExit == 0;
}

// A new filter of class clsid from the DLL beside the bench, which stays loaded.
HRESULT CreateFromDll(const wchar_t* pDll, const CLSID& clsid, IBaseFilter** ppFilter)
{
    HMODULE hModule = LoadLibraryW(Beside(pDll).c_str());
    if (hModule == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    typedef HRESULT(STDAPICALLTYPE * PFNGetClassObject)(REFCLSID, REFIID, void**);
    PFNGetClassObject pfn = reinterpret_cast<PFNGetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(hModule, "DllGetClassObject")));
    if (pfn == nullptr) return E_NOINTERFACE;
    IClassFactory* pFactory = nullptr;
    HRESULT hr = pfn(clsid, IID_IClassFactory, reinterpret_cast<void**>(&pFactory));
    if (FAILED(hr)) return hr;
    hr = pFactory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(ppFilter));
    pFactory->Release();
    return hr;
}

struct SLatencyKind
{
    const char* m_pLabel;
    const char* m_pKey;     // in the ratios' names
    const wchar_t* m_pDll;  // null: the taps alone
    CLSID m_clsid;
};

// Each kind between two timing taps, playing a 3 s file on the platform's renderer.
int MeasureLatencies(const std::wstring& file, double dSeconds)
{
    const SLatencyKind kKinds[] = {
        {"none", "none", nullptr, {}},
        {"in-place (gain)",
         "gain",
         L"ExampleGain.dll",
         {0xF39B0598, 0x6ABA, 0x4103, {0x80, 0x54, 0x5B, 0xBF, 0x8E, 0xDD, 0x4A, 0x8A}}},
        {"buffer-to-buffer (converter)",
         "converter",
         L"ExampleConverter.dll",
         {0x153A0AC6, 0xC598, 0x4AEA, {0xA5, 0xC1, 0x4C, 0x15, 0x15, 0xEE, 0x1A, 0x35}}},
        {"asynchronous (block processor)",
         "block",
         L"ExampleBlockProcessor.dll",
         {0x04568E0F, 0x7F82, 0x40E8, {0xAE, 0x1B, 0x92, 0x1C, 0x9C, 0x5E, 0x6A, 0xCD}}},
    };
    int cFailures = 0;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::printf(
        "# latency between a tap before the filter and one before the renderer, playing "
        "%.1f s:\n#   held: source time past the filter and not yet at the renderer, at each "
        "arrival there (media ms)\n#   wall: from the arrival of the source sample holding an "
        "output sample's start to that sample's arrival (ms)\n#   lead: how far ahead of the "
        "renderer's clock a sample arrives (ms)\n",
        dSeconds);
    SPlayLatency bypass;
    for (const SLatencyKind& kind : kKinds)
    {
        IBaseFilter* pFilter = nullptr;
        HRESULT hr =
            kind.m_pDll != nullptr ? CreateFromDll(kind.m_pDll, kind.m_clsid, &pFilter) : S_OK;
        SPlayLatency latency;
        if (SUCCEEDED(hr)) hr = MeasurePlayLatency(file, pFilter, dSeconds + 10.0, &latency);
        if (pFilter != nullptr) pFilter->Release();
        if (FAILED(hr) || latency.m_cSamples == 0)
        {
            std::printf("# latency %s: failed (0x%08lX)\n", kind.m_pLabel,
                        static_cast<unsigned long>(hr));
            ++cFailures;
            continue;
        }
        if (kind.m_pDll == nullptr) bypass = latency;
        std::printf(
            "# latency %s: %ld samples; held %.1f ms mean, %.1f max; wall %.2f ms mean, %.2f "
            "max; start shift %.1f ms; lead %.0f ms mean, %.0f min\n",
            kind.m_pLabel, static_cast<long>(latency.m_cSamples), latency.m_dMeanHeldMs,
            latency.m_dMaxHeldMs, latency.m_dMeanWallMs, latency.m_dMaxWallMs, latency.m_dShiftMs,
            latency.m_dMeanLeadMs, latency.m_dMinLeadMs);
        if (kind.m_pDll != nullptr)
        {
            // Held at most, in the asynchronous example's output blocks (1024 frames at
            // 22050 Hz), the least such a filter must hold.
            std::printf("ratio play_held_vs_async_block_%s %.3f\n", kind.m_pKey,
                        latency.m_dMaxHeldMs / (1024.0 / 22050.0 * 1000.0));
            if (bypass.m_dMeanLeadMs > 0.0)
            {
                std::printf("ratio play_lead_vs_bypass_%s %.4f\n", kind.m_pKey,
                            latency.m_dMeanLeadMs / bypass.m_dMeanLeadMs);
            }
        }
    }
    CoUninitialize();
    return cFailures;
}

std::wstring PlayArgs(const std::wstring& in)
{
    return L"play --plugin \"" + Beside(L"ExampleGain.dll") + L"\" --clsid " + kGainClsid +
           L" --in \"" + in + L"\" --quiet";
}
}  // namespace

int main()
{
    const double kLongSeconds = 10.0;
    const double kShortSeconds = 0.5;
    const std::wstring longFile = TempFile(L"10s.wav");
    const std::wstring shortFile = TempFile(L"short.wav");
    const std::wstring outFile = TempFile(L"out.wav");
    if (!WriteTone(longFile, kLongSeconds) || !WriteTone(shortFile, kShortSeconds))
    {
        std::printf("# error: the test files cannot be written\n");
        return 1;
    }
    int cFailures = 0;
    double dLong = 0.0;
    double dShort = 0.0;
    double dPlayLoad = 0.0;
    double dShortLoad = 0.0;
    double dOffline = 0.0;
    double dOfflineLoad = 0.0;
    // What every run pays besides the audio (the tool's start under the platform, the
    // pre-roll, the renderer's drain) is the short file's run less its half second.
    if (!RunDsphost(PlayArgs(shortFile), &dShort, &dShortLoad)) ++cFailures;
    if (!RunDsphost(PlayArgs(longFile), &dLong, &dPlayLoad)) ++cFailures;
    if (!RunDsphost(L"process --plugin \"" + Beside(L"ExampleGain.dll") + L"\" --clsid " +
                        kGainClsid + L" --in \"" + longFile + L"\" --out \"" + outFile +
                        L"\" --quiet",
                    &dOffline, &dOfflineLoad))
    {
        ++cFailures;
    }
    const double dOverhead = dShort - kShortSeconds;
    std::printf(
        "# play of %.1f s: %.3f s wall; of %.1f s: %.3f s wall (%.3f s besides the audio)\n",
        kLongSeconds, dLong, kShortSeconds, dShort, dOverhead);
    std::printf("ratio play_wall_vs_duration %.4f\n", (dLong - dOverhead) / kLongSeconds);
    std::printf("ratio play_wall_whole_run_vs_duration %.4f\n", dLong / kLongSeconds);
    std::printf("# load of the gain filter: %.6f playing, %.6f offline (process, %.3f s wall)\n",
                dPlayLoad, dOfflineLoad, dOffline);
    if (dOfflineLoad > 0.0)
    {
        std::printf("ratio play_load_vs_offline_load %.4f\n", dPlayLoad / dOfflineLoad);
    }
    // Measured, not stated: what each kind holds back between the source and the renderer.
    // The in-place and buffer-to-buffer filters hand on each sample within its Receive;
    // the asynchronous one queues what arrives and delivers blocks from its own thread,
    // as fast as the renderer takes them.
    const std::wstring latencyFile = TempFile(L"3s.wav");
    if (WriteTone(latencyFile, 3.0))
    {
        cFailures += MeasureLatencies(latencyFile, 3.0);
    }
    else
    {
        ++cFailures;
    }
    DeleteFileW(latencyFile.c_str());
    DeleteFileW(longFile.c_str());
    DeleteFileW(shortFile.c_str());
    DeleteFileW(outFile.c_str());
    if (cFailures != 0) std::printf("# error: %d runs failed\n", cFailures);
    return cFailures == 0 ? 0 : 1;
}
