// The DLL entry of a plug-in built without a C runtime (clang's Microsoft target with
// clang-msvc-x86_64.cmake), and the few run-time functions the compiler's code calls:
// what the runtime would do for a plug-in, and no more.
// At process attach it runs the module's static initialisers, in the linker's order of
// the .CRT$XC* sections, so a static object that calls CActiveMovieManager::AddFactory
// registers its factory as it does in a MinGW build; at process detach it runs the
// functions those initialisers handed to atexit, last first. The loader's thread, under
// the loader lock: nothing here waits or loads a DLL.
#include <windows.h>

#include <new>

extern "C"
{
    typedef void(__cdecl* PFNInitialiser)();
    typedef void(__cdecl* PFNExitFunction)();

// The linker sorts .CRT$XCA < .CRT$XCU (the compiler's initialisers) < .CRT$XCZ and merges
// them into one .CRT section; the two null entries bound the table.
#pragma section(".CRT$XCA", read)
#pragma section(".CRT$XCZ", read)
    __declspec(allocate(".CRT$XCA")) const PFNInitialiser g_pfnFirstInitialiser = nullptr;
    __declspec(allocate(".CRT$XCZ")) const PFNInitialiser g_pfnLastInitialiser = nullptr;

    // The compiler references this symbol from every object that uses floating point.
    int _fltused = 0;

    // Static destructors. A fixed table: a plug-in has a few static objects, not thousands.
    static PFNExitFunction g_pfnExitFunctions[64];
    static int g_cExitFunctions = 0;

    // 0 when recorded, non-zero when the table is full (the function will not run).
    int __cdecl atexit(PFNExitFunction pfn)
    {
        if (pfn == nullptr || g_cExitFunctions == 64) return -1;
        g_pfnExitFunctions[g_cExitFunctions++] = pfn;
        return 0;
    }

    // A call of a pure virtual function (an object used while it is built or destroyed) is a
    // fault of the plug-in's: it ends the thread's work with an exception, as the runtime would.
    int __cdecl _purecall()
    {
        RaiseException(EXCEPTION_NONCONTINUABLE_EXCEPTION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
        return 0;
    }

    BOOL WINAPI DShowProxyPlugInEntry(HINSTANCE, DWORD dwReason, LPVOID)
    {
        if (dwReason == DLL_PROCESS_ATTACH)
        {
            for (const PFNInitialiser* p = &g_pfnFirstInitialiser + 1; p < &g_pfnLastInitialiser;
                 ++p)
            {
                if (*p != nullptr) (*p)();
            }
        }
        else if (dwReason == DLL_PROCESS_DETACH)
        {
            while (g_cExitFunctions > 0)
            {
                g_pfnExitFunctions[--g_cExitFunctions]();
            }
        }
        return TRUE;
    }
}

// new and delete on the process heap (declared by the SDK's <new>). Without exceptions, a
// failed new returns null.
namespace std
{
const nothrow_t nothrow{};
}  // namespace std

void* operator new(size_t cb)
{
    return HeapAlloc(GetProcessHeap(), 0, cb != 0 ? cb : 1);
}

void* operator new[](size_t cb)
{
    return operator new(cb);
}

void* operator new(size_t cb, const std::nothrow_t&) noexcept
{
    return operator new(cb);
}

void* operator new[](size_t cb, const std::nothrow_t&) noexcept
{
    return operator new(cb);
}

void operator delete(void* p) noexcept
{
    if (p != nullptr) HeapFree(GetProcessHeap(), 0, p);
}

void operator delete[](void* p) noexcept
{
    operator delete(p);
}

void operator delete(void* p, size_t) noexcept
{
    operator delete(p);
}

void operator delete[](void* p, size_t) noexcept
{
    operator delete(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    operator delete(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    operator delete(p);
}
