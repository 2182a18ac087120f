// The pending output file: temporary name, commit by rename, discard from any thread.
#include "PendingOutput.h"

#include <atomic>
#include <cwchar>

namespace
{
// The path DiscardPendingOutput deletes: written before the flag is set, read after.
wchar_t g_szPendingPath[32768];
std::atomic<bool> g_bPending(false);
}  // namespace

CPendingOutput::CPendingOutput(const wchar_t* pFinalPath)
    : m_final(pFinalPath), m_partial(std::wstring(pFinalPath) + L".dsphost-partial")
{
    const size_t cch = m_partial.size() + 1;
    if (cch <= sizeof(g_szPendingPath) / sizeof(g_szPendingPath[0]))
    {
        std::wmemcpy(g_szPendingPath, m_partial.c_str(), cch);
        g_bPending.store(true);
    }
}

CPendingOutput::~CPendingOutput()
{
    g_bPending.store(false);
    if (!m_bCommitted)
    {
        DeleteFileW(m_partial.c_str());
    }
}

HRESULT CPendingOutput::Commit()
{
    if (!MoveFileExW(m_partial.c_str(), m_final.c_str(), MOVEFILE_REPLACE_EXISTING))
    {
        const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
        return FAILED(hr) ? hr : E_FAIL;
    }
    m_bCommitted = true;
    g_bPending.store(false);
    return S_OK;
}

bool DiscardPendingOutput()
{
    if (!g_bPending.exchange(false))
    {
        return false;
    }
    DeleteFileW(g_szPendingPath);
    return true;
}
