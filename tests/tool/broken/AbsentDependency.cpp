// A DLL that the build leaves out of the binary folder, so that NeedsAbsentDll.dll, which
// imports it, cannot be loaded there.
#include <windows.h>

extern "C" __declspec(dllexport) int AbsentDependencyAnswer()
{
    return 42;
}
