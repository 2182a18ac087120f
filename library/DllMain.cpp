// Entry of DShowProxy.dll. Every plug-in loads the library, so nothing here goes beyond
// the base classes' entry: no COM call, no allocation.
#include <windows.h>

#include "dllentry.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pReserved)
{
    return DllEntryPoint(hInstance, dwReason, pReserved);
}
