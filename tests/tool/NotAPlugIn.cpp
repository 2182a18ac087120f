// A DLL that loads but is no plug-in: it exports no DllGetClassObject.
#include <windows.h>

extern "C" __declspec(dllexport) int NotAPlugInAnswer()
{
    return 42;
}
