// The reader, the sample gain plug-in and the writer in one graph: the plug-in takes
// the first form the reader offers that it accepts, and the writer gives back the
// input's own form, bit for bit at unity gain and within rounding at -6 dB.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <mmreg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ComScope.h"
#include "EdgeWavFiles.h"
#include "FormatMessages.h"
#include "GainControl.h"
#include "PlugInLibrary.h"
#include "WavParser.h"
#include "WavReaderFilter.h"
#include "WavReaderPin.h"
#include "WavWriterFilter.h"
#include "WavWriterPin.h"

namespace
{

// Runs a generated file through reader, gain and writer in a filter graph and compares the data
// chunk written with the one read. Process builds the graph, runs it, and returns the output's
// samples and format with the type that passed between reader and gain. The parameterized suite
// does this at 0 dB for several encodings, the last test at -6 dB for 24 bits. COM must be
// initialized by the caller before Process. The constant limits the wait for one run to ten
// seconds.
const DWORD kWaitMs = 10000;

// The library is loaded at the first call and stays loaded until the program exits, so it outlives
// the filters that Process creates from it.
const CPlugInLibrary& GainLibrary()
{
    static CPlugInLibrary s_library(L"ExampleGain.dll");
    return s_library;
}

// Returns the first pin of the given direction with a reference the caller must release, or null
// if the filter has none.
IPin* FirstPin(IBaseFilter* pFilter, PIN_DIRECTION eDirection)
{
    IEnumPins* pEnum = nullptr;
    if (FAILED(pFilter->EnumPins(&pEnum))) return nullptr;
    IPin* pPin = nullptr;
    while (pEnum->Next(1, &pPin, nullptr) == S_OK)
    {
        PIN_DIRECTION eDir = PINDIR_INPUT;
        pPin->QueryDirection(&eDir);
        if (eDir == eDirection) break;
        pPin->Release();
        // Reset so that running out of pins returns null and not the pin just released.
        pPin = nullptr;
    }
    pEnum->Release();
    return pPin;
}

// Starts as a failure. The refusal text is set only when the gain rejects the reader, the data and
// format only after the written file has been parsed.
struct SResult
{
    HRESULT m_hr = E_FAIL;
    ESampleType m_eInside = SampleNone;
    std::wstring m_Refusal;
    std::vector<BYTE> m_Data;
    SAudioFormat m_Format;
};

// Input file -> reader -> gain at dGainDb -> writer in the input's own form, dither off.
SResult Process(const wchar_t* pIn, double dGainDb)
{
    SResult result;
    // Only a name so far; the writer creates the file.
    const std::wstring out = CTempWav::NewPath();
    IGraphBuilder* pGraph = nullptr;
    IBaseFilter* pGain = nullptr;
    CWavReaderFilter* pReader = nullptr;
    CWavWriterFilter* pWriter = nullptr;
    IPin* pGainIn = nullptr;
    IPin* pGainOut = nullptr;
    // From here each step runs only if the ones before it succeeded, while the releases further
    // down always run. That is why all the pointers start as null.
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, reinterpret_cast<void**>(&pGraph));
    if (SUCCEEDED(hr)) hr = GainLibrary().CreateFilter(CLSID_GainExample, &pGain);
    if (SUCCEEDED(hr))
    {
        IGainControl* pControl = nullptr;
        hr = pGain->QueryInterface(IID_IGainControl, reinterpret_cast<void**>(&pControl));
        if (SUCCEEDED(hr)) hr = pControl->SetGainDb(dGainDb);
        if (pControl) pControl->Release();
    }
    if (SUCCEEDED(hr)) hr = CWavReaderFilter::Create(nullptr, &pReader);
    if (SUCCEEDED(hr)) hr = CWavWriterFilter::Create(nullptr, &pWriter);
    if (SUCCEEDED(hr)) hr = pReader->Load(pIn, nullptr);
    SWavLayout layout;
    // The layout is known only after Load. Its format becomes the writer's output format, so
    // whatever type the gain works in is converted back to the file's own.
    if (SUCCEEDED(hr)) hr = pReader->GetLayout(&layout);
    if (SUCCEEDED(hr))
    {
        WAVEFORMATEXTENSIBLE wfx = {};
        ULONG cb = 0;
        hr = BuildAudioFormat(layout.m_Format, &wfx, &cb);
        if (SUCCEEDED(hr)) hr = pWriter->SetOutputFormat(&wfx.Format, cb);
    }
    // Dither would add noise when the writer reduces the samples, and the comparison bit for bit
    // would fail.
    if (SUCCEEDED(hr)) hr = pWriter->SetDither(false);
    if (SUCCEEDED(hr)) hr = pWriter->SetFileName(out.c_str(), nullptr);
    if (SUCCEEDED(hr)) hr = pGraph->AddFilter(pReader, L"reader");
    if (SUCCEEDED(hr)) hr = pGraph->AddFilter(pGain, L"gain");
    if (SUCCEEDED(hr)) hr = pGraph->AddFilter(pWriter, L"writer");
    if (SUCCEEDED(hr))
    {
        pGainIn = FirstPin(pGain, PINDIR_INPUT);
        pGainOut = FirstPin(pGain, PINDIR_OUTPUT);
        hr = pGainIn && pGainOut ? S_OK : E_NOINTERFACE;
    }
    if (SUCCEEDED(hr))
    {
        // ConnectDirect puts no other filter in between, so the type agreed on is one that the
        // reader itself offers. On failure the pin is asked for its accepted types while it still
        // exists.
        hr = pGraph->ConnectDirect(pReader->OutputPin(), pGainIn, nullptr);
        if (FAILED(hr)) result.m_Refusal = DescribeRefusal(layout.m_Format, pGainIn);
    }
    if (SUCCEEDED(hr))
    {
        ESampleType eFile = SampleNone;
        // Asked after the connection, because the inside type depends on what the gain accepted.
        hr = pReader->GetConversion(&eFile, &result.m_eInside);
    }
    if (SUCCEEDED(hr)) hr = pGraph->ConnectDirect(pGainOut, pWriter->InputPin(), nullptr);
    if (SUCCEEDED(hr))
    {
        IMediaControl* pControl = nullptr;
        IMediaEvent* pEvent = nullptr;
        pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl));
        pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&pEvent));
        hr = pControl->Run();
        long lCode = 0;
        if (SUCCEEDED(hr)) hr = pEvent->WaitForCompletion(kWaitMs, &lCode);
        // The wait also succeeds when the graph ends by an error or an abort; only EC_COMPLETE
        // means that the whole file went through.
        if (SUCCEEDED(hr) && lCode != EC_COMPLETE) hr = E_FAIL;
        pControl->Stop();
        pEvent->Release();
        pControl->Release();
    }
    // The references taken here are dropped before the output is opened for reading, on success
    // and on failure.
    if (pGainIn) pGainIn->Release();
    if (pGainOut) pGainOut->Release();
    if (pReader) pReader->Release();
    if (pWriter) pWriter->Release();
    if (pGain) pGain->Release();
    if (pGraph) pGraph->Release();
    result.m_hr = hr;
    if (SUCCEEDED(hr))
    {
        const std::vector<BYTE> bytes = ReadWholeFile(out.c_str());
        HANDLE h = CreateFileW(out.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               0, nullptr);
        SWavLayout written;
        // The parser supplies the offset and size of the data chunk, which then cut the samples
        // out of the bytes read above.
        result.m_hr = h == INVALID_HANDLE_VALUE ? E_FAIL : ParseWavFile(h, &written);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        if (SUCCEEDED(result.m_hr))
        {
            result.m_Format = written.m_Format;
            result.m_Data.assign(bytes.begin() + written.m_llDataOffset,
                                 bytes.begin() + written.m_llDataOffset + written.m_cbData);
        }
    }
    DeleteFileW(out.c_str());
    return result;
}

struct SGainCase
{
    const char* m_pName;
    ESampleType m_eFile;
    WORD m_nChannels;
    ESampleType m_eInside;  // what the gain takes from the reader
    int m_nTolerance;       // in steps of 32-bit samples; 0: bit for bit
};

class ReaderThroughGain : public ::testing::TestWithParam<SGainCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(m_Com.Result()));
        // A failed assertion in SetUp keeps the test body from running without the plug-in.
        ASSERT_TRUE(GainLibrary().IsLoaded());
    }
    CComScope m_Com;
};

TEST_P(ReaderThroughGain, AtUnityGivesBackTheInputInItsOwnFormBitForBit)
{
    const SGainCase& c = GetParam();
    // 30000 frames: for six channels of 24 bits that is 180000 samples or 540000 bytes.
    const std::vector<BYTE> data = SignalBytes(c.m_eFile, size_t(c.m_nChannels) * 30000, 12);
    const SAudioFormat format = MakeFormat(c.m_eFile, c.m_nChannels, 44100);
    CTempWav in(SimpleWav(format, data));
    const SResult result = Process(in.Path(), 0.0);
    ASSERT_EQ(S_OK, result.m_hr) << std::string(result.m_Refusal.begin(), result.m_Refusal.end());
    EXPECT_EQ(c.m_eInside, result.m_eInside);
    EXPECT_EQ(c.m_eFile, result.m_Format.m_eType);
    EXPECT_EQ(c.m_nChannels, result.m_Format.m_nChannels);
    if (c.m_nTolerance == 0)
    {
        EXPECT_TRUE(data == result.m_Data);
        return;
    }
    // 32-bit integers through 32-bit float: within what a float's 24-bit mantissa carries.
    ASSERT_EQ(SamplePcm32, c.m_eFile);
    // Equal sizes keep the loop below inside both buffers.
    ASSERT_EQ(data.size(), result.m_Data.size());
    int64_t maxError = 0;
    for (size_t i = 0; i < data.size(); i += 4)
    {
        int32_t a = 0;
        int32_t b = 0;
        std::memcpy(&a, &data[i], 4);
        std::memcpy(&b, &result.m_Data[i], 4);
        // The difference is taken in 64 bits, since two 32-bit samples can lie up to 2^32 - 1
        // apart.
        maxError = std::max<int64_t>(maxError, std::llabs(int64_t(a) - int64_t(b)));
    }
    EXPECT_LE(maxError, c.m_nTolerance);
}

// The fourth field is the type expected between reader and gain: 8 bits travel as 16, 24 and 32
// bits as float, and the other two unchanged. Only 32-bit integers lose anything: near full scale
// a float's steps are 2^7 = 128 wide, so the error can reach 64.
INSTANTIATE_TEST_SUITE_P(Encodings, ReaderThroughGain,
                         ::testing::Values(SGainCase{"Pcm8", SamplePcm8, 1, SamplePcm16, 0},
                                           SGainCase{"Pcm16", SamplePcm16, 2, SamplePcm16, 0},
                                           SGainCase{"Pcm24", SamplePcm24, 2, SampleFloat32, 0},
                                           SGainCase{"Float32", SampleFloat32, 2, SampleFloat32, 0},
                                           SGainCase{"Pcm32", SamplePcm32, 2, SampleFloat32, 64},
                                           SGainCase{"Pcm24SixChannels", SamplePcm24, 6,
                                                     SampleFloat32, 0}),
                         [](const ::testing::TestParamInfo<SGainCase>& p)
                         { return std::string(p.param.m_pName); });

TEST(ReaderThroughGainAtMinusSix, TwentyFourBitsComeOutWithinRoundingOfTheScaledInput)
{
    CComScope com;
    ASSERT_TRUE(GainLibrary().IsLoaded());
    const std::vector<BYTE> data = SignalBytes(SamplePcm24, 2 * 20000, 13);
    CTempWav in(SimpleWav(MakeFormat(SamplePcm24, 2, 48000), data));
    const SResult result = Process(in.Path(), -6.0);
    ASSERT_EQ(S_OK, result.m_hr);
    ASSERT_EQ(data.size(), result.m_Data.size());
    // About 0.5012.
    const double dGain = std::pow(10.0, -6.0 / 20.0);
    for (size_t i = 0; i < data.size(); i += 3)
    {
        auto read24 = [](const BYTE* p)
        {
            // Moving the 24 bits to the top puts their sign bit in bit 31, and the shift back
            // extends it: FF FF FF becomes 0xFFFFFF00, then -1.
            return static_cast<int32_t>(
                       (uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16)) << 8) >>
                   8;
        };
        // A sample of 1000000 should give about 501187.2, so 501187 and 501188 pass and 501186
        // does not. Rounding alone needs half a step; the rest is room for the float arithmetic.
        const double dExpected = read24(&data[i]) * dGain;
        ASSERT_LE(std::fabs(read24(&result.m_Data[i]) - dExpected), 1.0) << i;
    }
}

}  // namespace
