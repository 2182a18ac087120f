// A plug-in DLL that imports AbsentDependency.dll, which is not beside it: the loader
// refuses it, and the host must say which module is missing.
#include <windows.h>

extern "C" __declspec(dllimport) int AbsentDependencyAnswer();

namespace
{
[[maybe_unused]] const int g_iAnswer = AbsentDependencyAnswer();
}
