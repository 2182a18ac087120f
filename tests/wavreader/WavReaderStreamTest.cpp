// The WAV reader streaming a file to the recording sink: whole frames in buffers of the
// size asked for, the file's bytes, contiguous times, and the encodings it adapts to.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmreg.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>
#include <string>
#include <vector>

#include "EdgeWavFiles.h"
#include "ReaderToSinkFixture.h"
#include "SampleConvert.h"

namespace
{

// Streams generated WAV files from the reader into a recording sink and compares the delivered
// bytes, times, flags and connection types with what the source file implies. The fixture's
// Connect takes the file, the sink's configuration and, if given, the frames per buffer; RunToEnd
// then fills the records the tests read. Two parameterized suites vary buffer sizes and encodings.
// The other tests cover refused files and connections, unusual chunk layouts, the allocator, and
// stopping or loading in the wrong state.
struct SBufferCase
{
    LONG m_cFramesPerBuffer;  // 0: the default
    LONGLONG m_cFrames;
};

class ReaderBuffers : public ReaderToSink, public ::testing::WithParamInterface<SBufferCase>
{
};

TEST_P(ReaderBuffers, DeliverTheFileInWholeBuffersOfTheFramesAskedFor)
{
    const SBufferCase& c = GetParam();
    // A 24-bit stereo frame is 6 bytes, which is why the byte counts below are multiples of 6.
    const SAudioFormat format = MakeFormat(SamplePcm24, 2, 44100);
    const std::vector<BYTE> data = SignalBytes(SamplePcm24, size_t(c.m_cFrames) * 2, 11);
    CTempWav file(SimpleWav(format, data));
    ASSERT_EQ(S_OK, Connect(file.Path(), RecordingConfig(), c.m_cFramesPerBuffer));
    RunToEnd();

    const LONG cPerBuffer =
        c.m_cFramesPerBuffer ? c.m_cFramesPerBuffer : CWavReaderFilter::kDefaultFramesPerBuffer;
    const std::vector<CRecordingSink::Event> samples = m_pSink->Samples();
    // Rounded up, so a remainder gets a buffer of its own: 1000 frames in buffers of 7 give 1006 /
    // 7 = 143 samples.
    ASSERT_EQ(size_t((c.m_cFrames + cPerBuffer - 1) / cPerBuffer), samples.size());
    LONGLONG llFrame = 0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        // Only the last buffer may be short. With 1000 frames in sevens, 142 full buffers carry
        // 994 frames and the last one carries 6.
        const LONGLONG cFrames = std::min<LONGLONG>(cPerBuffer, c.m_cFrames - llFrame);
        EXPECT_EQ(cFrames * 6, samples[i].m_cbData) << i;
        EXPECT_EQ(S_OK, samples[i].m_hrTime);
        // Counted from the start of the file and cut to whole units, so the times never drift.
        // Buffers of 441 frames start exactly 100000 units apart.
        EXPECT_EQ(llFrame * 10000000 / 44100, samples[i].m_tStart) << i;
        // Only the first sample of a run is marked as a discontinuity; the rest continue it
        // without a gap.
        EXPECT_EQ(i == 0, samples[i].m_bDiscontinuity) << i;
        EXPECT_TRUE(samples[i].m_bSyncPoint);
        llFrame += cFrames;
    }
    EXPECT_EQ(data, m_pSink->Data());
    EXPECT_EQ(1, m_pSink->Count(CRecordingSink::EventEndOfStream));
    EXPECT_TRUE(m_pSink->Violations().empty());
    // With a sink that sets no limits here, the file's own 24-bit form must be the one agreed on,
    // not a converted one.
    const WAVEFORMATEX wfx = ConnectionFormat();
    EXPECT_EQ(WAVE_FORMAT_PCM, wfx.wFormatTag);
    EXPECT_EQ(24, wfx.wBitsPerSample);
}

// The pairs cover the edges: a single frame, one frame per buffer, a file one frame shorter than
// its buffer (4096 and 4095), an exact multiple (441 and 44100 give 100 full buffers) and a
// remainder (48000 and 100001 end with 4001 frames).
INSTANTIATE_TEST_SUITE_P(Sizes, ReaderBuffers,
                         ::testing::Values(SBufferCase{0, 200000}, SBufferCase{0, 65536},
                                           SBufferCase{0, 1}, SBufferCase{1, 37},
                                           SBufferCase{7, 1000}, SBufferCase{441, 44100},
                                           SBufferCase{4096, 4095}, SBufferCase{48000, 100001}));

struct SAdaptCase
{
    // Becomes the last part of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* m_pName;
    ESampleType m_eFile;
    WORD m_nChannels;
    WORD m_wSinkTag;  // what the sink takes
    WORD m_wSinkBits;
    // The encoding the reader must convert to so that the sink's tag and bits are met.
    ESampleType m_eDelivered;
};

class ReaderAdapts : public ReaderToSink, public ::testing::WithParamInterface<SAdaptCase>
{
};

TEST_P(ReaderAdapts, OffersWhatTheDownstreamPinTakesAndConvertsEverySample)
{
    const SAdaptCase& c = GetParam();
    const size_t cFrames = 3000;
    const std::vector<BYTE> data = SignalBytes(c.m_eFile, cFrames * c.m_nChannels, 5);
    CTempWav file(SimpleWav(MakeFormat(c.m_eFile, c.m_nChannels, 48000), data));
    CRecordingSink::Config sink = RecordingConfig();
    // Narrowing the sink to one tag and one bit depth forces the reader to find a matching offer
    // or fail to connect.
    sink.m_wFormatTag = c.m_wSinkTag;
    sink.m_wBitsPerSample = c.m_wSinkBits;
    ASSERT_EQ(S_OK, Connect(file.Path(), sink, 1024));
    // Both start as SampleNone, so the checks below can pass only if GetConversion fills them in.
    ESampleType eFile = SampleNone;
    ESampleType eDelivered = SampleNone;
    ASSERT_EQ(S_OK, m_pReader->GetConversion(&eFile, &eDelivered));
    EXPECT_EQ(c.m_eFile, eFile);
    EXPECT_EQ(c.m_eDelivered, eDelivered);
    const WAVEFORMATEX wfx = ConnectionFormat();
    EXPECT_EQ(c.m_wSinkTag, wfx.wFormatTag);
    EXPECT_EQ(c.m_nChannels, wfx.nChannels);
    RunToEnd();

    // The expected bytes come from one ConvertSamples call over the whole signal, while the reader
    // works in buffers of 1024, 1024 and 952 frames. A frame lost or converted twice at a buffer's
    // edge would show, but an error inside ConvertSamples itself would not.
    std::vector<BYTE> expected(cFrames * c.m_nChannels * SampleBytes(c.m_eDelivered));
    ASSERT_TRUE(ConvertSamples(c.m_eFile, data.data(), c.m_eDelivered, expected.data(),
                               cFrames * c.m_nChannels, nullptr));
    EXPECT_EQ(expected, m_pSink->Data());
    EXPECT_TRUE(m_pSink->Violations().empty());
}

// The two AsItIs cases name the same type for file and delivery, so the bytes must pass unchanged.
INSTANTIATE_TEST_SUITE_P(
    Encodings, ReaderAdapts,
    ::testing::Values(
        SAdaptCase{"Pcm8To16", SamplePcm8, 2, WAVE_FORMAT_PCM, 16, SamplePcm16},
        SAdaptCase{"Pcm8ToFloat", SamplePcm8, 1, WAVE_FORMAT_IEEE_FLOAT, 32, SampleFloat32},
        SAdaptCase{"Pcm16ToFloat", SamplePcm16, 2, WAVE_FORMAT_IEEE_FLOAT, 32, SampleFloat32},
        SAdaptCase{"Pcm24ToFloat", SamplePcm24, 2, WAVE_FORMAT_IEEE_FLOAT, 32, SampleFloat32},
        SAdaptCase{"Pcm32ToFloat", SamplePcm32, 2, WAVE_FORMAT_IEEE_FLOAT, 32, SampleFloat32},
        SAdaptCase{"Pcm32ToFloat64", SamplePcm32, 1, WAVE_FORMAT_IEEE_FLOAT, 64, SampleFloat64},
        SAdaptCase{"Float64ToFloat", SampleFloat64, 2, WAVE_FORMAT_IEEE_FLOAT, 32, SampleFloat32},
        SAdaptCase{"Float32AsItIs", SampleFloat32, 2, WAVE_FORMAT_IEEE_FLOAT, 32, SampleFloat32},
        SAdaptCase{"Pcm24AsItIs", SamplePcm24, 2, WAVE_FORMAT_PCM, 24, SamplePcm24}),
    [](const ::testing::TestParamInfo<SAdaptCase>& p) { return std::string(p.param.m_pName); });

TEST_F(ReaderToSink, AFileNoOfferedFormFitsIsRefusedAtConnection)
{
    // A 24-bit file is offered as 24-bit or float, never as 16-bit.
    CTempWav file(SimpleWav(MakeFormat(SamplePcm24, 2, 44100), SignalBytes(SamplePcm24, 20, 1)));
    CRecordingSink::Config sink = RecordingConfig();
    sink.m_wFormatTag = WAVE_FORMAT_PCM;
    sink.m_wBitsPerSample = 16;
    const HRESULT hr = Connect(file.Path(), sink);
    // Any failure code will do, but the output pin must also be left unconnected.
    EXPECT_TRUE(FAILED(hr));
    EXPECT_FALSE(m_pReader->OutputPin()->IsConnected());
}

TEST_F(ReaderToSink, SixChannelsKeepTheirMaskInTheOfferedTypes)
{
    // The mask 0x3F has six bits set, one for each channel.
    std::vector<BYTE> fmt = ExtensibleFmtBody(false, 6, 48000, 16, 16, 0x3F);
    const std::vector<BYTE> data = SignalBytes(SamplePcm16, 6 * 500, 2);
    CTempWav file(RiffFile({{"fmt ", fmt}, {"data", data}}));
    ASSERT_EQ(S_OK, Connect(file.Path(), RecordingConfig()));
    // A 16-bit file has two offers, and both must carry the mask, not just the one that was
    // connected.
    for (int i = 0; i < 2; ++i)
    {
        CMediaType mt;
        ASSERT_EQ(S_OK, m_pReader->OutputPin()->GetMediaType(i, &mt));
        // The length is checked before the cast because the mask lies beyond the end of a plain
        // WAVEFORMATEX.
        ASSERT_EQ(sizeof(WAVEFORMATEXTENSIBLE), mt.FormatLength());
        const WAVEFORMATEXTENSIBLE* pwfx =
            reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(mt.Format());
        EXPECT_EQ(0x3Fu, pwfx->dwChannelMask);
        EXPECT_EQ(6, pwfx->Format.nChannels);
    }
    CMediaType mt;
    // Index 2 is one past the last offer, which proves there are exactly two.
    EXPECT_EQ(VFW_S_NO_MORE_ITEMS, m_pReader->OutputPin()->GetMediaType(2, &mt));
    RunToEnd();
    EXPECT_EQ(data, m_pSink->Data());
}

TEST_F(ReaderToSink, DataBeforeFormatAndALyingSizeStreamWhatTheFileHolds)
{
    const std::vector<BYTE> data = SignalBytes(SamplePcm16, 2 * 999, 8);
    SChunk dataChunk{"data", data};
    // The chunk header then states the claimed size instead of the 3996 bytes that are really
    // there.
    dataChunk.m_bClaim = true;
    dataChunk.m_cbClaimed = 0x7FFFFFF0;  // a writer that never patched its sizes
    // With the data first, the lie cannot be told: the fmt chunk would be lost. So the
    // data comes last here, after a leading unknown chunk of odd size.
    CTempWav file(RiffFile({{"JUNK", PatternBytes(5, 1)},
                            {"fmt ", FmtBody(WAVE_FORMAT_PCM, 2, 22050, 16)},
                            dataChunk}));
    ASSERT_EQ(S_OK, Connect(file.Path(), RecordingConfig()));
    SWavLayout layout;
    ASSERT_EQ(S_OK, m_pReader->GetLayout(&layout));
    EXPECT_TRUE(layout.m_bDataSizeClamped);
    // The count comes from the bytes present: 3996 / 4 = 999 frames, whatever the header claims.
    EXPECT_EQ(999, layout.Frames());
    LONGLONG llDuration = 0;
    ASSERT_EQ(S_OK, m_pReader->OutputPin()->GetDuration(&llDuration));
    // The duration follows the clamped size too: 999 * 10000000 / 22050, cut to 453061.
    EXPECT_EQ(999LL * 10000000 / 22050, llDuration);
    RunToEnd();
    EXPECT_EQ(data, m_pSink->Data());

    // Here the size is true and only the order is reversed, so the parser can step over the data
    // and still find the format. This reader is only loaded, not connected.
    CTempWav first(RiffFile({{"data", data}, {"fmt ", FmtBody(WAVE_FORMAT_PCM, 2, 22050, 16)}}));
    CWavReaderFilter* pOther = nullptr;
    ASSERT_EQ(S_OK, CWavReaderFilter::Create(nullptr, &pOther));
    ASSERT_EQ(S_OK, pOther->Load(first.Path(), nullptr));
    ASSERT_EQ(S_OK, pOther->GetLayout(&layout));
    EXPECT_TRUE(layout.m_bDataBeforeFormat);
    EXPECT_EQ(999, layout.Frames());
    EXPECT_EQ(0u, pOther->Release());
}

TEST_F(ReaderToSink, LoadRefusesBadFilesWithAClearResultAndKeepsNoFile)
{
    CWavReaderFilter* pReader = nullptr;
    ASSERT_EQ(S_OK, CWavReaderFilter::Create(nullptr, &pReader));
    CTempWav garbage(PatternBytes(1000, 4));
    EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, pReader->Load(garbage.Path(), nullptr));
    // This one is a well-formed RIFF file with an encoding the reader does not take (tag 2, 4
    // bits), so it must give a different code from the garbage above.
    CTempWav adpcm(RiffFile({{"fmt ", FmtBody(2, 2, 44100, 4)}, {"data", PatternBytes(64, 1)}}));
    EXPECT_EQ(VFW_E_UNSUPPORTED_AUDIO, pReader->Load(adpcm.Path(), nullptr));
    // The folder itself is missing, so Windows reports the path and not the file as not found. The
    // test relies on no such folder existing.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
              pReader->Load(L"C:\\no such folder\\nothing.wav", nullptr));
    EXPECT_EQ(E_POINTER, pReader->Load(nullptr, nullptr));
    // After four failed loads the reader must still act as if it had no file: no layout, no name
    // and no media types.
    SWavLayout layout;
    EXPECT_EQ(E_FAIL, pReader->GetLayout(&layout));
    // Starts as a junk pointer, so the null check below proves that GetCurFile clears it even when
    // it fails.
    LPOLESTR pName = reinterpret_cast<LPOLESTR>(0xdeadbeef);
    EXPECT_EQ(E_FAIL, pReader->GetCurFile(&pName, nullptr));
    EXPECT_EQ(nullptr, pName);
    CMediaType mt;
    EXPECT_EQ(VFW_S_NO_MORE_ITEMS, pReader->OutputPin()->GetMediaType(0, &mt));
    // Zero and one above the maximum are the nearest refused values on either side of the range.
    EXPECT_EQ(E_INVALIDARG, pReader->SetFramesPerBuffer(0));
    EXPECT_EQ(E_INVALIDARG, pReader->SetFramesPerBuffer(CWavReaderFilter::kMaxFramesPerBuffer + 1));
    EXPECT_EQ(0u, pReader->Release());
}

TEST_F(ReaderToSink, BuffersHoldTheFramesAskedForAndTheirNumberIsFixed)
{
    // Memory does not grow with the file: three buffers of the frames asked for.
    CTempWav file(
        SimpleWav(MakeFormat(SampleFloat32, 2, 44100), SignalBytes(SampleFloat32, 20, 1)));
    ASSERT_EQ(S_OK, Connect(file.Path(), RecordingConfig(), 4410));
    IMemAllocator* pAllocator = nullptr;
    ASSERT_EQ(S_OK, m_pSink->InputPin()->GetAllocator(&pAllocator));
    // The sink must have been told of the same allocator its pin hands out. Only the addresses are
    // compared.
    EXPECT_EQ(static_cast<const void*>(pAllocator), m_pSink->NotifiedAllocator());
    ALLOCATOR_PROPERTIES props = {};
    EXPECT_EQ(S_OK, pAllocator->GetProperties(&props));
    // A stereo float frame is 8 bytes, so 4410 frames need 35280 bytes, although the file itself
    // holds only 10 frames.
    EXPECT_EQ(4410 * 8, props.cbBuffer);
    EXPECT_EQ(CWavReaderPin::kBuffers, props.cBuffers);
    // GetAllocator returned a reference of its own, which has to be given back.
    pAllocator->Release();
    // Once connected, the buffers are already sized, so a new frame count is refused.
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, m_pReader->SetFramesPerBuffer(100));
}

}  // namespace

namespace
{

TEST_F(ReaderToSink, StopEndsAStreamingThreadWaitingForABufferTheSinkKeeps)
{
    CTempWav file(
        SimpleWav(MakeFormat(SamplePcm16, 2, 44100), SignalBytes(SamplePcm16, 2 * 50000, 3)));
    CRecordingSink::Config sink = RecordingConfig();
    sink.m_bRetainSamples = true;  // every buffer stays out: the reader starves
    ASSERT_EQ(S_OK, Connect(file.Path(), sink, 1000));
    Run();
    // The file would fill 50 buffers of 1000 frames, so the reader still has data left when its
    // last free buffer is gone.
    ASSERT_EQ(S_OK, m_pSink->WaitForSamples(CWavReaderPin::kBuffers, kWaitMs));
    // Gives a wrong extra sample time to arrive before the count is checked again.
    Sleep(50);
    EXPECT_EQ(CWavReaderPin::kBuffers, m_pSink->Count(CRecordingSink::EventSample));

    // The reader stops first, with its buffers still held downstream.
    const ULONGLONG ullStart = GetTickCount64();
    // The sink gives nothing back until the end of the test, so a Stop that waited for a buffer to
    // return would never finish. It has to break the streaming thread's wait itself.
    EXPECT_EQ(S_OK, m_pReader->Stop());
    EXPECT_LT(GetTickCount64() - ullStart, 2000u);
    // The reader is stopped but still connected, and that alone is enough to refuse another file.
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, m_pReader->Load(file.Path(), nullptr));
    EXPECT_EQ(S_OK, m_pSink->Stop());
    m_pSink->ReleaseRetainedSamples();
}

TEST_F(ReaderToSink, LoadIsRefusedWhileRunning)
{
    CTempWav file(
        SimpleWav(MakeFormat(SamplePcm16, 2, 44100), SignalBytes(SamplePcm16, 2 * 500, 3)));
    CRecordingSink::Config sink = RecordingConfig();
    sink.m_bHoldWhilePaused = true;
    ASSERT_EQ(S_OK, Connect(file.Path(), sink));
    Pause();
    // Paused already counts as not stopped. The pins are connected as well, so this code also
    // shows that the state is checked before the connection.
    EXPECT_EQ(VFW_E_NOT_STOPPED, m_pReader->Load(file.Path(), nullptr));
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, m_pReader->SetFramesPerBuffer(10));
}

}  // namespace
