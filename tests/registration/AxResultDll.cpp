// A DLL that does not link the library: its DllRegisterServer returns AX_RESULT, or it
// has none when AX_NO_REGISTER is defined.
#include <windows.h>

#if !defined(AX_NO_REGISTER)
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer()
{
    return AX_RESULT;
}
#else
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return S_OK;
}
#endif
