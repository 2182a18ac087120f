// WAV files nobody here made, as Debian ships them (alsa-utils' sounds, the audio data
// of Python's test suite): format and length as the file's header says, and the
// samples as the file holds them, in their own encoding and converted to float.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmreg.h>

#include <cstring>
#include <string>
#include <vector>

#include "EdgeWavFiles.h"
#include "ReaderToSinkFixture.h"
#include "WavFile.h"

namespace
{

// Streams installed WAV files through the reader into the recording sink and compares the result
// with a second reading of the same file by CWavFile. One test keeps the file's own encoding, the
// other makes the sink accept only 32-bit float and checks against DecodeToFloat. Each table row
// gives a path and the format expected there. A file that is not installed skips its tests.
struct SRealFile
{
    const char* m_pName;
    const wchar_t* m_pPath;
    WORD m_nChannels;
    DWORD m_nRate;
    ESampleType m_eType;
};

// Wine maps drive Z: to the root of the Unix file system, which is how these paths reach the
// installed files.
const SRealFile kFiles[] = {
    {"AlsaFrontCenter", L"Z:\\usr\\share\\sounds\\alsa\\Front_Center.wav", 1, 48000, SamplePcm16},
    {"AlsaNoise", L"Z:\\usr\\share\\sounds\\alsa\\Noise.wav", 1, 48000, SamplePcm16},
    {"AlsaRearRight", L"Z:\\usr\\share\\sounds\\alsa\\Rear_Right.wav", 1, 48000, SamplePcm16},
    {"PythonPluck8", L"Z:\\usr\\lib\\python3.11\\test\\audiodata\\pluck-pcm8.wav", 2, 11025,
     SamplePcm8},
    {"PythonPluck16", L"Z:\\usr\\lib\\python3.11\\test\\audiodata\\pluck-pcm16.wav", 2, 11025,
     SamplePcm16},
    {"PythonPluck24", L"Z:\\usr\\lib\\python3.11\\test\\audiodata\\pluck-pcm24.wav", 2, 11025,
     SamplePcm24},
    {"PythonPluck32", L"Z:\\usr\\lib\\python3.11\\test\\audiodata\\pluck-pcm32.wav", 2, 11025,
     SamplePcm32},
    {"PythonSndhdr", L"Z:\\usr\\lib\\python3.11\\test\\sndhdrdata\\sndhdr.wav", 2, 44100,
     SamplePcm16},
};

// Integer samples in full scale, decoded here independently of the converter.
std::vector<float> DecodeToFloat(ESampleType eType, const std::vector<BYTE>& data)
{
    std::vector<float> out;
    const size_t cb = SampleBytes(eType);
    // An incomplete sample at the end is left out.
    for (size_t i = 0; i + cb <= data.size(); i += cb)
    {
        int64_t v = 0;
        if (eType == SamplePcm8)
        {
            // Eight-bit samples are unsigned with silence at 128: 0 becomes -128 and 255 becomes
            // 127.
            v = int64_t(data[i]) - 128;
        }
        else
        {
            uint64_t u = 0;
            for (size_t k = 0; k < cb; ++k) u |= uint64_t(data[i + k]) << (8 * k);
            const int nShift = 64 - int(cb) * 8;
            // Extends the sign: for 24 bits the value moves up by 40 and back, so 0xFFFFFF ends as
            // -1.
            v = static_cast<int64_t>(u << nShift) >> nShift;
        }
        // Divides by 2^(bits - 1), so 0x400000 in 24 bits gives 4194304 / 8388608 = 0.5. The
        // quotient is exact in double, and only the cast to float rounds.
        out.push_back(static_cast<float>(double(v) / double(int64_t(1) << (cb * 8 - 1))));
    }
    return out;
}

class RealWavFiles : public ReaderToSink, public ::testing::WithParamInterface<SRealFile>
{
protected:
    void SetUp() override
    {
        // The base must run first, since its TearDown compares object counts even when the test is
        // skipped.
        ReaderToSink::SetUp();
        if (GetFileAttributesW(GetParam().m_pPath) == INVALID_FILE_ATTRIBUTES)
        {
            GTEST_SKIP() << "not installed (scripts/deps.sh installs it)";
        }
        ASSERT_EQ(S_OK, m_Expected.Read(GetParam().m_pPath));
    }

    CWavFile m_Expected;
};

TEST_P(RealWavFiles, StreamInTheirOwnFormWithTheLengthAndSamplesTheyHold)
{
    const SRealFile& c = GetParam();
    ASSERT_EQ(S_OK, Connect(c.m_pPath, RecordingConfig()));
    SWavLayout layout;
    ASSERT_EQ(S_OK, m_pReader->GetLayout(&layout));
    EXPECT_EQ(c.m_eType, layout.m_Format.m_eType);
    EXPECT_EQ(c.m_nChannels, layout.m_Format.m_nChannels);
    EXPECT_EQ(c.m_nRate, layout.m_Format.m_nSamplesPerSec);
    // Frames are data bytes over frame size: 24-bit stereo has 6 bytes a frame.
    const LONGLONG cFrames = LONGLONG(m_Expected.Data().size() / m_Expected.Format().nBlockAlign);
    EXPECT_EQ(cFrames, layout.Frames());
    EXPECT_FALSE(layout.m_bDataSizeClamped);
    const WAVEFORMATEX wfx = ConnectionFormat();
    // The recording sink is given no format to insist on here, so the connection should carry the
    // file's own tag and bit depth.
    EXPECT_EQ(m_Expected.Format().wFormatTag, wfx.wFormatTag);
    EXPECT_EQ(m_Expected.Format().wBitsPerSample, wfx.wBitsPerSample);
    RunToEnd();
    EXPECT_EQ(m_Expected.Data(), m_pSink->Data());
    EXPECT_TRUE(m_pSink->Violations().empty());
}

TEST_P(RealWavFiles, StreamAsFloatToAPinThatTakesOnlyFloat)
{
    const SRealFile& c = GetParam();
    CRecordingSink::Config sink = RecordingConfig();
    sink.m_wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    sink.m_wBitsPerSample = 32;
    // With 1000 frames per buffer, stereo float fills 8000 bytes at a time, so a longer file is
    // converted in several pieces that must join without a gap.
    ASSERT_EQ(S_OK, Connect(c.m_pPath, sink, 1000));
    RunToEnd();
    const std::vector<float> expected = DecodeToFloat(c.m_eType, m_Expected.Data());
    const std::vector<BYTE> data = m_pSink->Data();
    // Checked before the copy, which takes its length from the received data.
    ASSERT_EQ(expected.size() * 4, data.size());
    std::vector<float> got(expected.size());
    std::memcpy(got.data(), data.data(), data.size());
    // Exact equality: the converter has to round to the same float as the decoder above.
    EXPECT_EQ(expected, got);
}

INSTANTIATE_TEST_SUITE_P(Debian, RealWavFiles, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<SRealFile>& p)
                         { return std::string(p.param.m_pName); });

}  // namespace
