// Watches the calls between the library and one plug-in class from inside the
// validator's process: the processor's start, stop, processing and tail slots are
// interposed in the class's method table, and the plug-in's imports of the library's
// asynchronous output operations in its import table. Each call is checked against the
// streaming pair it belongs to; nothing is changed on the way through.
#pragma once

#include <windows.h>

#include <string>

struct SProbeCounts
{
    LONG m_cStarts = 0;
    LONG m_cStops = 0;
    LONG m_cProcessCalls = 0;        // ProcessInPlace(At), ProcessBuffers, ProcessSample
    LONG m_cOutsidePair = 0;         // processing, tail or end-of-stream calls while stopped
    LONG m_cOverlapping = 0;         // two such calls of one processor at once
    LONG m_cBeyondCapacity = 0;      // ProcessBuffers or RenderTail reported more frames
    LONG m_cOutputCalls = 0;         // the asynchronous output operations
    LONG m_cOutputWhileStopped = 0;  // ... made while no processor of the class streamed
};

// [main thread, before the class's filters stream] Interposes the slots of the
// processor's kind (a filter kind of FactoryKind) in the method table of pProcessor (an
// IPlugInProcessor), and the output imports of hPlugIn. false when the table cannot be written.
bool InstallProcessorProbe(HMODULE hPlugIn, void* pProcessor, long lKind);
bool ProcessorProbeInstalled();

// [any thread] The counts so far, and the first violation in words (empty for none).
SProbeCounts ReadProbeCounts();
std::wstring FirstProbeViolation();
// Starts the counts afresh.
void ResetProbeCounts();
