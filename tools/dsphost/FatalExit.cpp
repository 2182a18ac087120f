// The unhandled-exception filter and the immediate process end of the host tool. The
// filter runs on a thread in an unknown state: it formats into fixed buffers and writes
// to the standard error handle directly, without the heap.
#include "FatalExit.h"

#include <cstdio>
#include <cwchar>

#include "PendingOutput.h"

namespace
{
// Exception codes of C++ throws that nothing caught: GCC's and Microsoft's.
const DWORD kGccCxxException = 0x20474343;
const DWORD kMsvcCxxException = 0xE06D7363;

DWORD g_dwMainThreadId = 0;

void WriteStderr(const wchar_t* pText)
{
    char szUtf8[2048];
    const int cb =
        WideCharToMultiByte(CP_UTF8, 0, pText, -1, szUtf8, sizeof(szUtf8), nullptr, nullptr);
    DWORD cbWritten = 0;
    if (cb > 1)
    {
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), szUtf8, static_cast<DWORD>(cb - 1), &cbWritten,
                  nullptr);
    }
}

const wchar_t* FaultName(DWORD dwCode)
{
    switch (dwCode)
    {
        case EXCEPTION_ACCESS_VIOLATION:
            return L"access violation";
        case EXCEPTION_IN_PAGE_ERROR:
            return L"in-page error";
        case EXCEPTION_STACK_OVERFLOW:
            return L"stack overflow";
        case EXCEPTION_ILLEGAL_INSTRUCTION:
            return L"illegal instruction";
        case EXCEPTION_PRIV_INSTRUCTION:
            return L"privileged instruction";
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
            return L"integer division by zero";
        case EXCEPTION_INT_OVERFLOW:
            return L"integer overflow";
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
            return L"floating-point division by zero";
        case EXCEPTION_FLT_INVALID_OPERATION:
            return L"invalid floating-point operation";
        case EXCEPTION_FLT_OVERFLOW:
            return L"floating-point overflow";
        case EXCEPTION_DATATYPE_MISALIGNMENT:
            return L"misaligned data access";
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
            return L"array bounds exceeded";
        case EXCEPTION_BREAKPOINT:
            return L"breakpoint";
        case 0xC0000374:
            return L"heap corruption";
        case 0xC0000409:
            return L"stack buffer overrun";
        case kGccCxxException:
            return L"C++ exception (GCC-built code)";
        case kMsvcCxxException:
            return L"C++ exception (Microsoft-built code)";
        default:
            return L"exception";
    }
}

HMODULE ModuleAt(DWORD64 dwAddress)
{
    HMODULE hModule = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(dwAddress), &hModule))
    {
        return nullptr;
    }
    return hModule;
}

// The module's file name without its folder, in szName; false for a module of the
// system folder (the runtime's own DLLs, which raise exceptions for their callers).
bool NameOfOwnModule(HMODULE hModule, wchar_t* szName, size_t cchName)
{
    wchar_t szPath[MAX_PATH];
    wchar_t szSystem[MAX_PATH];
    const DWORD cchPath = GetModuleFileNameW(hModule, szPath, MAX_PATH);
    const UINT cchSystem = GetSystemDirectoryW(szSystem, MAX_PATH);
    if (cchPath == 0 || cchPath >= MAX_PATH)
    {
        return false;
    }
    if (cchSystem != 0 && cchSystem < cchPath && _wcsnicmp(szPath, szSystem, cchSystem) == 0 &&
        szPath[cchSystem] == L'\\')
    {
        return false;
    }
    const wchar_t* pName = szPath;
    for (const wchar_t* p = szPath; *p != L'\0'; ++p)
    {
        if (*p == L'\\' || *p == L'/') pName = p + 1;
    }
    std::swprintf(szName, cchName, L"%ls", pName);
    return true;
}

// Walks the faulting thread's stack from the exception's context to the first code
// that lies in a module outside the system folder: the code that faulted or threw.
bool FindResponsibleModule(const CONTEXT& faultContext, wchar_t* szWhere, size_t cchWhere)
{
    CONTEXT context = faultContext;
    for (int iFrame = 0; iFrame < 64 && context.Rip != 0; ++iFrame)
    {
        HMODULE hModule = ModuleAt(context.Rip);
        wchar_t szName[MAX_PATH];
        if (hModule != nullptr && NameOfOwnModule(hModule, szName, MAX_PATH))
        {
            std::swprintf(
                szWhere, cchWhere, L"%ls+0x%llX", szName,
                static_cast<unsigned long long>(context.Rip - reinterpret_cast<DWORD64>(hModule)));
            return true;
        }
        DWORD64 dwImageBase = 0;
        PRUNTIME_FUNCTION pFunction = RtlLookupFunctionEntry(context.Rip, &dwImageBase, nullptr);
        if (pFunction == nullptr)
        {
            // A leaf function: the return address is on top of the stack.
            context.Rip = *reinterpret_cast<const DWORD64*>(context.Rsp);
            context.Rsp += 8;
            continue;
        }
        void* pHandlerData = nullptr;
        DWORD64 dwEstablisher = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, dwImageBase, context.Rip, pFunction, &context,
                         &pHandlerData, &dwEstablisher, nullptr);
    }
    return false;
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* pInfo)
{
    const EXCEPTION_RECORD& record = *pInfo->ExceptionRecord;
    const DWORD dwCode = record.ExceptionCode;
    const bool bCxx = dwCode == kGccCxxException || dwCode == kMsvcCxxException;

    wchar_t szDetail[128] = L"";
    if ((dwCode == EXCEPTION_ACCESS_VIOLATION || dwCode == EXCEPTION_IN_PAGE_ERROR) &&
        record.NumberParameters >= 2)
    {
        const ULONG_PTR ulKind = record.ExceptionInformation[0];
        std::swprintf(szDetail, 128, L" %ls address 0x%llX",
                      ulKind == 0   ? L"reading"
                      : ulKind == 8 ? L"executing"
                                    : L"writing",
                      static_cast<unsigned long long>(record.ExceptionInformation[1]));
    }
    wchar_t szWhere[MAX_PATH + 32] = L"an unknown module";
    FindResponsibleModule(*pInfo->ContextRecord, szWhere, MAX_PATH + 32);
    const DWORD dwThread = GetCurrentThreadId();
    wchar_t szThread[96];
    if (dwThread == g_dwMainThreadId)
    {
        std::swprintf(szThread, 96, L"the main thread (%lu)", static_cast<unsigned long>(dwThread));
    }
    else
    {
        std::swprintf(szThread, 96, L"thread %lu (a streaming or plug-in thread)",
                      static_cast<unsigned long>(dwThread));
    }
    const bool bDiscarded = DiscardPendingOutput();
    wchar_t szMessage[1024];
    std::swprintf(
        szMessage, 1024, L"\ndsphost: %ls: %ls (0x%08lX)%ls on %ls, in %ls%ls\n",
        bCxx ? L"the plug-in threw an exception that nothing caught" : L"the plug-in crashed",
        FaultName(dwCode), static_cast<unsigned long>(dwCode), szDetail, szThread, szWhere,
        bDiscarded ? L"; the output was removed" : L"");
    WriteStderr(szMessage);
    EndProcessNow(bCxx ? kExitPlugInThrew : kExitPlugInCrashed);
}
}  // namespace

void InstallCrashHandler()
{
    g_dwMainThreadId = GetCurrentThreadId();
    // No error dialog from the system for a fault or a missing file either.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(OnUnhandledException);
}

void EndProcessNow(EExitCode eCode)
{
    // The console output is flushed by every print; the CRT's stream locks are not taken
    // here, as a crashed thread may hold them.
    DiscardPendingOutput();
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(eCode));
    // TerminateProcess on the own process does not return; should it ever, end here.
    ExitProcess(static_cast<UINT>(eCode));
}
