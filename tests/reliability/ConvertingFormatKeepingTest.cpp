// The example converter in the platform's filter graph keeps the formats its host chose:
// a chain connected link by link with explicit types keeps every link's type (a 7 kHz
// tone, above the first catalogue format's Nyquist frequency, comes through), a graph
// that the platform's Render completes keeps the file's format, and an input reconnected with
// another format and buffer size under a connected output gets output buffers sized for
// it.
#include <gtest/gtest.h>

#include <control.h>
#include <evcode.h>

#include <cmath>
#include <string>
#include <vector>

#include "Converter.h"
#include "FilterTestSupport.h"
#include "PinSearch.h"
#include "PushSource.h"
#include "RecordingSink.h"
#include "WavFile.h"

namespace
{
typedef HRESULT(STDAPICALLTYPE* PFNDllGetClassObject)(REFCLSID, REFIID, void**);

const DWORD kWaitMs = 30000;
const double kPi = 3.14159265358979323846;

WAVEFORMATEX StreamFormat(WORD wTag, WORD nChannels, DWORD nRate)
{
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = wTag;
    wfx.nChannels = nChannels;
    wfx.nSamplesPerSec = nRate;
    wfx.wBitsPerSample = wTag == WAVE_FORMAT_IEEE_FLOAT ? 32 : 16;
    wfx.nBlockAlign = static_cast<WORD>(nChannels * wfx.wBitsPerSample / 8);
    wfx.nAvgBytesPerSec = wfx.nBlockAlign * nRate;
    return wfx;
}

AM_MEDIA_TYPE MediaTypeOf(WAVEFORMATEX* pwfx)
{
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype =
        pwfx->wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? MEDIASUBTYPE_IEEE_FLOAT : MEDIASUBTYPE_PCM;
    mt.formattype = FORMAT_WaveFormatEx;
    mt.bFixedSizeSamples = TRUE;
    mt.lSampleSize = pwfx->nBlockAlign;
    mt.cbFormat = sizeof(WAVEFORMATEX);
    mt.pbFormat = reinterpret_cast<BYTE*>(pwfx);
    return mt;
}

// Amplitude of the tone at dFrequency in 16-bit stereo data (the left channel), over the
// frames from a quarter to three quarters of the data, one Goertzel pass.
double ToneAmplitude(const std::vector<BYTE>& data, DWORD nRate, double dFrequency)
{
    const size_t cFrames = data.size() / 4;
    const size_t nFirst = cFrames / 4;
    const size_t nLast = cFrames * 3 / 4;
    const double dCoeff = 2 * std::cos(2 * kPi * dFrequency / nRate);
    double s1 = 0, s2 = 0;
    for (size_t n = nFirst; n < nLast; ++n)
    {
        const SHORT sample = *reinterpret_cast<const SHORT*>(&data[n * 4]);
        const double s0 = sample / 32768.0 + dCoeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double dPower = s1 * s1 + s2 * s2 - dCoeff * s1 * s2;
    return 2 * std::sqrt(dPower > 0 ? dPower : 0) / static_cast<double>(nLast - nFirst);
}

class ConvertingFormatKeepingTest : public FilterTest
{
protected:
    void SetUp() override
    {
        FilterTest::SetUp();
        m_hDll = LoadLibraryW(L"ExampleConverter.dll");
        ASSERT_NE(nullptr, m_hDll);
        auto pfn = reinterpret_cast<PFNDllGetClassObject>(
            reinterpret_cast<void*>(GetProcAddress(m_hDll, "DllGetClassObject")));
        ASSERT_NE(nullptr, pfn);
        ASSERT_EQ(S_OK, pfn(CLSID_ConverterExample, IID_IClassFactory,
                            reinterpret_cast<void**>(&m_pClassFactory)));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, reinterpret_cast<void**>(&m_pGraph)));
        ASSERT_EQ(S_OK, m_pGraph->QueryInterface(IID_IMediaControl,
                                                 reinterpret_cast<void**>(&m_pControl)));
        ASSERT_EQ(S_OK,
                  m_pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&m_pEvent)));
    }
    void TearDown() override
    {
        if (m_pControl) m_pControl->Stop();
        for (IBaseFilter* pFilter : m_Filters)
        {
            if (m_pGraph) m_pGraph->RemoveFilter(pFilter);
            pFilter->Release();
        }
        if (m_pEvent) m_pEvent->Release();
        if (m_pControl) m_pControl->Release();
        if (m_pGraph)
        {
            EXPECT_EQ(0u, m_pGraph->Release());
        }
        if (m_pClassFactory) m_pClassFactory->Release();
        if (m_hDll) FreeLibrary(m_hDll);
        if (!m_Path.empty()) DeleteFileW(m_Path.c_str());
        FilterTest::TearDown();
    }
    // A converter in the graph, held by the fixture.
    IBaseFilter* AddConverter(const WCHAR* pName)
    {
        IBaseFilter* pFilter = nullptr;
        EXPECT_EQ(S_OK, m_pClassFactory->CreateInstance(nullptr, IID_IBaseFilter,
                                                        reinterpret_cast<void**>(&pFilter)));
        if (!pFilter) return nullptr;
        m_Filters.push_back(pFilter);
        EXPECT_EQ(S_OK, m_pGraph->AddFilter(pFilter, pName));
        return pFilter;
    }
    CPushSource* AddSource(const CPushSource::Config& config, const WCHAR* pName)
    {
        CPushSource* pSource = nullptr;
        EXPECT_EQ(S_OK, CPushSource::Create(config, &pSource));
        if (!pSource) return nullptr;
        m_Filters.push_back(pSource);
        EXPECT_EQ(S_OK, m_pGraph->AddFilter(pSource, pName));
        return pSource;
    }
    CRecordingSink* AddSink(const CRecordingSink::Config& config)
    {
        CRecordingSink* pSink = nullptr;
        EXPECT_EQ(S_OK, CRecordingSink::Create(config, &pSink));
        if (!pSink) return nullptr;
        m_Filters.push_back(pSink);
        EXPECT_EQ(S_OK, m_pGraph->AddFilter(pSink, L"Sink"));
        return pSink;
    }
    // ConnectDirect from pFrom's output to pTo's input with the given format.
    HRESULT Link(IBaseFilter* pFrom, IBaseFilter* pTo, WAVEFORMATEX wfx)
    {
        IPin* pOut = FindPinByDirection(pFrom, PINDIR_OUTPUT);
        IPin* pIn = FindPinByDirection(pTo, PINDIR_INPUT);
        HRESULT hr = E_POINTER;
        AM_MEDIA_TYPE mt = MediaTypeOf(&wfx);
        if (pOut && pIn) hr = m_pGraph->ConnectDirect(pOut, pIn, &mt);
        if (pOut) pOut->Release();
        if (pIn) pIn->Release();
        return hr;
    }
    // The first 16 bytes of the format pFilter's pin of that direction is connected with.
    static WAVEFORMATEX ConnectionFormat(IBaseFilter* pFilter, PIN_DIRECTION dir)
    {
        WAVEFORMATEX wfx = {};
        IPin* pPin = FindPinByDirection(pFilter, dir);
        AM_MEDIA_TYPE mt = {};
        if (pPin && pPin->ConnectionMediaType(&mt) == S_OK)
        {
            if (mt.cbFormat >= 16) CopyMemory(&wfx, mt.pbFormat, 16);
            FreeMediaType(mt);
        }
        if (pPin) pPin->Release();
        return wfx;
    }
    static void ExpectFormat(const WAVEFORMATEX& expected, const WAVEFORMATEX& actual)
    {
        EXPECT_EQ(expected.wFormatTag, actual.wFormatTag);
        EXPECT_EQ(expected.nChannels, actual.nChannels);
        EXPECT_EQ(expected.nSamplesPerSec, actual.nSamplesPerSec);
        EXPECT_EQ(expected.wBitsPerSample, actual.wBitsPerSample);
    }
    // Runs the graph to its completion; EC_COMPLETE expected, every other event listed.
    void RunToCompletion()
    {
        ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
        LONG lCode = 0;
        ASSERT_EQ(S_OK, m_pEvent->WaitForCompletion(kWaitMs, &lCode));
        EXPECT_EQ(EC_COMPLETE, lCode);
        ASSERT_EQ(S_OK, m_pControl->Stop());
        LONG lEvent = 0;
        LONG_PTR lp1 = 0, lp2 = 0;
        while (m_pEvent->GetEvent(&lEvent, &lp1, &lp2, 0) == S_OK)
        {
            EXPECT_NE(EC_ERRORABORT, lEvent) << std::hex << lp1;
            m_pEvent->FreeEventParams(lEvent, lp1, lp2);
        }
    }

    HMODULE m_hDll = nullptr;
    IClassFactory* m_pClassFactory = nullptr;
    IGraphBuilder* m_pGraph = nullptr;
    IMediaControl* m_pControl = nullptr;
    IMediaEvent* m_pEvent = nullptr;
    std::vector<IBaseFilter*> m_Filters;  // counted, removed and released by TearDown
    std::wstring m_Path;
};

TEST_F(ConvertingFormatKeepingTest, AChainConnectedLinkByLinkKeepsEveryLinkTypeAndA7kHzTone)
{
    CPushSource::Config tone;
    tone.m_eSignal = CPushSource::SignalSine;
    tone.m_dFrequency = 7000.0;
    tone.m_dAmplitude = 0.5;
    tone.m_cFramesPerBuffer = 1764;
    tone.m_llTotalFrames = 44100;
    CPushSource* pSource = AddSource(tone, L"Tone");
    CRecordingSink::Config sinkConfig;
    sinkConfig.m_bRecordData = true;
    sinkConfig.m_bCheckSizes = true;
    CRecordingSink* pSink = AddSink(sinkConfig);
    ASSERT_FALSE(HasFailure());

    // Every link's format differs from the one before it, so each output connection
    // changes its filter's format.
    const WAVEFORMATEX links[] = {
        StreamFormat(WAVE_FORMAT_PCM, 2, 44100), StreamFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 48000),
        StreamFormat(WAVE_FORMAT_PCM, 2, 48000), StreamFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 44100),
        StreamFormat(WAVE_FORMAT_PCM, 2, 44100), StreamFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 48000),
        StreamFormat(WAVE_FORMAT_PCM, 2, 44100)};
    const size_t cConverters = sizeof(links) / sizeof(links[0]) - 1;
    std::vector<IBaseFilter*> chain(1, pSource);
    for (size_t i = 0; i < cConverters; ++i)
        chain.push_back(AddConverter((L"Converter " + std::to_wstring(i)).c_str()));
    chain.push_back(pSink);
    ASSERT_FALSE(HasFailure());
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        ASSERT_EQ(S_OK, Link(chain[i], chain[i + 1], links[i])) << "link " << i;

    // The graph reconnects each converter's input, as it does for a filter that asks:
    // every link is connected again with the type its host chose.
    for (size_t i = 1; i + 1 < chain.size(); ++i)
    {
        IPin* pIn = FindPinByDirection(chain[i], PINDIR_INPUT);
        ASSERT_NE(nullptr, pIn);
        EXPECT_EQ(S_OK, m_pGraph->Reconnect(pIn)) << "converter " << i;
        pIn->Release();
    }
    for (size_t i = 0; i + 1 < chain.size(); ++i)
    {
        SCOPED_TRACE("link " + std::to_string(i));
        ExpectFormat(links[i], ConnectionFormat(chain[i], PINDIR_OUTPUT));
    }
    RunToCompletion();
    const std::vector<BYTE> data = pSink->Data();
    ASSERT_GT(data.size(), 44100u * 4 / 2);
    EXPECT_NEAR(0.5, ToneAmplitude(data, 44100, 7000.0), 0.05);
    EXPECT_TRUE(pSink->Violations().empty());
}

TEST_F(ConvertingFormatKeepingTest, RenderingAConvertersOutputInAPlayersGraphKeepsTheFilesFormat)
{
    WCHAR szDir[MAX_PATH] = {};
    WCHAR szPath[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, szDir);
    GetTempFileNameW(szDir, L"dfk", 0, szPath);
    m_Path = szPath;
    CPushSource::Config tone;
    tone.m_eSignal = CPushSource::SignalSine;
    tone.m_dFrequency = 7000.0;
    tone.m_llTotalFrames = 22050;
    std::vector<BYTE> samples(static_cast<size_t>(tone.m_llTotalFrames) * 4);
    CPushSource::Render(tone, 0, static_cast<LONG>(tone.m_llTotalFrames), samples.data());
    ASSERT_EQ(S_OK, CWavFile::Write(m_Path.c_str(), CPushSource::Format(tone), samples.data(),
                                    static_cast<DWORD>(samples.size())));

    // The file's source connected to the converter as a player connects it (the graph
    // puts the parser between), then the converter's output rendered by the graph with
    // the sink already in it.
    IBaseFilter* pConverter = AddConverter(L"Converter");
    ASSERT_NE(nullptr, pConverter);
    IBaseFilter* pFile = nullptr;
    ASSERT_EQ(S_OK, m_pGraph->AddSourceFilter(m_Path.c_str(), L"File", &pFile));
    m_Filters.push_back(pFile);
    IPin* pFileOut = FindPinByDirection(pFile, PINDIR_OUTPUT);
    IPin* pIn = FindPinByDirection(pConverter, PINDIR_INPUT);
    IPin* pOut = FindPinByDirection(pConverter, PINDIR_OUTPUT);
    ASSERT_NE(nullptr, pFileOut);
    ASSERT_NE(nullptr, pIn);
    ASSERT_NE(nullptr, pOut);
    ASSERT_EQ(S_OK, m_pGraph->Connect(pFileOut, pIn));
    pFileOut->Release();
    CRecordingSink::Config sinkConfig;
    sinkConfig.m_bRecordData = true;
    CRecordingSink* pSink = AddSink(sinkConfig);
    ASSERT_NE(nullptr, pSink);
    ASSERT_EQ(S_OK, m_pGraph->Render(pOut));

    IPin* pPeer = nullptr;
    ASSERT_EQ(S_OK, pOut->ConnectedTo(&pPeer));
    IPin* pSinkIn = FindPinByDirection(pSink, PINDIR_INPUT);
    EXPECT_EQ(pSinkIn, pPeer);
    if (pSinkIn) pSinkIn->Release();
    pPeer->Release();
    pIn->Release();
    pOut->Release();

    ExpectFormat(CPushSource::Format(tone), ConnectionFormat(pConverter, PINDIR_OUTPUT));
    RunToCompletion();
    EXPECT_NEAR(0.5, ToneAmplitude(pSink->Data(), 44100, 7000.0), 0.05);
}

TEST_F(ConvertingFormatKeepingTest, AnInputReconnectedUnderAConnectedOutputGetsOutputBuffersForIt)
{
    CPushSource::Config first;  // 441-frame buffers of 44.1 kHz stereo 16-bit
    first.m_cFramesPerBuffer = 441;
    first.m_llTotalFrames = 4410;
    CPushSource::Config second;  // 4410-frame buffers of 22050 Hz mono float
    second.m_eFormat = CPushSource::FormatFloat32;
    second.m_nChannels = 1;
    second.m_nSamplesPerSec = 22050;
    second.m_cFramesPerBuffer = 4410;
    second.m_llTotalFrames = 22050;
    second.m_eSignal = CPushSource::SignalSine;
    CPushSource* pFirst = AddSource(first, L"First source");
    CPushSource* pSecond = AddSource(second, L"Second source");
    IBaseFilter* pConverter = AddConverter(L"Converter");
    CRecordingSink::Config sinkConfig;
    sinkConfig.m_bCheckSizes = true;
    CRecordingSink* pSink = AddSink(sinkConfig);
    ASSERT_FALSE(HasFailure());
    const WAVEFORMATEX output = StreamFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 48000);
    ASSERT_EQ(S_OK, Link(pFirst, pConverter, CPushSource::Format(first)));
    ASSERT_EQ(S_OK, Link(pConverter, pSink, output));

    IPin* pIn = FindPinByDirection(pConverter, PINDIR_INPUT);
    ASSERT_NE(nullptr, pIn);
    ASSERT_EQ(S_OK, m_pGraph->Disconnect(pIn));
    IPin* pFirstOut = FindPinByDirection(pFirst, PINDIR_OUTPUT);
    ASSERT_EQ(S_OK, m_pGraph->Disconnect(pFirstOut));
    pFirstOut->Release();
    pIn->Release();
    ASSERT_EQ(S_OK, m_pGraph->RemoveFilter(pFirst));
    ASSERT_EQ(S_OK, Link(pSecond, pConverter, CPushSource::Format(second)));
    ExpectFormat(output, ConnectionFormat(pConverter, PINDIR_OUTPUT));
    ExpectFormat(CPushSource::Format(second), ConnectionFormat(pConverter, PINDIR_INPUT));

    pSink->ClearRecords();
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    LONG lCode = 0;
    ASSERT_EQ(S_OK, m_pEvent->WaitForCompletion(kWaitMs, &lCode));
    EXPECT_EQ(EC_COMPLETE, lCode);
    ASSERT_EQ(S_OK, m_pControl->Stop());
    LONG lEvent = 0;
    LONG_PTR lp1 = 0, lp2 = 0;
    while (m_pEvent->GetEvent(&lEvent, &lp1, &lp2, 0) == S_OK)
    {
        EXPECT_NE(EC_ERRORABORT, lEvent) << std::hex << lp1;
        m_pEvent->FreeEventParams(lEvent, lp1, lp2);
    }

    // Every input buffer became its share of 48 kHz output, whole (8 bytes a frame).
    LONGLONG llFrames = 0;
    LONG cbLargest = 0;
    for (const CRecordingSink::Event& e : pSink->Samples())
    {
        llFrames += e.m_cbData / 8;
        cbLargest = e.m_cbData > cbLargest ? e.m_cbData : cbLargest;
    }
    EXPECT_NEAR(48000.0, static_cast<double>(llFrames), 64.0);
    // A 4410-frame input buffer makes about 9600 output frames, which the buffers sized
    // for the first input's 441-frame buffers (about 960 frames) could not hold.
    EXPECT_GT(cbLargest, 9000 * 8);
    EXPECT_TRUE(pSink->Violations().empty());
}
}  // namespace
