// A registration test plug-in loaded into the suite's process, with its COM entry points
// and the exports that show what the library asked of it.
#pragma once

#include <windows.h>

#include <string>

class CTestPlugInModule
{
public:
    // Loads the DLL at path. The module is never unloaded: the
    // library keeps its factories for the life of the process.
    explicit CTestPlugInModule(const std::wstring& path);

    bool IsLoaded() const { return m_hModule != nullptr; }
    const std::wstring& Path() const { return m_path; }

    HRESULT Register() const;
    HRESULT Unregister() const;
    HRESULT AddResult(int n) const;
    std::string InfoCalls(int n) const;
    void ClearCalls() const;
    LONG ProcessorsMade() const;
    LONG ProcessorsLive() const;

private:
    FARPROC Export(const char* pszName) const;

    std::wstring m_path;
    HMODULE m_hModule;
};
