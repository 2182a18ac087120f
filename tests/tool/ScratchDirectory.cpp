// Per-test scratch directories.
#include "ScratchDirectory.h"

#include <algorithm>
#include <cwchar>

// Gives a test its own directory in the temporary folder and removes it afterwards. The
// constructor sets m_path once a directory was really created, so an empty path marks failure for
// the destructor and the caller. Names join the process id and a counter shared by the whole
// process, such as dsp-tool-1234-1; when one cannot be created, the next number is tried, up to
// 100 times.
CScratchDirectory::CScratchDirectory()
{
    static LONG s_lCounter = 0;
    wchar_t szTemp[MAX_PATH];
    DWORD cch = GetTempPathW(MAX_PATH, szTemp);
    if (cch == 0 || cch >= MAX_PATH)
    {
        return;
    }
    for (int iAttempt = 0; iAttempt < 100; ++iAttempt)
    {
        wchar_t szDir[MAX_PATH];
        std::swprintf(szDir, MAX_PATH, L"%lsdsp-tool-%lu-%ld", szTemp,
                      static_cast<unsigned long>(GetCurrentProcessId()),
                      InterlockedIncrement(&s_lCounter));
        if (CreateDirectoryW(szDir, nullptr))
        {
            m_path = szDir;
            return;
        }
    }
}

CScratchDirectory::~CScratchDirectory()
{
    // With an empty path the search below would cover the root of the current drive, and the files
    // there would be deleted.
    if (m_path.empty())
    {
        return;
    }
    WIN32_FIND_DATAW data;
    HANDLE hFind = FindFirstFileW((m_path + L"\\*").c_str(), &data);
    if (hFind != INVALID_HANDLE_VALUE)
    {
        do
        {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            {
                DeleteFileW(File(data.cFileName).c_str());
            }
        } while (FindNextFileW(hFind, &data));
        FindClose(hFind);
    }
    RemoveDirectoryW(m_path.c_str());
}

std::vector<std::wstring> CScratchDirectory::FileNames() const
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE hFind = FindFirstFileW((m_path + L"\\*").c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE)
    {
        return names;
    }
    do
    {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        {
            names.push_back(data.cFileName);
        }
    } while (FindNextFileW(hFind, &data));
    FindClose(hFind);
    std::sort(names.begin(), names.end());
    return names;
}
