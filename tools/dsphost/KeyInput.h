// The keys of dsphost play, read without waiting from a console on stdin: space pauses
// and resumes, left and right arrows seek, q (or Escape) quits. Anything else on stdin
// (a pipe, a file, nothing) gives no keys.
#pragma once

#include <windows.h>

enum EPlayKey
{
    kKeyNone,
    kKeyPause,
    kKeySeekBack,
    kKeySeekForward,
    kKeyQuit,
};

class CKeyInput
{
public:
    // [main thread] Looks at stdin once.
    CKeyInput();
    CKeyInput(const CKeyInput&) = delete;
    CKeyInput& operator=(const CKeyInput&) = delete;

    bool IsTerminal() const { return m_hInput != nullptr; }
    // [main thread] The next key pressed since the last call, or kKeyNone; never waits.
    EPlayKey Poll();

private:
    HANDLE m_hInput = nullptr;  // a console input handle, or null
};
