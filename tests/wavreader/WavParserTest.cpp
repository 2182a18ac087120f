// The chunk walk on files built to the edge: every encoding, extensible blocks, odd and
// unknown chunks, data before fmt, lying sizes, RF64, and headers that must be refused.
#include <gtest/gtest.h>

#include <vfwmsgs.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "EdgeWavFiles.h"
#include "WavParser.h"

namespace
{

// Runs the parser over a table of small WAV files, each built in memory with one feature or one
// defect. Cases() lists the rows; each holds a function that builds the file, the expected result
// and, for accepted files, the expected layout. The parameterized test calls the builder, writes
// the bytes to a temporary file, parses it and compares the layout field by field. It then
// regenerates the samples with Frames and looks for them at the reported offset, so rows that are
// accepted must fill their data chunk through Frames. Rows for refused files stop after the
// result, which leaves the other members zero.
struct SParseCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores, as GoogleTest demands.
    const char* m_pName;
    std::function<std::vector<BYTE>()> m_fnBuild;
    HRESULT m_hr;
    ESampleType m_eType;
    WORD m_nChannels;
    // Counts whole frames; bytes of a torn last frame are left out.
    LONGLONG m_cFrames;
    // Expected to be true when the usable data is shorter than the stated size, whether the file
    // ends early or the last frame is incomplete.
    bool m_bClamped;
    bool m_bDataBeforeFormat;
    // The effective width, not the raw header field: a stated 0 is expected to come back as the
    // container's width.
    WORD m_wValidBits;
    DWORD m_dwMask;
};

// The fixed last argument makes repeated calls give the same bytes, which lets the test rebuild
// what a row wrote without storing it.
std::vector<BYTE> Frames(ESampleType eType, WORD nChannels, size_t cFrames)
{
    return SignalBytes(eType, cFrames * nChannels, 7);
}

SChunk Chunk(const char* pTag, std::vector<BYTE> body)
{
    SChunk chunk;
    chunk.m_Tag = pTag;
    chunk.m_Body = std::move(body);
    return chunk;
}

// States a size that need not match the body. The flag has to be set along with the number, as
// Chunk leaves both at their defaults.
SChunk ClaimedChunk(const char* pTag, std::vector<BYTE> body, DWORD cbClaimed)
{
    SChunk chunk = Chunk(pTag, std::move(body));
    chunk.m_bClaim = true;
    chunk.m_cbClaimed = cbClaimed;
    return chunk;
}

// The bit depth comes from eType, so wTag has to name the same family. SamplePcm24 gives 3 * 8 =
// 24 bits, and a stereo frame is 6 bytes.
std::vector<BYTE> Plain(WORD wTag, ESampleType eType, WORD nChannels, size_t cFrames)
{
    return RiffFile({Chunk("fmt ", FmtBody(wTag, nChannels, 44100, SampleBytes(eType) * 8)),
                     Chunk("data", Frames(eType, nChannels, cFrames))});
}

// The 32-bit sizes are all ones, which in RF64 sends the parser to the ds64 chunk. Its 64-bit data
// size is at byte 8 and its sample count at byte 16. A 16-bit stereo frame is 4 bytes, so 1234
// frames give 4936. The row expects no clamping, which shows that the size came from ds64 and not
// from the end of the file.
std::vector<BYTE> Rf64(size_t cFrames)
{
    std::vector<BYTE> ds64(28, 0);
    const ULONGLONG cbData = cFrames * 4;
    std::memcpy(&ds64[8], &cbData, 8);
    const ULONGLONG cSamples = cFrames;
    std::memcpy(&ds64[16], &cSamples, 8);
    std::vector<BYTE> file =
        RiffFile({Chunk("ds64", ds64), Chunk("fmt ", FmtBody(WAVE_FORMAT_PCM, 2, 48000, 16)),
                  ClaimedChunk("data", Frames(SamplePcm16, 2, cFrames), 0xFFFFFFFFu)},
                 "RF64", 0xFFFFFFFFu);
    return file;
}

const DWORD k51 = 0x3F;  // front left, right, center, LFE, back left, right

std::vector<SParseCase> Cases()
{
    // kBad is for files that are incomplete or contradict themselves, kUnsupported for encodings
    // outside the known sample types. Keep the two apart when adding rows, since the test compares
    // the exact code.
    const HRESULT kBad = VFW_E_INVALID_FILE_FORMAT;
    const HRESULT kUnsupported = VFW_E_UNSUPPORTED_AUDIO;
    return {
        {"Pcm8Mono", [] { return Plain(WAVE_FORMAT_PCM, SamplePcm8, 1, 1001); }, S_OK, SamplePcm8,
         1, 1001, false, false, 8, 0},
        {"Pcm16Stereo", [] { return Plain(WAVE_FORMAT_PCM, SamplePcm16, 2, 500); }, S_OK,
         SamplePcm16, 2, 500, false, false, 16, 0},
        {"Pcm24Stereo", [] { return Plain(WAVE_FORMAT_PCM, SamplePcm24, 2, 333); }, S_OK,
         SamplePcm24, 2, 333, false, false, 24, 0},
        {"Pcm32Stereo", [] { return Plain(WAVE_FORMAT_PCM, SamplePcm32, 2, 300); }, S_OK,
         SamplePcm32, 2, 300, false, false, 32, 0},
        {"Float32Stereo", [] { return Plain(WAVE_FORMAT_IEEE_FLOAT, SampleFloat32, 2, 300); }, S_OK,
         SampleFloat32, 2, 300, false, false, 32, 0},
        {"Float64Mono", [] { return Plain(WAVE_FORMAT_IEEE_FLOAT, SampleFloat64, 1, 300); }, S_OK,
         SampleFloat64, 1, 300, false, false, 64, 0},
        {"OneFrame", [] { return Plain(WAVE_FORMAT_PCM, SamplePcm24, 2, 1); }, S_OK, SamplePcm24, 2,
         1, false, false, 24, 0},
        {"EmptyData", [] { return Plain(WAVE_FORMAT_PCM, SamplePcm16, 2, 0); }, S_OK, SamplePcm16,
         2, 0, false, false, 16, 0},
        {"Extensible24In32With20ValidBitsSixChannels",
         []
         {
             // The sample type follows the 32-bit container while the 20 valid bits are reported
             // separately, so a frame is 6 * 4 = 24 bytes.
             return RiffFile({Chunk("fmt ", ExtensibleFmtBody(false, 6, 48000, 32, 20, k51)),
                              Chunk("data", Frames(SamplePcm32, 6, 100))});
         },
         S_OK, SamplePcm32, 6, 100, false, false, 20, k51},
        {"ExtensibleOddValidBits",
         []
         {
             // A valid width that is no multiple of 8 has to come back unrounded.
             return RiffFile({Chunk("fmt ", ExtensibleFmtBody(false, 2, 44100, 24, 17, 3)),
                              Chunk("data", Frames(SamplePcm24, 2, 10))});
         },
         S_OK, SamplePcm24, 2, 10, false, false, 17, 3},
        {"ExtensibleFloatSixChannels",
         []
         {
             return RiffFile({Chunk("fmt ", ExtensibleFmtBody(true, 6, 48000, 32, 32, k51)),
                              Chunk("data", Frames(SampleFloat32, 6, 64))});
         },
         S_OK, SampleFloat32, 6, 64, false, false, 32, k51},
        {"ExtensibleValidBitsZeroMeansAll",
         []
         {
             return RiffFile({Chunk("fmt ", ExtensibleFmtBody(false, 2, 44100, 16, 0, 3)),
                              Chunk("data", Frames(SamplePcm16, 2, 10))});
         },
         S_OK, SamplePcm16, 2, 10, false, false, 16, 3},
        {"UnknownAndOddChunksSkipped",
         []
         {
             // The bodies of 3, 257 and 91 bytes are odd, and RIFF pads such chunks to an even
             // length. JUNK takes 8 + 3 + 1 = 12 bytes; a walk that forgot the pad would read the
             // next header one byte early.
             return RiffFile(
                 {Chunk("JUNK", PatternBytes(3, 1)), Chunk("bext", PatternBytes(257, 2)),
                  Chunk("fmt ", FmtBody(WAVE_FORMAT_PCM, 2, 44100, 16, true)),
                  Chunk("LIST", PatternBytes(91, 3)), Chunk("data", Frames(SamplePcm16, 2, 77))});
         },
         S_OK, SamplePcm16, 2, 77, false, false, 16, 0},
        {"ChunksAfterData",
         []
         {
             // The 101 data bytes are odd and more chunks follow, so the data has to end at its
             // own size and not at the end of the file.
             return RiffFile({Chunk("fmt ", FmtBody(WAVE_FORMAT_PCM, 1, 8000, 8)),
                              Chunk("data", Frames(SamplePcm8, 1, 101)),
                              Chunk("LIST", PatternBytes(33, 4)),
                              Chunk("id3 ", PatternBytes(8, 5))});
         },
         S_OK, SamplePcm8, 1, 101, false, false, 8, 0},
        {"DataBeforeFormat",
         []
         {
             // The walk has to remember the data chunk and go on, because the frame size is
             // unknown until fmt is read.
             return RiffFile({Chunk("data", Frames(SamplePcm24, 2, 99)),
                              Chunk("fmt ", FmtBody(WAVE_FORMAT_PCM, 2, 44100, 24))});
         },
         S_OK, SamplePcm24, 2, 99, false, true, 24, 0},
        {"DataSizeBeyondTheFileIsClamped",
         []
         {
             // The chunk states 1000000 bytes but holds 100 * 4 = 400, so the layout is cut to the
             // 100 frames present.
             return RiffFile({Chunk("fmt ", FmtBody(WAVE_FORMAT_PCM, 2, 44100, 16)),
                              ClaimedChunk("data", Frames(SamplePcm16, 2, 100), 1000000)});
         },
         S_OK, SamplePcm16, 2, 100, true, false, 16, 0},
        {"DataSizeOfAllOnesIsClamped",
         []
         {
             // Under a plain RIFF tag an all-ones size does not refer to a ds64 chunk; the data
             // simply runs to the end of the file.
             return RiffFile({Chunk("fmt ", FmtBody(WAVE_FORMAT_PCM, 2, 44100, 16)),
                              ClaimedChunk("data", Frames(SamplePcm16, 2, 100), 0xFFFFFFFFu)},
                             "RIFF", 0xFFFFFFFFu);
         },
         S_OK, SamplePcm16, 2, 100, true, false, 16, 0},
        {"DataWithATornFrameKeepsWholeFrames",
         []
         {
             std::vector<BYTE> data = Frames(SamplePcm24, 2, 10);
             // Ten 6-byte frames plus 5 bytes make 65, which holds 10 whole frames. The 5 bytes
             // left over are dropped and the layout counts as clamped, although the file is as
             // long as it states.
             data.resize(data.size() + 5);
             return RiffFile(
                 {Chunk("fmt ", FmtBody(WAVE_FORMAT_PCM, 2, 44100, 24)), Chunk("data", data)});
         },
         S_OK, SamplePcm24, 2, 10, true, false, 24, 0},
        {"Rf64TakesItsSizesFromDs64", [] { return Rf64(1234); }, S_OK, SamplePcm16, 2, 1234, false,
         false, 16, 0},
        {"EmptyFile", [] { return std::vector<BYTE>(); }, kBad},
        {"TruncatedRiffHeader", [] { return std::vector<BYTE>{'R', 'I', 'F', 'F', 4, 0, 0, 0}; },
         kBad},
        {"NotWave",
         []
         {
             std::vector<BYTE> file = Plain(WAVE_FORMAT_PCM, SamplePcm16, 2, 10);
             // Bytes 8 to 11 hold the RIFF form type; the rest of the file stays valid, so this
             // alone has to cause the refusal.
             std::memcpy(&file[8], "AVI ", 4);
             return file;
         },
         kBad},
        {"Garbage", [] { return PatternBytes(4096, 99); }, kBad},
        {"NoFormatChunk", [] { return RiffFile({Chunk("data", Frames(SamplePcm16, 2, 10))}); },
         kBad},
        {"NoDataChunk",
         [] { return RiffFile({Chunk("fmt ", FmtBody(WAVE_FORMAT_PCM, 2, 44100, 16))}); }, kBad},
        {"FormatChunkTooShort",
         []
         {
             std::vector<BYTE> fmt = FmtBody(WAVE_FORMAT_PCM, 2, 44100, 16);
             // Fourteen bytes end just before the bits-per-sample field, which a PCM format cannot
             // do without.
             fmt.resize(14);
             return RiffFile({Chunk("fmt ", fmt), Chunk("data", Frames(SamplePcm16, 2, 10))});
         },
         kBad},
        {"FormatChunkPastTheEnd",
         []
         {
             // A size past the end is forgiven for data but not for fmt. This file has no data
             // chunk either.
             std::vector<BYTE> file =
                 RiffFile({ClaimedChunk("fmt ", FmtBody(WAVE_FORMAT_PCM, 2, 44100, 16), 4000)});
             return file;
         },
         kBad},
        {"HeaderCutInsideTheFormat",
         []
         {
             std::vector<BYTE> file = Plain(WAVE_FORMAT_PCM, SamplePcm16, 2, 10);
             // The fmt body starts at byte 20, after the 12-byte RIFF header and the 8-byte chunk
             // header, so only 10 of its bytes remain.
             file.resize(30);
             return file;
         },
         kBad},
        {"NoChannels",
         []
         {
             // Without channels a frame has no bytes, and the data could not be divided into
             // frames. The 40 pattern bytes are filler, since the samples of refused files are not
             // compared.
             return RiffFile({Chunk("fmt ", FmtBody(WAVE_FORMAT_PCM, 0, 44100, 16)),
                              Chunk("data", PatternBytes(40, 1))});
         },
         kBad},
        {"NoRate",
         []
         {
             return RiffFile({Chunk("fmt ", FmtBody(WAVE_FORMAT_PCM, 2, 0, 16)),
                              Chunk("data", PatternBytes(40, 1))});
         },
         kBad},
        {"BlockAlignThatDisagrees",
         []
         {
             std::vector<BYTE> fmt = FmtBody(WAVE_FORMAT_PCM, 2, 44100, 16);
             // Byte 12 is the low byte of the block align. Two 16-bit channels need 4, so 3
             // contradicts the other fields.
             fmt[12] = 3;
             return RiffFile({Chunk("fmt ", fmt), Chunk("data", PatternBytes(40, 1))});
         },
         kBad},
        {"ExtensibleBlockTooShort",
         []
         {
             std::vector<BYTE> fmt = ExtensibleFmtBody(false, 2, 44100, 16, 16, 3);
             // The sub-format GUID starts at byte 24, so the valid bits and the channel mask
             // survive but the encoding is missing.
             fmt.resize(24);
             return RiffFile({Chunk("fmt ", fmt), Chunk("data", PatternBytes(40, 1))});
         },
         kBad},
        {"ValidBitsAboveTheContainer",
         []
         {
             // Twenty valid bits cannot fit in a 16-bit container, so the header contradicts
             // itself and is bad rather than unsupported.
             return RiffFile({Chunk("fmt ", ExtensibleFmtBody(false, 2, 44100, 16, 20, 3)),
                              Chunk("data", PatternBytes(40, 1))});
         },
         kBad},
        {"AdpcmIsUnsupported",
         [] {
             // Channels, rate and bit depth are ordinary, which leaves the format tag 2 as the
             // reason for the refusal.
             return RiffFile(
                 {Chunk("fmt ", FmtBody(2, 2, 44100, 16)), Chunk("data", PatternBytes(40, 1))});
         },
         kUnsupported},
        {"TwelveBitPcmIsUnsupported",
         []
         {
             return RiffFile({Chunk("fmt ", FmtBody(WAVE_FORMAT_PCM, 2, 44100, 12)),
                              Chunk("data", PatternBytes(40, 1))});
         },
         kUnsupported},
        {"SixteenBitFloatIsUnsupported",
         []
         {
             // The same 16 bits are fine for PCM; float samples are taken only as 32 or 64 bits.
             return RiffFile({Chunk("fmt ", FmtBody(WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 16)),
                              Chunk("data", PatternBytes(40, 1))});
         },
         kUnsupported},
        {"ExtensibleWithAnUnknownSubFormat",
         []
         {
             std::vector<BYTE> fmt = ExtensibleFmtBody(false, 2, 44100, 16, 16, 3);
             fmt[24] = 0x55;  // MPEG layer 3 in the sub-format's tag
             return RiffFile({Chunk("fmt ", fmt), Chunk("data", PatternBytes(40, 1))});
         },
         kUnsupported},
    };
}

class WavParser : public ::testing::TestWithParam<SParseCase>
{
};

// The result is checked first and fatally, since the layout means something only when the parser
// decided as the row expects.
TEST_P(WavParser, FindsTheFormatAndTheSamplesOrRefusesTheFile)
{
    const SParseCase& c = GetParam();
    const std::vector<BYTE> bytes = c.m_fnBuild();
    CTempWav file(bytes);
    HANDLE h =
        CreateFileW(file.Path(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    SWavLayout layout;
    // A junk offset far beyond these small files: if the parser accepted a file without setting
    // the field, the bounds check below would fail.
    layout.m_llDataOffset = 0xdeadbeef;
    const HRESULT hr = ParseWavFile(h, &layout);
    CloseHandle(h);
    ASSERT_EQ(c.m_hr, hr);
    if (FAILED(hr))
    {
        // A refused file must leave no sample type behind, so that a caller cannot take the layout
        // for a usable one.
        EXPECT_EQ(SampleNone, layout.m_Format.m_eType);
        return;
    }
    EXPECT_EQ(c.m_eType, layout.m_Format.m_eType);
    EXPECT_EQ(c.m_nChannels, layout.m_Format.m_nChannels);
    EXPECT_EQ(c.m_cFrames, layout.Frames());
    EXPECT_EQ(c.m_bClamped, layout.m_bDataSizeClamped);
    EXPECT_EQ(c.m_bDataBeforeFormat, layout.m_bDataBeforeFormat);
    EXPECT_EQ(c.m_wValidBits, layout.m_Format.m_wValidBits);
    EXPECT_EQ(c.m_dwMask, layout.m_Format.m_dwChannelMask);
    // The size covers the whole file, including any chunks after the data.
    EXPECT_EQ(bytes.size(), layout.m_llFileSize);
    // The data offset points at the first sample of the data the builder wrote.
    const std::vector<BYTE> expected = Frames(c.m_eType, c.m_nChannels, size_t(c.m_cFrames));
    // Fatal, because the comparison below reads from an iterator at this offset and must stay
    // inside the file.
    ASSERT_LE(layout.m_llDataOffset + layout.m_cbData, bytes.size());
    EXPECT_TRUE(
        std::equal(expected.begin(), expected.end(), bytes.begin() + layout.m_llDataOffset));
}

// Registration copies the rows with their builder functions; a file is built only when its own
// test runs.
INSTANTIATE_TEST_SUITE_P(EdgeFiles, WavParser, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<SParseCase>& p)
                         { return std::string(p.param.m_pName); });

TEST(WavParserArguments, ANullLayoutOrHandleIsRefused)
{
    // Both arguments are bad here, so E_POINTER also fixes the order: the layout pointer is
    // checked before the handle.
    EXPECT_EQ(E_POINTER, ParseWavFile(INVALID_HANDLE_VALUE, nullptr));
    SWavLayout layout;
    EXPECT_EQ(E_HANDLE, ParseWavFile(INVALID_HANDLE_VALUE, &layout));
}

}  // namespace
