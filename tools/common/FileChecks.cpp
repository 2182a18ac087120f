// Checks on the tools' input and output paths.
#include "FileChecks.h"

#include "Console.h"

namespace
{
std::wstring FullPath(const wchar_t* pPath)
{
    wchar_t szFull[MAX_PATH];
    const DWORD cch = GetFullPathNameW(pPath, MAX_PATH, szFull, nullptr);
    return cch == 0 || cch >= MAX_PATH ? std::wstring(pPath) : std::wstring(szFull);
}
}  // namespace

bool IsDirectory(const wchar_t* pPath)
{
    const DWORD dwAttributes = GetFileAttributesW(pPath);
    return dwAttributes != INVALID_FILE_ATTRIBUTES &&
           (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool SameFile(const wchar_t* pPathA, const wchar_t* pPathB)
{
    return _wcsicmp(FullPath(pPathA).c_str(), FullPath(pPathB).c_str()) == 0;
}

bool CanWriteFile(const wchar_t* pPath, std::wstring* pWhy)
{
    if (IsDirectory(pPath))
    {
        *pWhy = L"it is a directory";
        return false;
    }
    const bool bExists = GetFileAttributesW(pPath) != INVALID_FILE_ATTRIBUTES;
    HANDLE hFile =
        CreateFileW(pPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    bExists ? OPEN_EXISTING : CREATE_NEW,
                    bExists ? FILE_ATTRIBUTE_NORMAL : FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        *pWhy = DescribeError(HRESULT_FROM_WIN32(GetLastError()), pPath);
        return false;
    }
    CloseHandle(hFile);
    return true;
}
