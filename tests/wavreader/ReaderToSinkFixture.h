// Fixture of the suites that connect the WAV reader to the recording sink, pin to pin,
// and drive both filters in the graph's order (downstream first).
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <vector>

#include "ComScope.h"
#include "RecordingSink.h"
#include "RecordingSinkPin.h"
#include "WavReaderFilter.h"
#include "WavReaderPin.h"

const DWORD kWaitMs = 10000;

class ReaderToSink : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the reader, loads the file, sets the frames per buffer (0 keeps the
    // default), creates the sink and connects; the connection's result.
    HRESULT Connect(const wchar_t* pPath, const CRecordingSink::Config& sink, LONG cFrames = 0);
    void Run();
    void Pause();
    void Stop();
    // Runs the whole file and waits for the end of stream.
    void RunToEnd();
    // The connection's format.
    WAVEFORMATEX ConnectionFormat();

    CComScope m_Com;
    LONG m_lObjects = 0;
    CWavReaderFilter* m_pReader = nullptr;
    CRecordingSink* m_pSink = nullptr;
};

// A sink that records data and checks sizes and times.
CRecordingSink::Config RecordingConfig();
