// The reader-to-sink fixture.
#include "ReaderToSinkFixture.h"

#include <windows.h>
#include <mmreg.h>

#include <cstring>

// Holds a reader and a sink for one test, connects their pins without a graph, and takes them down
// again with a check for leaks. Connect must succeed before Run, Pause, Stop or RunToEnd, which
// use both filters without a null check. SetUp notes the count of live base-class objects, and
// TearDown expects the same count at the end.
void ReaderToSink::SetUp()
{
    m_lObjects = CBaseObject::ObjectsActive();
}

void ReaderToSink::TearDown()
{
    // Either pointer may still be null if Connect was not called or failed early.
    if (m_pSink)
    {
        EXPECT_EQ(S_OK, m_pSink->Stop());
    }
    if (m_pReader)
    {
        EXPECT_EQ(S_OK, m_pReader->Stop());
        // Connected pins hold references to each other, so both ends must let go before the
        // releases can reach 0.
        if (m_pReader->OutputPin()->IsConnected())
        {
            EXPECT_EQ(S_OK, m_pReader->OutputPin()->Disconnect());
            EXPECT_EQ(S_OK, m_pSink->InputPin()->Disconnect());
        }
        EXPECT_EQ(0u, m_pReader->Release());
    }
    if (m_pSink)
    {
        EXPECT_EQ(0u, m_pSink->Release());
    }
    EXPECT_EQ(m_lObjects, CBaseObject::ObjectsActive());
}

HRESULT ReaderToSink::Connect(const wchar_t* pPath, const CRecordingSink::Config& sink,
                              LONG cFrames)
{
    // The filters go straight into the members, so TearDown also releases them after a later step
    // fails.
    HRESULT hr = CWavReaderFilter::Create(nullptr, &m_pReader);
    if (FAILED(hr)) return hr;
    hr = CRecordingSink::Create(sink, &m_pSink);
    if (FAILED(hr)) return hr;
    hr = m_pReader->Load(pPath, nullptr);
    if (FAILED(hr)) return hr;
    if (cFrames)
    {
        hr = m_pReader->SetFramesPerBuffer(cFrames);
        if (FAILED(hr)) return hr;
    }
    return m_pReader->OutputPin()->Connect(m_pSink->InputPin(), nullptr);
}

void ReaderToSink::Run()
{
    ASSERT_EQ(S_OK, m_pSink->Run(0));
    ASSERT_EQ(S_OK, m_pReader->Run(0));
}

void ReaderToSink::Pause()
{
    ASSERT_EQ(S_OK, m_pSink->Pause());
    ASSERT_EQ(S_OK, m_pReader->Pause());
}

void ReaderToSink::Stop()
{
    ASSERT_EQ(S_OK, m_pSink->Stop());
    ASSERT_EQ(S_OK, m_pReader->Stop());
}

void ReaderToSink::RunToEnd()
{
    Run();
    ASSERT_EQ(S_OK, m_pSink->WaitForEndOfStream(kWaitMs));
    Stop();
}

WAVEFORMATEX ReaderToSink::ConnectionFormat()
{
    WAVEFORMATEX wfx = {};
    AM_MEDIA_TYPE mt = {};
    if (SUCCEEDED(m_pReader->OutputPin()->ConnectionMediaType(&mt)))
    {
        if (mt.pbFormat && mt.cbFormat >= sizeof(PCMWAVEFORMAT))
        {
            // A 16-byte PCMWAVEFORMAT leaves cbSize at 0, and a longer block is cut to the 18
            // bytes of WAVEFORMATEX.
            std::memcpy(&wfx, mt.pbFormat, std::min<ULONG>(mt.cbFormat, sizeof(wfx)));
        }
        CoTaskMemFree(mt.pbFormat);
        if (mt.pUnk) mt.pUnk->Release();
    }
    return wfx;
}

CRecordingSink::Config RecordingConfig()
{
    CRecordingSink::Config config;
    config.m_bRecordData = true;
    config.m_bCheckSizes = true;
    config.m_bCheckTimes = true;
    return config;
}
