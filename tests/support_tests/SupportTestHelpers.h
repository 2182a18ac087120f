// Small helpers of the test-filter suites: COM scope, pin lookup, expected streams and
// temporary file names.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <string>
#include <vector>

#include "ComScope.h"
#include "EventQueue.h"
#include "PinSearch.h"
#include "PushSource.h"
#include "RecordingSink.h"

// Every wait in these suites gives up after this long.
const DWORD kWaitMs = 10000;

// One sample the source is expected to deliver.
struct ExpectedSample
{
    LONGLONG m_llFirstFrame;
    LONG m_cFrames;
};

// The samples of frames [llStart, llStop) cut into the source's buffers.
std::vector<ExpectedSample> ExpectedSamples(const CPushSource::Config& config, LONGLONG llStart,
                                            LONGLONG llStop);
// The bytes of frames [llStart, llStop).
std::vector<BYTE> ExpectedBytes(const CPushSource::Config& config, LONGLONG llStart,
                                LONGLONG llStop);

// A file name in the temporary folder, unique to this process.
std::wstring TempFilePath(const wchar_t* pStem);

// Kinds of the recorded events, in order, as letters: S sample, E end of stream,
// B begin flush, F end flush, N new segment. Reads well in assertion messages.
std::string EventLetters(const std::vector<CRecordingSink::Event>& events);
