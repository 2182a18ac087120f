// Playing with the plug-in's pages open: the graph on a thread of its own, the platform's
// property frame on the caller's.
#include "PlayWithPages.h"

#include <objbase.h>
#include <ocidl.h>
#include <prsht.h>

#include <cwchar>

#include "ComPtr.h"
#include "Console.h"
#include "FatalExit.h"
#include "PageFrame.h"

namespace
{
// The playing thread of --edit, while the main thread shows the frame.
struct SPlayThread
{
    CPlayGraph* m_pGraph = nullptr;
    SPlayOptions m_options;
    CKeyInput* m_pKeys = nullptr;
    CPlayStatus* m_pStatus = nullptr;
    DWORD m_dwFrameThread = 0;
    EExitCode m_eCode = kExitFailure;

    static BOOL CALLBACK CloseFrame(HWND hwnd, LPARAM)
    {
        wchar_t szClass[16] = {};
        GetClassNameW(hwnd, szClass, 16);
        if (std::wcscmp(szClass, L"#32770") == 0)
        {
            PostMessageW(hwnd, PSM_PRESSBUTTON, PSBTN_OK, 0);
        }
        return TRUE;
    }

    static DWORD WINAPI Proc(void* pContext)
    {
        SPlayThread* pThread = static_cast<SPlayThread*>(pContext);
        const HRESULT hrCom = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        pThread->m_eCode =
            pThread->m_pGraph->Play(pThread->m_options, pThread->m_pKeys, pThread->m_pStatus);
        if (!pThread->m_pGraph->CanBeReleased()) EndProcessNow(pThread->m_eCode);
        // The run is over: the frame closes with OK, keeping what was set on its pages.
        EnumThreadWindows(pThread->m_dwFrameThread, CloseFrame, 0);
        if (SUCCEEDED(hrCom)) CoUninitialize();
        return 0;
    }
};

}  // namespace

EExitCode PlayWithPages(CPlayGraph* pGraph, SPlayOptions options, CKeyInput* pKeys,
                        CPlayStatus* pStatus, HMODULE hModule, IBaseFilter* pFilter, ULONG nPage)
{
    TComPtr<ISpecifyPropertyPages> pSpecify;
    CAUUID pages = {};
    HRESULT hr = pFilter->QueryInterface(IID_ISpecifyPropertyPages, pSpecify.OutVoid());
    if (SUCCEEDED(hr)) hr = pSpecify->GetPages(&pages);
    if (FAILED(hr) || pages.cElems == 0)
    {
        CoTaskMemFree(pages.pElems);
        return Fail(kExitFailure, L"--edit: the plug-in names no property pages");
    }
    if (nPage >= pages.cElems)
    {
        const ULONG cPages = pages.cElems;
        CoTaskMemFree(pages.pElems);
        return Fail(kExitBadArguments, L"--page %lu: the plug-in has %lu page%ls (0 to %lu)",
                    static_cast<unsigned long>(nPage), static_cast<unsigned long>(cPages),
                    cPages == 1 ? L"" : L"s", static_cast<unsigned long>(cPages - 1));
    }
    HANDLE hQuit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SPlayThread thread;
    thread.m_pGraph = pGraph;
    thread.m_options = options;
    thread.m_options.m_hQuit = hQuit;
    thread.m_pKeys = pKeys;
    thread.m_pStatus = pStatus;
    thread.m_dwFrameThread = GetCurrentThreadId();
    HANDLE hThread = hQuit != nullptr
                         ? CreateThread(nullptr, 0, SPlayThread::Proc, &thread, 0, nullptr)
                         : nullptr;
    if (hThread == nullptr)
    {
        if (hQuit != nullptr) CloseHandle(hQuit);
        CoTaskMemFree(pages.pElems);
        return Fail(kExitFailure, L"the playing thread cannot start");
    }
    SFrameOptions frame;
    frame.m_nStartPage = nPage;
    const EExitCode eFrame = ShowPageFrame(hModule, pFilter, L"dsphost play", pages, frame);
    SetEvent(hQuit);
    WaitForSingleObject(hThread, INFINITE);
    CloseHandle(hThread);
    CloseHandle(hQuit);
    CoTaskMemFree(pages.pElems);
    return thread.m_eCode != kExitOk ? thread.m_eCode : eFrame;
}
