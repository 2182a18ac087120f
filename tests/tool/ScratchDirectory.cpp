// Per-test scratch directories.
#include "ScratchDirectory.h"

#include <algorithm>
#include <cwchar>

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
        // Process ids come back in every run: the start time keeps names apart.
        std::swprintf(szDir, MAX_PATH, L"%lsdsp-tool-%lu-%llx-%ld", szTemp,
                      static_cast<unsigned long>(GetCurrentProcessId()),
                      static_cast<unsigned long long>(GetTickCount64()),
                      InterlockedIncrement(&s_lCounter));
        if (CreateDirectoryW(szDir, nullptr))
        {
            m_path = szDir;
            return;
        }
    }
}

namespace
{
// Deletes everything inside pPath, folders too, then pPath itself.
void RemoveTree(const std::wstring& path)
{
    WIN32_FIND_DATAW data;
    HANDLE hFind = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (hFind != INVALID_HANDLE_VALUE)
    {
        do
        {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(hFind, &data));
        FindClose(hFind);
    }
    RemoveDirectoryW(path.c_str());
}
}  // namespace

// Tests make folders of their own inside (a directory given as a file, say): the whole
// tree goes, so that no folder outlives its test to collide with a later process's name.
CScratchDirectory::~CScratchDirectory()
{
    if (!m_path.empty()) RemoveTree(m_path);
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
