// dsphost play in real time: the wall time of playing a 10 s file against its duration
// (the clock is real), the gain filter's load meter while playing against its load
// offline (dsphost process of the same file), and what the filters add between a
// sample's time and its arrival at the renderer. Each run is a tool run of its own, as
// a user starts it, on the sound device scripts/wine-run gives the bench.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
    // The in-place filters hand each sample on within Receive with its own times: they
    // add nothing beyond the call. The asynchronous example delivers a block once it has
    // gathered one: 1024 frames of its output at half the input's rate.
    std::printf(
        "# latency added, in-place (gain, synth): 0 ms beyond the call (same sample, same "
        "times)\n");
    std::printf(
        "# latency added, asynchronous (block processor): one block, 1024 frames at 22050 Hz = "
        "%.1f ms\n",
        1024.0 / 22050.0 * 1000.0);
    DeleteFileW(longFile.c_str());
    DeleteFileW(shortFile.c_str());
    DeleteFileW(outFile.c_str());
    if (cFailures != 0) std::printf("# error: %d runs failed\n", cFailures);
    return cFailures == 0 ? 0 : 1;
}
