// The output file of a run, written under a temporary name beside the final one and
// renamed to the final name only when the run succeeded: a failed, crashed or timed-out
// run leaves no file that looks like a result, and an older file of that name stays.
#pragma once

#include <windows.h>

#include <string>

class CPendingOutput
{
public:
    // Names the partial file (the final path with ".dsphost-partial" appended) and
    // makes it the process's pending output for DiscardPendingOutput. One at a time.
    explicit CPendingOutput(const wchar_t* pFinalPath);
    CPendingOutput(const CPendingOutput&) = delete;
    CPendingOutput& operator=(const CPendingOutput&) = delete;
    // Deletes the partial file unless Commit succeeded.
    ~CPendingOutput();

    // The name the writer writes to.
    const wchar_t* PartialPath() const { return m_partial.c_str(); }
    // After the writer has closed the file: replaces the final file with the partial
    // one. S_OK, or the rename's failure (the partial file is then deleted).
    HRESULT Commit();

private:
    std::wstring m_final;
    std::wstring m_partial;
    bool m_bCommitted = false;
};

// [any thread, also the crash handler; no allocation] Deletes the partial file of the
// run in progress, if there is one. The writer opens it sharing deletion, so this works
// while its handle is still open; the file then goes when the last handle closes.
// true when there was one.
bool DiscardPendingOutput();
