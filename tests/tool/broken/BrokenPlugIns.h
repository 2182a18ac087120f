// Class identifiers of the deliberately broken in-place plug-ins in BrokenPlugIns.dll,
// one class per fault, for dsphost's fault tests.
#pragma once

#include <windows.h>

enum EBrokenFault
{
    FaultFailsProcessing,  // ProcessInPlace answers zero
    FaultCrashes,          // ProcessInPlace writes through a null pointer
    FaultNeverReturns,     // ProcessInPlace loops for ever
    FaultThrows,           // ProcessInPlace throws a C++ exception
    FaultTrustsState,      // SetState ends the process: it must never see foreign state
    FaultSlow,             // ProcessInPlace sleeps 20 ms per call, then passes the audio
    FaultThrowsOnStart,    // StartProcessing throws a C++ exception
    FaultThrowsInTail,     // RenderTail throws a C++ exception at the end of the stream
    FaultRaisesMsvcThrow,  // ProcessInPlace raises what a Microsoft-built throw raises
    FaultTooSlow,          // ProcessInPlace sleeps twice as long as its buffer lasts
    kBrokenFaultCount
};

// {6B1F2A40-3C5D-4E6F-8091-A2B3C4D5E6F0} and on: the last byte is the fault's number.
inline CLSID BrokenPlugInClsid(EBrokenFault eFault)
{
    CLSID clsid = {0x6b1f2a40, 0x3c5d, 0x4e6f, {0x80, 0x91, 0xa2, 0xb3, 0xc4, 0xd5, 0xe6, 0xf0}};
    clsid.Data4[7] = static_cast<BYTE>(0xf0 + eFault);
    return clsid;
}

// The exit code with which FaultTrustsState's SetState ends the process.
const UINT kBrokenSetStateExitCode = 77;
