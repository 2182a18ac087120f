// Child-process runs of dsphost.exe for the tool tests.
#include "ToolRunner.h"

namespace
{
// Runs one program as a child process and hands back its exit code and both output streams as
// text. The command line is joined from quoted words, and the child writes into two files it
// inherits as standard handles. Once it has ended, the parent closes its own handles, reads the
// files and deletes them, in that order, because an open handle without delete sharing would block
// the deletion. The small file helpers serve both the runner and the tests.
std::wstring Quote(const std::wstring& arg)
{
    // Our arguments hold no quotes; a trailing backslash would escape the closing quote.
    std::wstring quoted = L"\"" + arg;
    if (!arg.empty() && arg.back() == L'\\')
    {
        quoted += L"\\";
    }
    return quoted + L"\"";
}

HANDLE CreateCaptureFile(const std::wstring& path)
{
    // TRUE makes the handle inheritable; without it the child would have no usable output handle.
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string ReadText(const std::wstring& path)
{
    std::vector<BYTE> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}
}  // namespace

std::wstring BinDirectory()
{
    wchar_t szPath[MAX_PATH];
    DWORD cch = GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    std::wstring path(szPath, cch);
    size_t iSlash = path.find_last_of(L"\\/");
    return iSlash == std::wstring::npos ? std::wstring(L".") : path.substr(0, iSlash);
}

SToolResult RunDsphost(const std::vector<std::wstring>& args, const std::wstring& captureDir,
                       DWORD dwTimeoutMs, const std::wstring& workingDir)
{
    SToolResult result;
    const std::wstring exe = BinDirectory() + L"\\dsphost.exe";
    std::wstring commandLine = Quote(exe);
    for (const std::wstring& arg : args)
    {
        commandLine += L" " + Quote(arg);
    }
    // Names of their own per run: a file of the last run may still be on its way out.
    static LONG s_lRun = 0;
    // The first run writes dsphost-stdout-1.txt, the next dsphost-stdout-2.txt. The increment is
    // atomic, so concurrent runs in this process get different names.
    const std::wstring run = std::to_wstring(InterlockedIncrement(&s_lRun));
    const std::wstring outPath = captureDir + L"\\dsphost-stdout-" + run + L".txt";
    const std::wstring errPath = captureDir + L"\\dsphost-stderr-" + run + L".txt";
    HANDLE hOut = CreateCaptureFile(outPath);
    HANDLE hErr = CreateCaptureFile(errPath);
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    // Input comes from NUL, so a child that reads it meets the end of file at once and does not
    // wait for a console.
    HANDLE hIn = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                             OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = hIn;
    si.hStdOutput = hOut;
    si.hStdError = hErr;
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into its command line, so it gets a modifiable, null-terminated
    // copy.
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    if (hOut != INVALID_HANDLE_VALUE && hErr != INVALID_HANDLE_VALUE &&
        CreateProcessW(exe.c_str(), buffer.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       workingDir.empty() ? nullptr : workingDir.c_str(), &si, &pi))
    {
        result.m_bStarted = true;
        // Any answer but a signalled process, a failed wait included, counts as a timeout.
        if (WaitForSingleObject(pi.hProcess, dwTimeoutMs) != WAIT_OBJECT_0)
        {
            result.m_bTimedOut = true;
            TerminateProcess(pi.hProcess, 0xDEAD);
            // TerminateProcess only starts the ending. This second wait lets the process go, so
            // that its exit code is final and its files are released before they are read.
            WaitForSingleObject(pi.hProcess, 10000);
        }
        GetExitCodeProcess(pi.hProcess, &result.m_dwExitCode);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    else
    {
        // m_dwExitCode keeps its default 0xFFFFFFFF here, so a test that expects a normal exit
        // code fails as well.
        result.m_stderr = "dsphost.exe did not start, error " + std::to_string(GetLastError());
    }
    for (HANDLE h : {hIn, hOut, hErr})
    {
        if (h != INVALID_HANDLE_VALUE)
        {
            CloseHandle(h);
        }
    }
    result.m_stdout = ReadText(outPath);
    // Without a start, m_stderr holds the message set above, which the empty capture file must not
    // replace.
    if (result.m_bStarted)
    {
        result.m_stderr = ReadText(errPath);
    }
    DeleteFileW(outPath.c_str());
    DeleteFileW(errPath.c_str());
    return result;
}

std::vector<BYTE> ReadFileBytes(const std::wstring& path)
{
    std::vector<BYTE> bytes;
    HANDLE hFile = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        return bytes;
    }
    LARGE_INTEGER liSize = {};
    if (GetFileSizeEx(hFile, &liSize) && liSize.QuadPart > 0)
    {
        bytes.resize(static_cast<size_t>(liSize.QuadPart));
        DWORD cbRead = 0;
        // A short read clears everything, so callers never see part of a file; an empty file and
        // an unreadable one look the same to them.
        if (!ReadFile(hFile, bytes.data(), static_cast<DWORD>(bytes.size()), &cbRead, nullptr) ||
            cbRead != bytes.size())
        {
            bytes.clear();
        }
    }
    CloseHandle(hFile);
    return bytes;
}

bool FileExists(const std::wstring& path)
{
    // Only the presence of attributes is asked for, so a directory counts too.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool WriteFileBytes(const std::wstring& path, const void* pData, size_t cb)
{
    HANDLE hFile = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        return false;
    }
    DWORD cbWritten = 0;
    // Zero bytes skip WriteFile and leave an empty file, so pData may be null in that case.
    bool bOk = cb == 0 || (WriteFile(hFile, pData, static_cast<DWORD>(cb), &cbWritten, nullptr) &&
                           cbWritten == cb);
    CloseHandle(hFile);
    return bOk;
}
