// A fresh directory under the temporary folder for one test, removed with its files.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class CScratchDirectory
{
public:
    // Creates a new, empty directory; Path() is empty when that failed.
    CScratchDirectory();
    CScratchDirectory(const CScratchDirectory&) = delete;
    CScratchDirectory& operator=(const CScratchDirectory&) = delete;
    // Deletes everything inside, folders too, then the directory.
    ~CScratchDirectory();

    const std::wstring& Path() const { return m_path; }
    // The full path of a file inside.
    std::wstring File(const wchar_t* pName) const { return m_path + L"\\" + pName; }
    // The names of the files directly inside, sorted.
    std::vector<std::wstring> FileNames() const;

private:
    std::wstring m_path;
};
