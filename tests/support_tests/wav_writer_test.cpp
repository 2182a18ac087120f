// The WAV writer renderer: source -> writer round trips read back with CWavFile, file
// errors, accepted types and IFileSinkFilter.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <cstring>
#include <string>

#include "PushSource.h"
#include "PushSourcePin.h"
#include "SupportTestHelpers.h"
#include "WavFile.h"
#include "WavWriterFilter.h"
#include "WavWriterFixture.h"
#include "WavWriterPin.h"

namespace
{

// One stream to push through the graph, with the fmt chunk size expected in the file.
struct RoundTripCase
{
    const char* m_pLabel;
    CPushSource::SampleFormat m_eFormat;
    WORD m_nChannels;
    DWORD m_nSamplesPerSec;
    LONGLONG m_llTotalFrames;
    // 16 for plain PCM; 18 for float, whose chunk includes cbSize.
    DWORD m_cbFmtChunk;
    // Together with the block size of the format this sets how the stream is cut up on its way to
    // the writer.
    LONG m_cFramesPerBuffer;
};

// At 4 bytes a frame, 336007 frames are 1344028 bytes, past the first 1 MiB. The 4000-byte buffers
// do not divide 1048576 evenly, so one of them straddles the block boundary. A buffer of 300000
// frames is 1200000 bytes, more than a block, and the 100000 frames left at the end of that stream
// are 400000 bytes, less than one.
const RoundTripCase kRoundTrips[] = {
    {"Pcm16Stereo", CPushSource::FormatPcm16, 2, 44100, 44100, 16, 1024},
    {"FloatMono", CPushSource::FormatFloat32, 1, 48000, 12345, 18, 1024},
    {"Pcm16FiveChannelsOddFrameCount", CPushSource::FormatPcm16, 5, 22050, 1001, 16, 1024},
    // The writer gathers data in 1 MiB blocks: streams across several blocks, and
    // buffers longer than a block, which go to the file directly.
    {"Pcm16StereoAcrossBlocks", CPushSource::FormatPcm16, 2, 48000, 336007, 16, 1000},
    {"Pcm16StereoBuffersBeyondABlock", CPushSource::FormatPcm16, 2, 48000, 700000, 16, 300000},
};

class WavWriterRoundTrip : public WavWriter, public ::testing::WithParamInterface<RoundTripCase>
{
};

// Runs the source into the writer and compares the file with samples computed independently of the
// graph, so lost, repeated or reordered data fails the test.
TEST_P(WavWriterRoundTrip, FileHoldsTheConnectionFormatAndEveryFrameOnceTheStreamEnds)
{
    const RoundTripCase& c = GetParam();
    CPushSource::Config config;
    config.m_eFormat = c.m_eFormat;
    // The sine makes the samples vary, so misplaced blocks can be noticed.
    config.m_eSignal = CPushSource::SignalSine;
    config.m_nChannels = c.m_nChannels;
    config.m_nSamplesPerSec = c.m_nSamplesPerSec;
    config.m_llTotalFrames = c.m_llTotalFrames;
    config.m_cFramesPerBuffer = c.m_cFramesPerBuffer;
    BuildGraph(config);
    // The name has to be set before the graph runs: a connected writer without one refuses to
    // pause.
    ASSERT_EQ(S_OK, m_pWriter->SetFileName(m_Path.c_str(), nullptr));

    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    LONG lCode = 0;
    ASSERT_EQ(S_OK, m_pEvent->WaitForCompletion(kWaitMs, &lCode));
    EXPECT_EQ(EC_COMPLETE, lCode);
    EXPECT_EQ(c.m_llTotalFrames, m_pWriter->FramesWritten());

    // Complete at end of stream, and unchanged by Stop.
    const std::vector<BYTE> expected = ExpectedBytes(config, 0, c.m_llTotalFrames);
    const WAVEFORMATEX wfx = CPushSource::Format(config);
    // The file is read at the end of the stream while the graph is still running, and again after
    // Stop, which must not add a second header or more data, or change the sizes.
    for (int iRead = 0; iRead < 2; ++iRead)
    {
        SCOPED_TRACE(iRead == 0 ? "at end of stream" : "after stop");
        CWavFile file;
        ASSERT_EQ(S_OK, file.Read(m_Path.c_str()));
        // The fields are compared one by one, so a failure names the field that differs.
        EXPECT_EQ(wfx.wFormatTag, file.Format().wFormatTag);
        EXPECT_EQ(wfx.nChannels, file.Format().nChannels);
        EXPECT_EQ(wfx.nSamplesPerSec, file.Format().nSamplesPerSec);
        EXPECT_EQ(wfx.nAvgBytesPerSec, file.Format().nAvgBytesPerSec);
        EXPECT_EQ(wfx.nBlockAlign, file.Format().nBlockAlign);
        EXPECT_EQ(wfx.wBitsPerSample, file.Format().wBitsPerSample);
        EXPECT_EQ(c.m_cbFmtChunk, file.FmtChunkSize());
        EXPECT_EQ(file.FileSize() - 8, file.RiffSize());
        EXPECT_TRUE(expected == file.Data());
        // Float files carry their frame count in a "fact" chunk; plain PCM has none.
        const bool bFloat = c.m_eFormat == CPushSource::FormatFloat32;
        EXPECT_EQ(bFloat, file.HasFact());
        if (bFloat)
        {
            EXPECT_EQ(static_cast<DWORD>(c.m_llTotalFrames), file.FactFrames());
        }
        // Stop comes after the checks of the first pass, so only the second pass sees the stopped
        // filter.
        if (iRead == 0)
        {
            ASSERT_EQ(S_OK, m_pControl->Stop());
        }
    }
    // Stopping must not reset the count.
    EXPECT_EQ(c.m_llTotalFrames, m_pWriter->FramesWritten());
}

INSTANTIATE_TEST_SUITE_P(Formats, WavWriterRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTripCase>& p)
                         { return p.param.m_pLabel; });

TEST_F(WavWriter, PauseFailsWithThePathErrorForAMissingFolderAndStaysStopped)
{
    ConnectDirectly(CPushSource::Config());
    // Naming the file succeeds even though the folder is missing, since the path is not tried
    // until Pause.
    ASSERT_EQ(S_OK, m_pWriter->SetFileName(L"C:\\dsp-no-such-folder\\out.wav", nullptr));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), m_pWriter->Pause());
    // Preset to another state, so GetState has to write the expected one.
    FILTER_STATE state = State_Running;
    EXPECT_EQ(S_OK, m_pWriter->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);
}

// The connection matters here: an unconnected writer opens no file and can pause without a name.
TEST_F(WavWriter, PauseFailsWithEUnexpectedBeforeAFileIsNamed)
{
    ConnectDirectly(CPushSource::Config());
    EXPECT_EQ(E_UNEXPECTED, m_pWriter->Pause());
    FILTER_STATE state = State_Running;
    EXPECT_EQ(S_OK, m_pWriter->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);
}

TEST_F(WavWriter, StopLeavesAConsistentFileOfWhateverArrived)
{
    CPushSource::Config config;
    config.m_llTotalFrames = 4410;
    ConnectDirectly(config);
    ASSERT_EQ(S_OK, m_pWriter->SetFileName(m_Path.c_str(), nullptr));
    // The writer is paused before the source, so that it is ready when the first sample arrives.
    ASSERT_EQ(S_OK, m_pWriter->Pause());
    ASSERT_EQ(S_OK, m_pSource->Pause());
    // Stopping the writer first ends the stream wherever it was.
    ASSERT_EQ(S_OK, m_pWriter->Stop());
    ASSERT_EQ(S_OK, m_pSource->Stop());

    CWavFile file;
    ASSERT_EQ(S_OK, file.Read(m_Path.c_str()));
    EXPECT_EQ(file.FileSize() - 8, file.RiffSize());
    // How many of the 4410 frames got through is not fixed, so size and content are measured
    // against the writer's own count, at 4 bytes for each 16-bit stereo frame.
    EXPECT_EQ(static_cast<size_t>(m_pWriter->FramesWritten() * 4), file.Data().size());
    const std::vector<BYTE> expected = ExpectedBytes(config, 0, m_pWriter->FramesWritten());
    EXPECT_TRUE(expected == file.Data());
}

// The type of the source's default configuration. It is the accepted starting point for the type
// cases, and also what the writer should report once connected to such a source.
CMediaType PcmType()
{
    CPushSource::Config config;
    const WAVEFORMATEX wfx = CPushSource::Format(config);
    CMediaType mt(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof(wfx));
    return mt;
}

// A case is a change made to the accepted PCM type and the answer expected for the result.
struct TypeCase
{
    const char* m_pLabel;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*m_pfnChange)(CMediaType* pmt);
    // A refusal is S_FALSE, which is also a success code, so the exact value has to be compared.
    HRESULT m_hrAccept;
};

// The pointer leads into the type's own format block and goes stale when that block is
// reallocated, so it is fetched again for each use.
WAVEFORMATEX* Wfx(CMediaType* pmt)
{
    return reinterpret_cast<WAVEFORMATEX*>(pmt->Format());
}

// Turns the type into WAVE_FORMAT_EXTENSIBLE with the sub-format of the given subtype.
void MakeExtensible(CMediaType* pmt, const GUID& subtype, WORD wBits)
{
    pmt->SetSubtype(&subtype);
    // Growing the block from 18 to 40 bytes keeps its old contents, so the channel count and
    // sample rate carry over; the fields that follow are then set for the new layout.
    WAVEFORMATEXTENSIBLE* p = reinterpret_cast<WAVEFORMATEXTENSIBLE*>(
        pmt->ReallocFormatBuffer(sizeof(WAVEFORMATEXTENSIBLE)));
    p->Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    p->Format.wBitsPerSample = wBits;
    p->Format.nBlockAlign = static_cast<WORD>(p->Format.nChannels * wBits / 8);
    // 40 - 18 = 22, the number of bytes that follow the basic structure.
    p->Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    p->Samples.wValidBitsPerSample = wBits;
    p->dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    p->SubFormat = subtype;
}

// The first entry changes nothing and shows that the starting type is accepted; without it the
// refusals would prove little. The others disturb the major type, subtype, format type, tag or
// block, alone or together.
const TypeCase kTypes[] = {
    {"Pcm16", [](CMediaType*) {}, S_OK},
    {"Float32",
     [](CMediaType* pmt)
     {
         pmt->SetSubtype(&MEDIASUBTYPE_IEEE_FLOAT);
         Wfx(pmt)->wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
         Wfx(pmt)->wBitsPerSample = 32;
         // Two channels of 4 bytes each.
         Wfx(pmt)->nBlockAlign = 8;
     },
     S_OK},
    {"ExtensiblePcm", [](CMediaType* pmt) { MakeExtensible(pmt, MEDIASUBTYPE_PCM, 16); }, S_OK},
    {"ExtensibleFloat", [](CMediaType* pmt) { MakeExtensible(pmt, MEDIASUBTYPE_IEEE_FLOAT, 32); },
     S_OK},
    {"ExtensibleSubFormatOtherThanTheSubtype",
     [](CMediaType* pmt)
     {
         MakeExtensible(pmt, MEDIASUBTYPE_IEEE_FLOAT, 32);
         // Only the media type's subtype changes; the SubFormat inside the block still says float,
         // so the two contradict each other.
         pmt->SetSubtype(&MEDIASUBTYPE_PCM);
     },
     S_FALSE},
    {"ExtensibleWithoutItsExtraBytes",
     [](CMediaType* pmt)
     {
         MakeExtensible(pmt, MEDIASUBTYPE_PCM, 16);
         // Cuts the block back to 18 bytes while the tag still says extensible, so there is no
         // SubFormat left to read.
         pmt->ReallocFormatBuffer(sizeof(WAVEFORMATEX));
     },
     S_FALSE},
    {"VideoMajorType", [](CMediaType* pmt) { pmt->SetType(&MEDIATYPE_Video); }, S_FALSE},
    {"NoFormatType", [](CMediaType* pmt) { pmt->SetFormatType(&FORMAT_None); }, S_FALSE},
    {"AdpcmTag", [](CMediaType* pmt) { Wfx(pmt)->wFormatTag = WAVE_FORMAT_ADPCM; }, S_FALSE},
    {"FloatSubtypeWithPcmTag", [](CMediaType* pmt) { pmt->SetSubtype(&MEDIASUBTYPE_IEEE_FLOAT); },
     S_FALSE},
    {"FormatShorterThanPcm", [](CMediaType* pmt) { pmt->ReallocFormatBuffer(14); }, S_FALSE},
    {"ZeroBlockAlign", [](CMediaType* pmt) { Wfx(pmt)->nBlockAlign = 0; }, S_FALSE},
    // Converting filters offer their types with a null subtype; the tag decides.
    {"NullSubtypePcm", [](CMediaType* pmt) { pmt->SetSubtype(&GUID_NULL); }, S_OK},
    {"NullSubtypeFloat",
     [](CMediaType* pmt)
     {
         pmt->SetSubtype(&GUID_NULL);
         Wfx(pmt)->wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
         Wfx(pmt)->wBitsPerSample = 32;
         Wfx(pmt)->nBlockAlign = 8;
     },
     S_OK},
    {"NullSubtypeExtensibleFloat",
     [](CMediaType* pmt)
     {
         MakeExtensible(pmt, MEDIASUBTYPE_IEEE_FLOAT, 32);
         // With the subtype gone, the SubFormat in the block is what still identifies the data as
         // float.
         pmt->SetSubtype(&GUID_NULL);
     },
     S_OK},
    {"NullSubtypeAdpcmTag",
     [](CMediaType* pmt)
     {
         pmt->SetSubtype(&GUID_NULL);
         Wfx(pmt)->wFormatTag = WAVE_FORMAT_ADPCM;
     },
     S_FALSE},
};

class WavWriterTypes : public WavWriter, public ::testing::WithParamInterface<TypeCase>
{
};

TEST_P(WavWriterTypes, QueryAcceptTakesOnlyPcmAndFloatAudio)
{
    // Each case changes a fresh type, so no change carries over into the next one.
    CMediaType mt = PcmType();
    GetParam().m_pfnChange(&mt);
    // The pin is asked without any connection, so the answer depends on the type alone.
    EXPECT_EQ(GetParam().m_hrAccept, m_pWriter->InputPin()->QueryAccept(&mt));
}

INSTANTIATE_TEST_SUITE_P(Types, WavWriterTypes, ::testing::ValuesIn(kTypes),
                         [](const ::testing::TestParamInfo<TypeCase>& p)
                         { return p.param.m_pLabel; });

TEST_F(WavWriter, SetFileNameRefusesNullEmptyAndAnActiveFilter)
{
    EXPECT_EQ(E_POINTER, m_pWriter->SetFileName(nullptr, nullptr));
    EXPECT_EQ(E_INVALIDARG, m_pWriter->SetFileName(L"", nullptr));
    ASSERT_EQ(S_OK, m_pWriter->Pause());  // unconnected: no file is opened
    // The name is valid, so the refusal comes from the state alone; the same call succeeds after
    // Stop.
    EXPECT_EQ(VFW_E_NOT_STOPPED, m_pWriter->SetFileName(m_Path.c_str(), nullptr));
    ASSERT_EQ(S_OK, m_pWriter->Stop());
    EXPECT_EQ(S_OK, m_pWriter->SetFileName(m_Path.c_str(), nullptr));
}

TEST_F(WavWriter, GetCurFileHandsOutTheNameAndTheConnectionType)
{
    // Not null, so that the failing call below must be seen to clear it.
    LPOLESTR pName = reinterpret_cast<LPOLESTR>(static_cast<uintptr_t>(0xdeadbeef));
    EXPECT_EQ(E_POINTER, m_pWriter->GetCurFile(nullptr, nullptr));
    EXPECT_EQ(E_FAIL, m_pWriter->GetCurFile(&pName, nullptr));
    EXPECT_EQ(nullptr, pName);

    ASSERT_EQ(S_OK, m_pWriter->SetFileName(m_Path.c_str(), nullptr));
    AM_MEDIA_TYPE mt;
    // Filled with junk so that the empty type has to be written by the call and cannot be there by
    // chance.
    std::memset(&mt, 0xef, sizeof(mt));
    ASSERT_EQ(S_OK, m_pWriter->GetCurFile(&pName, &mt));
    EXPECT_EQ(m_Path, std::wstring(pName));
    EXPECT_EQ(GUID_NULL, mt.majortype);  // unconnected
    EXPECT_EQ(nullptr, mt.pbFormat);
    // The name is a copy that belongs to the caller. The type needs no freeing here, as it has no
    // format block yet.
    CoTaskMemFree(pName);

    ConnectDirectly(CPushSource::Config());
    ASSERT_EQ(S_OK, m_pWriter->GetCurFile(&pName, &mt));
    // The temporary CMediaType copies the format block, so mt still owns its own and is freed
    // below.
    EXPECT_TRUE(CMediaType(mt) == PcmType());
    CoTaskMemFree(pName);
    FreeMediaType(mt);
}

// The graph and its users find the writer's role through these interfaces. Each successful query
// adds a reference, which is given back at once.
TEST_F(WavWriter, WriterAnswersAsAFileSinkAndARenderer)
{
    IFileSinkFilter* pSinkFilter = nullptr;
    ASSERT_EQ(S_OK, m_pWriter->QueryInterface(IID_IFileSinkFilter,
                                              reinterpret_cast<void**>(&pSinkFilter)));
    pSinkFilter->Release();
    IAMFilterMiscFlags* pFlags = nullptr;
    ASSERT_EQ(S_OK,
              m_pWriter->QueryInterface(IID_IAMFilterMiscFlags, reinterpret_cast<void**>(&pFlags)));
    EXPECT_EQ(static_cast<ULONG>(AM_FILTER_MISC_FLAGS_IS_RENDERER), pFlags->GetMiscFlags());
    pFlags->Release();
}

}  // namespace
