// Runs a call on a thread of its own, without COM, and watches for the message boxes it
// shows: each is recorded and closed with its OK button, so the call cannot block.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

struct CBoxSeen
{
    std::wstring caption;
    std::wstring text;
    HWND hwndOwner = nullptr;
    bool bHasOk = false;
    bool bHasCancel = false;
};

struct CWatchedCall
{
    bool bFinished = false;  // false: the call did not return within the time allowed
    HRESULT hr = E_UNEXPECTED;
    int cBoxes = 0;
    CBoxSeen box;  // the first box shown
};

// Runs call on a new thread that never initialises COM, and waits at most dwTimeoutMs
// for it; windows left open after that are closed before returning.
CWatchedCall RunWatched(const std::function<HRESULT()>& call, DWORD dwTimeoutMs);
