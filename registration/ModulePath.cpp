// Module path lookup that grows its buffer instead of cutting the path.
#include "ModulePath.h"

#include <new>

namespace
{

// GetModuleFileNameW into a buffer of cch characters: S_OK, S_FALSE when the path was
// cut to fit, or the failure.
HRESULT ReadInto(HMODULE hModule, WCHAR* pszBuffer, DWORD cch)
{
    SetLastError(ERROR_SUCCESS);
    const DWORD cchCopied = GetModuleFileNameW(hModule, pszBuffer, cch);
    if (cchCopied == 0)
    {
        const DWORD dwError = GetLastError();
        return HRESULT_FROM_WIN32(dwError != ERROR_SUCCESS ? dwError : ERROR_MOD_NOT_FOUND);
    }
    if (cchCopied >= cch) return S_FALSE;
    return S_OK;
}

}  // namespace

CModulePath::~CModulePath()
{
    delete[] m_pszHeap;
}

HRESULT CModulePath::Read(HMODULE hModule)
{
    m_pszPath = m_szInline;
    HRESULT hr = ReadInto(hModule, m_szInline, MAX_PATH);
    if (hr != S_FALSE)
    {
        if (FAILED(hr)) m_szInline[0] = L'\0';
        return hr;
    }

    m_szInline[0] = L'\0';
    if (!m_pszHeap)
    {
        m_pszHeap = new (std::nothrow) WCHAR[LONG_PATH_CHARS];
        if (!m_pszHeap) return E_OUTOFMEMORY;
    }
    hr = ReadInto(hModule, m_pszHeap, LONG_PATH_CHARS);
    if (hr != S_OK) return FAILED(hr) ? hr : HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    m_pszPath = m_pszHeap;
    return S_OK;
}
