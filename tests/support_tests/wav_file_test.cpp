// CWavFile, the tests' own WAVE reader and writer: round trips, padding, skipped chunks
// and malformed files.
#include <gtest/gtest.h>

#include <windows.h>
#include <vfwmsgs.h>

#include <cstring>
#include <string>
#include <vector>

#include "SupportTestHelpers.h"
#include "WavFile.h"

namespace
{

class WavFileTest : public ::testing::Test
{
protected:
    // This sets only a path; tests that need a file create it themselves.
    void SetUp() override { m_Path = TempFilePath(L"dsp-wavfile"); }
    void TearDown() override { DeleteFileW(m_Path.c_str()); }

    // Creates or replaces the test file with exactly these bytes. The length comes from size(), so
    // zero bytes inside the string reach the file too. The ASSERT leaves only this helper, and the
    // calling test goes on.
    void WriteRaw(const std::string& bytes)
    {
        HANDLE h = CreateFileW(m_Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        DWORD cb = 0;
        EXPECT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &cb, nullptr));
        CloseHandle(h);
    }

    std::wstring m_Path;
};

// Fills in a consistent plain format at 8000 Hz: 2 channels of 16 bits give a block of 4 bytes and
// 32000 bytes per second. cbSize stays 0 from the initializer.
WAVEFORMATEX PcmFormat(WORD nChannels, WORD wBits)
{
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = nChannels;
    wfx.nSamplesPerSec = 8000;
    wfx.wBitsPerSample = wBits;
    wfx.nBlockAlign = static_cast<WORD>(nChannels * wBits / 8);
    wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
    return wfx;
}

struct FileCase
{
    const char* m_pLabel;
    WAVEFORMATEX m_wfx;
    DWORD m_cbData;
    // Also the number of format bytes the test compares: 16 stops before cbSize, 18 takes it in.
    DWORD m_cbFmt;
    DWORD m_cFactFrames;  // the fact chunk's frame count; 0 for a file without one
    DWORD m_cbFile;       // 12 + 8 + fmt + (12 with a fact chunk) + 8 + data + pad
};

// Changing only the tag is enough, because the 32-bit stereo PCM layout already has the 8-byte
// block of float stereo.
WAVEFORMATEX FloatFormat()
{
    WAVEFORMATEX wfx = PcmFormat(2, 32);
    wfx.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    return wfx;
}

// The file sizes follow the sum at m_cbFile. Seven data bytes give 12 + 8 + 16 + 8 + 7 + 1 = 52,
// and the float case gives 12 + 8 + 18 + 12 + 8 + 64 = 122, its 64 bytes being 8 frames of 8.
const FileCase kFiles[] = {
    {"Pcm16StereoEvenData", PcmFormat(2, 16), 400, 16, 0, 444},
    {"Pcm8MonoOddDataGetsAPadByte", PcmFormat(1, 8), 7, 16, 0, 52},
    {"FloatStereoCarriesCbSizeAndItsFrameCount", FloatFormat(), 64, 18, 8, 122},
    {"NoData", PcmFormat(1, 16), 0, 16, 0, 44},
};

class WavFileRoundTrip : public WavFileTest, public ::testing::WithParamInterface<FileCase>
{
};

TEST_P(WavFileRoundTrip, ReadGivesBackTheWrittenFormatDataAndSizes)
{
    const FileCase& c = GetParam();
    std::vector<BYTE> data(c.m_cbData);
    // The byte pattern repeats only after 256 bytes, so lost or shifted data shows up in the
    // comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7 + 1);
    ASSERT_EQ(S_OK, CWavFile::Write(m_Path.c_str(), c.m_wfx, data.data(), c.m_cbData));

    CWavFile file;
    ASSERT_EQ(S_OK, file.Read(m_Path.c_str()));
    EXPECT_EQ(0, std::memcmp(&c.m_wfx, &file.Format(), c.m_cbFmt));
    // The pad byte after odd data must not show up here: the 7-byte case reads back 7 bytes,
    // although the file holds 8.
    EXPECT_TRUE(data == file.Data());
    EXPECT_EQ(c.m_cbFmt, file.FmtChunkSize());
    EXPECT_EQ(c.m_cFactFrames != 0, file.HasFact());
    if (c.m_cFactFrames != 0)
    {
        EXPECT_EQ(c.m_cFactFrames, file.FactFrames());
    }
    EXPECT_EQ(c.m_cbFile, file.FileSize());
    // The RIFF size leaves out the 8 bytes of its own tag and size field, but counts a pad byte.
    EXPECT_EQ(c.m_cbFile - 8, file.RiffSize());
}

INSTANTIATE_TEST_SUITE_P(Files, WavFileRoundTrip, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<FileCase>& p)
                         { return p.param.m_pLabel; });

// Gives the value as four little-endian bytes. The braces list the characters one by one, so zero
// bytes count: Dword(4) is four characters long.
std::string Dword(DWORD dw)
{
    return std::string{static_cast<char>(dw), static_cast<char>(dw >> 8),
                       static_cast<char>(dw >> 16), static_cast<char>(dw >> 24)};
}

// A whole chunk of 24 bytes: tag, size and the first 16 bytes of the structure, which leaves
// cbSize out.
std::string FmtChunk()
{
    const WAVEFORMATEX wfx = PcmFormat(1, 16);
    return "fmt " + Dword(16) + std::string(reinterpret_cast<const char*>(&wfx), 16);
}

TEST_F(WavFileTest, ReadSkipsUnknownChunksWithTheirPadByte)
{
    // The RIFF size adds "WAVE" (4), fmt (24), LIST (8 + 3 + 1 pad) and data (8 + 4). The pad is
    // added as a single char, since a zero at the end of a literal would be dropped. A reader that
    // took the size 3 literally would look for the next tag one byte early.
    WriteRaw("RIFF" + Dword(4 + 24 + 12 + 12) + "WAVE" + FmtChunk() + "LIST" + Dword(3) + "abc" +
             '\0' + "data" + Dword(4) + "wxyz");
    CWavFile file;
    ASSERT_EQ(S_OK, file.Read(m_Path.c_str()));
    EXPECT_EQ(std::vector<BYTE>({'w', 'x', 'y', 'z'}), file.Data());
    EXPECT_EQ(1, file.Format().nChannels);
}

struct MalformedCase
{
    const char* m_pLabel;
    std::string m_Bytes;
};

// Each entry breaks the file in its own way. The short fmt chunk has 14 bytes, two fewer than the
// PCM fields take, and the last entry announces 100 data bytes where 2 follow.
const MalformedCase kMalformed[] = {
    {"Empty", ""},
    {"NotRiff", "RIFX" + Dword(4) + "WAVE"},
    {"NotWave", "RIFF" + Dword(4) + "AVI "},
    {"NoFmtChunk", "RIFF" + Dword(16) + "WAVE" + "data" + Dword(0)},
    {"NoDataChunk", "RIFF" + Dword(28) + "WAVE" + FmtChunk()},
    {"ShortFmtChunk",
     "RIFF" + Dword(26) + "WAVE" + "fmt " + Dword(14) + std::string(14, '\1') + "data" + Dword(0)},
    {"DataRunsPastTheEnd", "RIFF" + Dword(40) + "WAVE" + FmtChunk() + "data" + Dword(100) + "ab"},
};

class WavFileMalformed : public WavFileTest, public ::testing::WithParamInterface<MalformedCase>
{
};

TEST_P(WavFileMalformed, ReadRefusesTheFileAsAnInvalidFormat)
{
    WriteRaw(GetParam().m_Bytes);
    CWavFile file;
    EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, file.Read(m_Path.c_str()));
}

INSTANTIATE_TEST_SUITE_P(Files, WavFileMalformed, ::testing::ValuesIn(kMalformed),
                         [](const ::testing::TestParamInfo<MalformedCase>& p)
                         { return p.param.m_pLabel; });

// Nothing has been written to the path, so the system's own error must come through and not the
// invalid format error of the malformed files.
TEST_F(WavFileTest, ReadOfAMissingFileGivesTheFileNotFoundError)
{
    CWavFile file;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), file.Read(m_Path.c_str()));
}

}  // namespace
