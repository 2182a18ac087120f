// Reader to writer in a filter graph: the file's own form by default (plain float where
// the layout is the default one, the mask of multichannel files kept), other encodings
// on request with rounding, saturation and dither, and round trips through float.
#include <gtest/gtest.h>

#include <dshow.h>
#include <windows.h>
#include <mmreg.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ComScope.h"
#include "EdgeWavFiles.h"
#include "SampleConvert.h"
#include "WavFile.h"
#include "WavParser.h"
#include "WavReaderFilter.h"
#include "WavReaderPin.h"
#include "WavWriterFilter.h"
#include "WavWriterPin.h"

namespace
{

// Sends generated WAV files through a reader and a writer joined in a filter graph, then parses
// the written file and compares its form and samples with the input. Process does the whole trip:
// it builds a new graph for each call, runs it to completion, releases it and only then reads the
// output into an SWritten. Tests call it once, repeat it to compare runs, or feed the samples of
// one call into the next. Output paths are gathered as they are made and deleted in TearDown.
const DWORD kWaitMs = 10000;

struct SWritten
{
    SWavLayout m_Layout;
    std::vector<BYTE> m_Data;
    // The raw tag from the file, kept beside the layout because the parsed sample type alone does
    // not tell a plain header from an extensible one.
    WORD m_wTag = 0;
};

class ReaderToWriter : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (const std::wstring& path : m_Outputs) DeleteFileW(path.c_str());
    }

    // Runs the file through reader and writer in a graph; the writer's Pause result
    // when the graph cannot run.
    HRESULT Process(const wchar_t* pIn, const SAudioFormat* pOut, bool bDither, SWritten* pWritten)
    {
        const std::wstring out = CTempWav::NewPath();
        // Recorded before anything can fail, so a file left by a broken run is deleted too.
        m_Outputs.push_back(out);
        IGraphBuilder* pGraph = nullptr;
        HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IGraphBuilder, reinterpret_cast<void**>(&pGraph));
        if (FAILED(hr)) return hr;
        CWavReaderFilter* pReader = nullptr;
        CWavWriterFilter* pWriter = nullptr;
        IMediaControl* pControl = nullptr;
        IMediaEvent* pEvent = nullptr;
        // From here each step runs only if all before it succeeded, and the first failure stays in
        // hr. The pointers start as null, so the cleanup releases just what was created.
        hr = CWavReaderFilter::Create(nullptr, &pReader);
        if (SUCCEEDED(hr)) hr = CWavWriterFilter::Create(nullptr, &pWriter);
        if (SUCCEEDED(hr)) hr = pReader->Load(pIn, nullptr);
        if (SUCCEEDED(hr)) hr = pWriter->SetFileName(out.c_str(), nullptr);
        if (SUCCEEDED(hr) && pOut)
        {
            // The extensible structure is large enough for either form; cb receives the size that
            // was really filled in.
            WAVEFORMATEXTENSIBLE wfx = {};
            ULONG cb = 0;
            hr = BuildAudioFormat(*pOut, &wfx, &cb);
            if (SUCCEEDED(hr)) hr = pWriter->SetOutputFormat(&wfx.Format, cb);
        }
        if (SUCCEEDED(hr)) hr = pWriter->SetDither(bDither);
        if (SUCCEEDED(hr)) hr = pGraph->AddFilter(pReader, L"reader");
        if (SUCCEEDED(hr)) hr = pGraph->AddFilter(pWriter, L"writer");
        if (SUCCEEDED(hr))
            hr = pGraph->ConnectDirect(pReader->OutputPin(), pWriter->InputPin(), nullptr);
        if (SUCCEEDED(hr))
            hr = pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl));
        if (SUCCEEDED(hr))
            hr = pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&pEvent));
        // Pausing the writer by itself brings out its own result, such as a refused output format,
        // which the graph's Run might report differently. Stop then puts it back so that the graph
        // starts from the stopped state.
        if (SUCCEEDED(hr)) hr = pWriter->Pause();
        if (SUCCEEDED(hr)) hr = pWriter->Stop();
        if (SUCCEEDED(hr))
        {
            hr = pControl->Run();
            long lCode = 0;
            if (SUCCEEDED(hr)) hr = pEvent->WaitForCompletion(kWaitMs, &lCode);
            // The wait can also end with another event code, such as an abort, and that must not
            // pass as a finished file.
            if (SUCCEEDED(hr) && lCode != EC_COMPLETE) hr = E_FAIL;
            // Stops the graph even after a failed run or a timeout, so the filters are not
            // streaming when they are released.
            pControl->Stop();
        }
        if (pEvent) pEvent->Release();
        if (pControl) pControl->Release();
        if (pReader) pReader->Release();
        if (pWriter) pWriter->Release();
        // Released last, since the graph holds its own references to both filters.
        pGraph->Release();
        if (FAILED(hr)) return hr;

        // Sharing is for reading only, so this open fails if the writer still has the file open
        // for writing.
        HANDLE h = CreateFileW(out.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return E_FAIL;
        hr = ParseWavFile(h, &pWritten->m_Layout);
        CloseHandle(h);
        if (FAILED(hr)) return hr;
        const std::vector<BYTE> bytes = ReadWholeFile(out.c_str());
        // Offset 20 is the start of the format body when that chunk comes first: 12 bytes of RIFF
        // header and 8 of chunk header. A chunk written ahead of it would break this read.
        std::memcpy(&pWritten->m_wTag, &bytes[20], 2);
        // Takes just the bytes of the data chunk, so headers and any later chunks do not enter the
        // comparisons.
        pWritten->m_Data.assign(
            bytes.begin() + pWritten->m_Layout.m_llDataOffset,
            bytes.begin() + pWritten->m_Layout.m_llDataOffset + pWritten->m_Layout.m_cbData);
        // A clamped size would mean that the header claims more data than the file holds.
        EXPECT_FALSE(pWritten->m_Layout.m_bDataSizeClamped);
        return S_OK;
    }

    CComScope m_Com;
    std::vector<std::wstring> m_Outputs;
};

TEST_F(ReaderToWriter, ExtensibleFloatInTheDefaultLayoutComesOutAsPlainFloat)
{
    const std::vector<BYTE> data = SignalBytes(SampleFloat32, 2 * 5000, 3);
    // Mask 3 is front left and front right, the usual stereo layout, so a plain header loses
    // nothing.
    CTempWav in(RiffFile({{"fmt ", ExtensibleFmtBody(true, 2, 48000, 32, 32, 3)}, {"data", data}}));
    SWritten out;
    ASSERT_EQ(S_OK, Process(in.Path(), nullptr, true, &out));
    EXPECT_EQ(WAVE_FORMAT_IEEE_FLOAT, out.m_wTag);
    EXPECT_FALSE(out.m_Layout.m_Format.m_bExtensible);
    // Dither is on, but with no change of encoding the bytes must come through untouched.
    EXPECT_EQ(data, out.m_Data);
}

TEST_F(ReaderToWriter, SixChannelsKeepTheirMaskAndSamples)
{
    const std::vector<BYTE> data = SignalBytes(SamplePcm24, 6 * 3000, 4);
    // The mask 0x60F has six bits set but not the lowest six, so a mask rebuilt from the channel
    // count alone would be noticed.
    CTempWav in(
        RiffFile({{"fmt ", ExtensibleFmtBody(false, 6, 48000, 24, 24, 0x60F)}, {"data", data}}));
    SWritten out;
    ASSERT_EQ(S_OK, Process(in.Path(), nullptr, true, &out));
    EXPECT_EQ(WAVE_FORMAT_EXTENSIBLE, out.m_wTag);
    EXPECT_EQ(0x60Fu, out.m_Layout.m_Format.m_dwChannelMask);
    EXPECT_EQ(6, out.m_Layout.m_Format.m_nChannels);
    EXPECT_EQ(data, out.m_Data);

    // The same through float: converted on the way out, mask still there.
    SAudioFormat asFloat = FileFormatFor(SampleFloat32, 6, 48000, 0x60F, 0);
    // The same SWritten is used again; a successful Process overwrites all three of its fields.
    ASSERT_EQ(S_OK, Process(in.Path(), &asFloat, true, &out));
    EXPECT_EQ(SampleFloat32, out.m_Layout.m_Format.m_eType);
    EXPECT_EQ(0x60Fu, out.m_Layout.m_Format.m_dwChannelMask);
}

struct SRoundTripCase
{
    const char* m_pName;
    ESampleType m_eFile;
    ESampleType m_eInside;
};

class ReaderToWriterRoundTrip : public ReaderToWriter,
                                public ::testing::WithParamInterface<SRoundTripCase>
{
};

// The file goes out in the inside encoding, that file comes back in the original one.
TEST_P(ReaderToWriterRoundTrip, GivesBackTheFileBitForBit)
{
    const SRoundTripCase& c = GetParam();
    const std::vector<BYTE> data = SignalBytes(c.m_eFile, 2 * 20000, 9);
    CTempWav in(SimpleWav(MakeFormat(c.m_eFile, 2, 44100), data));
    SWritten inside;
    const SAudioFormat insideFormat = MakeFormat(c.m_eInside, 2, 44100);
    // Dither is on in both directions, and the result must still match exactly. It may therefore
    // not move samples that already fit the target encoding.
    ASSERT_EQ(S_OK, Process(in.Path(), &insideFormat, true, &inside));
    ASSERT_EQ(c.m_eInside, inside.m_Layout.m_Format.m_eType);
    // The middle file gets a fresh simple header around the written samples, so the second trip
    // does not depend on the header the writer chose.
    CTempWav middle(SimpleWav(insideFormat, inside.m_Data));
    SWritten back;
    const SAudioFormat fileFormat = MakeFormat(c.m_eFile, 2, 44100);
    ASSERT_EQ(S_OK, Process(middle.Path(), &fileFormat, true, &back));
    EXPECT_EQ(c.m_eFile, back.m_Layout.m_Format.m_eType);
    EXPECT_EQ(WAVE_FORMAT_PCM, back.m_wTag);
    // Compared as a plain bool, so a mismatch does not print the contents of both vectors.
    EXPECT_TRUE(data == back.m_Data);
}

// Each inside encoding can hold every value of the file's own: a 32-bit float has 24 significant
// bits, enough for 24-bit samples, while 32-bit samples need the 53 of a double.
INSTANTIATE_TEST_SUITE_P(
    Encodings, ReaderToWriterRoundTrip,
    ::testing::Values(SRoundTripCase{"Pcm8Through16", SamplePcm8, SamplePcm16},
                      SRoundTripCase{"Pcm16ThroughFloat", SamplePcm16, SampleFloat32},
                      SRoundTripCase{"Pcm24ThroughFloat", SamplePcm24, SampleFloat32},
                      SRoundTripCase{"Pcm32ThroughFloat64", SamplePcm32, SampleFloat64}),
    [](const ::testing::TestParamInfo<SRoundTripCase>& p) { return std::string(p.param.m_pName); });

TEST_F(ReaderToWriter, SixteenBitsFromFloatRoundExactlyWithoutDitherAndCarryItsNoiseWithIt)
{
    const size_t cSamples = 2 * 50000;
    std::vector<float> signal(cSamples);
    // The peak stays near 0.4, so nothing saturates. The added 0.3 of a 16-bit step keeps the
    // signal from being centred on a whole step.
    for (size_t i = 0; i < cSamples; ++i)
        signal[i] = static_cast<float>(0.4 * std::sin(0.01 * double(i)) + 0.3 / 32768);
    std::vector<BYTE> data(cSamples * 4);
    std::memcpy(data.data(), signal.data(), data.size());
    CTempWav in(SimpleWav(MakeFormat(SampleFloat32, 2, 44100), data));
    const SAudioFormat out16 = MakeFormat(SamplePcm16, 2, 44100);

    SWritten plain;
    ASSERT_EQ(S_OK, Process(in.Path(), &out16, false, &plain));
    // Must hold before the loop, which reads cSamples values through the cast pointer.
    ASSERT_EQ(cSamples * 2, plain.m_Data.size());
    const int16_t* p = reinterpret_cast<const int16_t*>(plain.m_Data.data());
    for (size_t i = 0; i < cSamples; ++i)
    {
        // Exact rounding to the nearest step: sample 1 is about 131.37 steps and must be written
        // as 131.
        ASSERT_EQ(static_cast<int16_t>(std::lround(double(signal[i]) * 32768.0)), p[i]) << i;
    }

    SWritten dithered;
    ASSERT_EQ(S_OK, Process(in.Path(), &out16, true, &dithered));
    const int16_t* q = reinterpret_cast<const int16_t*>(dithered.m_Data.data());
    double dSquares = 0;
    for (size_t i = 0; i < cSamples; ++i)
    {
        // The error is measured in 16-bit steps against the unrounded input, so it contains both
        // rounding and dither.
        const double e = q[i] - double(signal[i]) * 32768.0;
        dSquares += e * e;
    }
    // Rounding alone would give about 0.289, the root of 1/12, well outside the tolerance.
    // Triangular noise two steps wide adds 1/6, and the root of 1/12 + 1/6 is 0.5.
    EXPECT_NEAR(0.5, std::sqrt(dSquares / double(cSamples)), 0.02);

    // The dither restarts with each file: the same input gives the same output.
    SWritten again;
    ASSERT_EQ(S_OK, Process(in.Path(), &out16, true, &again));
    EXPECT_EQ(dithered.m_Data, again.m_Data);
}

TEST_F(ReaderToWriter, An20BitOutputInA24BitContainerKeepsItsLowBitsZero)
{
    const std::vector<BYTE> data = SignalBytes(SampleFloat32, 2 * 4000, 6);
    CTempWav in(SimpleWav(MakeFormat(SampleFloat32, 2, 96000), data));
    const SAudioFormat out20 = FileFormatFor(SamplePcm24, 2, 96000, 3, 20);
    SWritten out;
    ASSERT_EQ(S_OK, Process(in.Path(), &out20, true, &out));
    // A plain header has no field for fewer valid bits than the container holds, so 20 in 24 needs
    // the extensible form.
    EXPECT_EQ(WAVE_FORMAT_EXTENSIBLE, out.m_wTag);
    EXPECT_EQ(20, out.m_Layout.m_Format.m_wValidBits);
    // Four bytes of float become three: 32000 bytes in, 24000 out.
    ASSERT_EQ(data.size() / 4 * 3, out.m_Data.size());
    for (size_t i = 0; i < data.size() / 4; ++i)
    {
        float f = 0;
        std::memcpy(&f, &data[i * 4], 4);
        const BYTE* p = &out.m_Data[i * 3];
        // Joins three little-endian bytes and extends the sign: the shift up puts bit 23 in the
        // sign bit and the shift down copies it. Bytes F0 FF FF become -16.
        const int32_t v =
            static_cast<int32_t>((uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16))
                                 << 8) >>
            8;
        // Full scale is 2^19 steps, and 1.0 would be one step too many, so it saturates at 524287;
        // -1.0 fits as it is. The expected value is plain rounding even though dither was asked
        // for.
        const double dStep = std::min(524287.0, std::round(double(f) * 524288.0));
        // Multiplying by 16 moves the 20 bits to the top of the 24 and leaves the low four zero:
        // 0.5 is step 262144 and is stored as 4194304.
        ASSERT_EQ(static_cast<int32_t>(dStep) * 16, v) << i;
    }
}

TEST_F(ReaderToWriter, AnOutputFormatOfOtherChannelsIsRefusedWhenTheFileOpens)
{
    CTempWav in(SimpleWav(MakeFormat(SamplePcm16, 2, 44100), SignalBytes(SamplePcm16, 200, 1)));
    const SAudioFormat mono = MakeFormat(SamplePcm16, 1, 44100);
    SWritten out;
    // The format is set before the pins connect, when there is no input to compare channels with.
    // The refusal therefore comes later, from the writer's own Pause inside Process.
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, Process(in.Path(), &mono, true, &out));

    CWavWriterFilter* pWriter = nullptr;
    ASSERT_EQ(S_OK, CWavWriterFilter::Create(nullptr, &pWriter));
    WAVEFORMATEX adpcm = {2, 2, 44100, 44100, 2048, 4, 0};
    // An encoding the writer cannot produce is refused at once, with no connection needed.
    EXPECT_EQ(E_INVALIDARG, pWriter->SetOutputFormat(&adpcm, sizeof(adpcm)));
    EXPECT_EQ(S_OK, pWriter->SetOutputFormat(nullptr, 0));
    EXPECT_EQ(0u, pWriter->Release());
}

}  // namespace
