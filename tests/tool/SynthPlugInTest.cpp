// The sine synth sample as a filter: its tone follows the stream position, so the output
// is the same for any division of the stream into buffers, timed or not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ActiveMovieManager.h"
#include "ComScope.h"
#include "FilterStream.h"
#include "PlugInLibrary.h"
#include "PushSource.h"
#include "SineSynth.h"

namespace
{
// Streams a 97 Hz sine through the synth plug-in and checks what comes out. Each test runs once
// per sample format, which Config reads with GetParam. Render makes a new filter for each buffer
// case, so no filter state carries over between runs. One test compares the first case's output
// with computed samples, the next compares the output of every case with the first, and the last
// queries the filter for an interface.
const LONGLONG kTotalFrames = 12000;

const CPlugInLibrary& SynthLibrary()
{
    static CPlugInLibrary s_library(L"ExampleSynth.dll");
    return s_library;
}

struct SBufferCase
{
    LONG m_cFramesPerBuffer;
    CPushSource::Timing m_eTiming;
};

// Most sizes do not divide the 12000 frames: 441 goes in 27 times with 93 frames over, 37 goes in
// 324 times with 12 over. A tone that restarted or drifted at a buffer boundary would therefore
// show up at different frames.
const SBufferCase kBufferCases[] = {
    {441, CPushSource::TimesFromStreamPosition},  // the reference
    {1000, CPushSource::TimesFromStreamPosition},
    {37, CPushSource::TimesFromStreamPosition},
    {4096, CPushSource::TimesFromStreamPosition},
    {1, CPushSource::TimesFromStreamPosition},
    {333, CPushSource::TimesNone},
    {5000, CPushSource::TimesNone},
};

std::string FormatName(const ::testing::TestParamInfo<CPushSource::SampleFormat>& format)
{
    return format.param == CPushSource::FormatPcm16 ? "Pcm16" : "Float32";
}

class SynthPlugIn : public ::testing::TestWithParam<CPushSource::SampleFormat>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(m_com.Result()));
        ASSERT_TRUE(SynthLibrary().IsLoaded());
    }

    CPushSource::Config Config(const SBufferCase& c) const
    {
        CPushSource::Config config;
        config.m_eFormat = GetParam();
        config.m_nChannels = 2;
        config.m_eSignal = CPushSource::SignalSine;
        config.m_dFrequency = 97.0;
        // Half scale leaves room for the tone on top; the 16-bit check below has no branch for
        // saturated samples.
        config.m_dAmplitude = 0.5;
        config.m_llTotalFrames = kTotalFrames;
        config.m_cFramesPerBuffer = c.m_cFramesPerBuffer;
        config.m_eTiming = c.m_eTiming;
        return config;
    }

    // The synth's output for the whole stream, buffered as the case says.
    std::vector<BYTE> Render(const SBufferCase& c)
    {
        IBaseFilter* pFilter = nullptr;
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void;
        // hence the null check that follows.
        EXPECT_EQ(S_OK, SynthLibrary().CreateFilter(CLSID_SineSynthExample, &pFilter));
        std::vector<BYTE> received;
        if (pFilter != nullptr)
        {
            EXPECT_EQ(S_OK, StreamThroughFilter(pFilter, Config(c), &received));
            EXPECT_EQ(0u, pFilter->Release());
        }
        return received;
    }

    CComScope m_com;
};

TEST_P(SynthPlugIn, OutputIsTheInputPlusTheToneAtEachFramesPosition)
{
    const SBufferCase& reference = kBufferCases[0];
    const std::vector<BYTE> received = Render(reference);
    const CPushSource::Config config = Config(reference);
    std::vector<BYTE> sent(received.size());
    // 12000 frames are 48000 bytes in 16-bit stereo and 96000 in float. The size is asserted
    // before Render fills sent, which was sized from received, and before the loop reads both.
    ASSERT_EQ(static_cast<size_t>(kTotalFrames) * CPushSource::Format(config).nBlockAlign,
              received.size());
    CPushSource::Render(config, 0, static_cast<LONG>(kTotalFrames), sent.data());

    int cWrong = 0;
    for (LONGLONG n = 0; n < kTotalFrames; ++n)
    {
        const double dTone = SineSynthValue(n, config.m_nSamplesPerSec);
        for (LONG ch = 0; ch < 2; ++ch)
        {
            // Channels are interleaved: frame 3, channel 1 is sample 7, at byte 28 in float and
            // byte 14 in 16-bit.
            const size_t i = static_cast<size_t>(n * 2 + ch);
            if (GetParam() == CPushSource::FormatFloat32)
            {
                float fIn = 0.0f;
                float fOut = 0.0f;
                std::memcpy(&fIn, sent.data() + i * 4, 4);
                std::memcpy(&fOut, received.data() + i * 4, 4);
                cWrong += fOut != fIn + static_cast<float>(dTone);
            }
            else
            {
                SHORT sIn = 0;
                SHORT sOut = 0;
                std::memcpy(&sIn, sent.data() + i * 2, 2);
                std::memcpy(&sOut, received.data() + i * 2, 2);
                // The tone is scaled to 16-bit units before the sum: an input of 100 and a tone of
                // 0.25 should give about 8292. Half a unit is the rounding, 0.01 is slack.
                cWrong += std::fabs(sOut - (sIn + dTone * 32768.0)) > 0.51;
            }
        }
    }
    EXPECT_EQ(0, cWrong);
}

TEST_P(SynthPlugIn, OutputIsTheSameWhateverTheBufferSizesAndTimes)
{
    const std::vector<BYTE> reference = Render(kBufferCases[0]);
    // Without this, runs that all failed and returned nothing would compare as equal.
    ASSERT_FALSE(reference.empty());
    for (const SBufferCase& c : kBufferCases)
    {
        const std::vector<BYTE> output = Render(c);
        EXPECT_TRUE(output == reference)
            << c.m_cFramesPerBuffer << " frames per buffer, timing " << c.m_eTiming;
    }
}

TEST_P(SynthPlugIn, FilterAnswersForTheTimedProcessorInterface)
{
    IBaseFilter* pFilter = nullptr;
    ASSERT_EQ(S_OK, SynthLibrary().CreateFilter(CLSID_SineSynthExample, &pFilter));
    IUnknown* pTimed = nullptr;
    EXPECT_EQ(S_OK, pFilter->QueryInterface(IID_IPlugInTimedProcessor,
                                            reinterpret_cast<void**>(&pTimed)));
    // The pointer may be null here, as the query above is an EXPECT; the filter is then still
    // released and its count checked.
    if (pTimed != nullptr) pTimed->Release();
    EXPECT_EQ(0u, pFilter->Release());
}

INSTANTIATE_TEST_SUITE_P(Formats, SynthPlugIn,
                         ::testing::Values(CPushSource::FormatPcm16, CPushSource::FormatFloat32),
                         FormatName);
}  // namespace
