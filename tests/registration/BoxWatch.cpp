// Message-box watch: a CBT hook on the calling thread records each activated box and a
// zero-delay thread timer, which runs inside the box's modal loop, presses OK.
#include "BoxWatch.h"

namespace
{

// RunWatched fills one state and starts WatchedThread, which installs the hook and makes the call.
// WatchActivation stores an activated window in hwndBox and starts the timer; CloseBox takes it
// out again, counts it and, for the first box, keeps its details. While hwndBox is set, further
// activations are ignored, so one box gets one timer.
struct CWatchState
{
    const std::function<HRESULT()>* pCall;
    CWatchedCall result;
    HHOOK hHook;
    HWND hwndBox;
};

// Hook and timer procedures take no user data, so they find the state through their thread.
thread_local CWatchState* t_pState;

void CALLBACK CloseBox(HWND, UINT, UINT_PTR idTimer, DWORD)
{
    KillTimer(nullptr, idTimer);
    CWatchState* pState = t_pState;
    HWND hwnd = pState->hwndBox;
    pState->hwndBox = nullptr;
    if (!hwnd) return;
    if (pState->result.cBoxes++ == 0)
    {
        CBoxSeen& box = pState->result.box;
        WCHAR sz[256] = {};
        GetWindowTextW(hwnd, sz, 256);
        box.caption = sz;
        sz[0] = L'\0';
        // The text of a message box is a static control with identifier -1, 0xFFFF in 16 bits.
        GetDlgItemTextW(hwnd, 0xFFFF, sz, 256);
        box.text = sz;
        box.hwndOwner = GetWindow(hwnd, GW_OWNER);
        box.bHasOk = GetDlgItem(hwnd, IDOK) != nullptr;
        box.bHasCancel = GetDlgItem(hwnd, IDCANCEL) != nullptr;
    }
    PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
}

LRESULT CALLBACK WatchActivation(int nCode, WPARAM wParam, LPARAM lParam)
{
    CWatchState* pState = t_pState;
    if (nCode == HCBT_ACTIVATE && pState && !pState->hwndBox)
    {
        pState->hwndBox = reinterpret_cast<HWND>(wParam);
        // The window is only about to be activated here, so reading and closing it wait for its
        // message loop.
        SetTimer(nullptr, 0, 0, CloseBox);
    }
    return CallNextHookEx(pState ? pState->hHook : nullptr, nCode, wParam, lParam);
}

DWORD WINAPI WatchedThread(void* pv)
{
    CWatchState* pState = static_cast<CWatchState*>(pv);
    t_pState = pState;
    pState->hHook = SetWindowsHookExW(WH_CBT, WatchActivation, nullptr, GetCurrentThreadId());
    pState->result.hr = (*pState->pCall)();
    if (pState->hHook) UnhookWindowsHookEx(pState->hHook);
    t_pState = nullptr;
    return 0;
}

BOOL CALLBACK CloseThreadWindow(HWND hwnd, LPARAM)
{
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    return TRUE;
}

}  // namespace

CWatchedCall RunWatched(const std::function<HRESULT()>& call, DWORD dwTimeoutMs)
{
    // Static so that a thread still blocked after the last wait never touches a dead frame.
    static CWatchState s_state;
    // One shared state means that calls to RunWatched must not overlap.
    s_state = CWatchState{&call, CWatchedCall{}, nullptr, nullptr};
    DWORD dwThreadId = 0;
    HANDLE hThread = CreateThread(nullptr, 0, WatchedThread, &s_state, 0, &dwThreadId);
    if (!hThread) return CWatchedCall{};
    DWORD dwWait = WaitForSingleObject(hThread, dwTimeoutMs);
    if (dwWait != WAIT_OBJECT_0)
    {
        // Closing the windows may release a blocked call, which gets 5 more seconds: a limit of
        // 10000 ms can take 15 seconds in all.
        EnumThreadWindows(dwThreadId, CloseThreadWindow, 0);
        dwWait = WaitForSingleObject(hThread, 5000);
    }
    CloseHandle(hThread);
    CWatchedCall result = s_state.result;
    result.bFinished = dwWait == WAIT_OBJECT_0;
    return result;
}
