// The keys of dsphost play from a console on stdin: space pauses and resumes, left and
// right arrows seek, q (or Escape) quits. Anything else on stdin (a pipe, a file,
// nothing) gives no keys. A thread of the process's own, started by the first CKeyInput
// on a console and never stopped, blocks reading the console and queues the keys; Poll
// takes them without waiting.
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
    // [main thread] Looks at stdin once; on a console, starts the reading thread if none
    // runs yet.
    CKeyInput();
    CKeyInput(const CKeyInput&) = delete;
    CKeyInput& operator=(const CKeyInput&) = delete;

    bool IsTerminal() const { return m_hInput != nullptr; }
    // [the playing thread] The oldest key pressed and not yet taken, or kKeyNone; never
    // waits.
    EPlayKey Poll();

private:
    HANDLE m_hInput = nullptr;  // a console input handle, or null
};
