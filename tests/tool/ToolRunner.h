// Runs dsphost.exe from the test program's own directory as a child process, with its
// output captured in files and a bounded wait.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct SToolResult
{
    DWORD m_dwExitCode = 0xFFFFFFFF;
    bool m_bStarted = false;
    bool m_bTimedOut = false;  // the child was ended after the wait ran out
    std::string m_stdout;
    std::string m_stderr;
};

// The directory of the running test program, where the build puts every binary.
std::wstring BinDirectory();

// dsphost.exe with the arguments (each quoted as one word), its output captured through
// files in captureDir, in workingDir (empty: this process's current folder). Waits at
// most dwTimeoutMs, then ends the child.
SToolResult RunDsphost(const std::vector<std::wstring>& args, const std::wstring& captureDir,
                       DWORD dwTimeoutMs = 120000, const std::wstring& workingDir = std::wstring());

// The whole content of a file, or an empty vector when it cannot be read.
std::vector<BYTE> ReadFileBytes(const std::wstring& path);
bool FileExists(const std::wstring& path);
// Writes bytes to a new file; false on failure.
bool WriteFileBytes(const std::wstring& path, const void* pData, size_t cb);
