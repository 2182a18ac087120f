// Class identifiers of the validator's broken test plug-ins, one DLL per misbehaviour.
#pragma once

#include <windows.h>

// {6A0F7C10-2B3D-4E51-9A61-0C5D7E8F9A01} ... one per fault, the last byte its number.
#define DSP_BROKEN_CLSID(n)                               \
    {                                                     \
        0x6A0F7C10, 0x2B3D, 0x4E51,                       \
        {                                                 \
            0x9A, 0x61, 0x0C, 0x5D, 0x7E, 0x8F, 0x9A, (n) \
        }                                                 \
    }

enum EValidatorFault
{
    kFaultNullName = 1,            // the factory's GetName returns null
    kFaultNullCreateInstance = 2,  // the factory's CreateInstance returns null
    kFaultNanOutput = 3,           // an in-place processor that writes NaN into float buffers
    kFaultEndlessTail = 4,         // RenderTail never says it is done
    kFaultBeyondCapacity = 5,      // ProcessBuffers reports a frame more than the capacity
    kFaultAsyncAfterStop = 6,      // an asynchronous processor that delivers after its stop
    kFaultPageKeepsActive = 7,     // a page whose OnDeactivate refuses
    kFaultParameterLost = 8,       // a declared parameter ("Drive") that never reads back
};
