// The full path of a module, whatever its length.
#pragma once

#include <windows.h>

// MAX_PATH characters inline; a longer path (a long-path-aware process, a \\?\ prefix)
// is read into a heap buffer up to the longest path the system supports, so the path
// is never cut.
class CModulePath
{
public:
    CModulePath() = default;
    ~CModulePath();
    CModulePath(const CModulePath&) = delete;
    CModulePath& operator=(const CModulePath&) = delete;

    // Reads the path of hModule (null: the process's executable). S_OK; E_OUTOFMEMORY;
    // the system's error when the module cannot be found; or
    // HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) for a path beyond the system's limit.
    HRESULT Read(HMODULE hModule);

    // The path read by the last successful Read, null-terminated; valid while this
    // object lives and until the next Read. Empty before any.
    const WCHAR* Get() const { return m_pszPath; }

private:
    static constexpr DWORD LONG_PATH_CHARS = 32768;  // longest path the system handles

    WCHAR m_szInline[MAX_PATH] = {};
    WCHAR* m_pszHeap = nullptr;
    const WCHAR* m_pszPath = m_szInline;
};
