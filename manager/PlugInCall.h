// Calls from the library into plug-in code. A C++ exception that a plug-in method lets
// out stops at the first library frame above it: none of the library's own code is
// unwound, and the call counts as failed with RPC_E_SERVERFAULT, COM's code for a server
// that threw. The wrappers report such a failure where they report the call's other
// failures, and with EC_ERRORABORT wherever the call runs while streaming.
//
// catch (...) in GCC-built code takes GCC-thrown exceptions only. A plug-in built with
// Microsoft's compiler throws a structured exception, and a hardware fault (an access
// violation) is one: neither is taken here, and both reach the host's unhandled-exception
// handling, since the library cannot tell what state such a fault left behind.
#pragma once

#include <windows.h>

// A BOOL answer as an HRESULT: S_OK for nonzero, hrZero for zero, RPC_E_SERVERFAULT when
// the call threw.
template <class TCall>
HRESULT PlugInAnswer(HRESULT hrZero, TCall call)
{
    try
    {
        return call() ? S_OK : hrZero;
    }
    catch (...)
    {
        return RPC_E_SERVERFAULT;
    }
}

// Any other result into *pResult: S_OK, or RPC_E_SERVERFAULT (*pResult untouched) when the
// call threw.
template <class TResult, class TCall>
HRESULT PlugInCall(TResult* pResult, TCall call)
{
    try
    {
        *pResult = call();
        return S_OK;
    }
    catch (...)
    {
        return RPC_E_SERVERFAULT;
    }
}

// Any other result: the call's own, or fallback when it threw.
template <class TResult, class TCall>
TResult PlugInResult(TResult fallback, TCall call)
{
    try
    {
        return call();
    }
    catch (...)
    {
        return fallback;
    }
}
