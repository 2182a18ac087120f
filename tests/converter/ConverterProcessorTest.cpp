// The converter's processor driven directly as the buffer-to-buffer filter drives it:
// negotiation answers, the settings block, whole streams with their tail, and output
// capacity held to whatever the buffer offers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Converter.h"
#include "ConverterProcessor.h"
#include "ConverterState.h"
#include "SineAnalysis.h"

namespace
{
// PCM gets 16 bits a sample and every other tag 32, so float stereo at 48000 Hz has a block of 8
// bytes and 384000 bytes a second. The derived fields follow the depth chosen here; a test that
// changes wBitsPerSample afterwards has to adjust them itself.
WAVEFORMATEX Format(WORD wTag, WORD nChannels, DWORD nRate)
{
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = wTag;
    wfx.nChannels = nChannels;
    wfx.nSamplesPerSec = nRate;
    wfx.wBitsPerSample = wTag == WAVE_FORMAT_PCM ? 16 : 32;
    wfx.nBlockAlign = static_cast<WORD>(wfx.wBitsPerSample / 8 * nChannels);
    wfx.nAvgBytesPerSec = wfx.nBlockAlign * nRate;
    return wfx;
}

// A processor with one reference, released at the end of the test.
class ConverterProcessor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IUnknown* pUnknown = CConverterProcessor::Create();
        ASSERT_NE(nullptr, pUnknown);
        // Create hands the object over with no reference counted, so one is taken before
        // QueryInterface. After the Release below, the count of 1 is the interface pointer's own.
        pUnknown->AddRef();
        ASSERT_EQ(S_OK, pUnknown->QueryInterface(IID_IPlugInProcessor,
                                                 reinterpret_cast<void**>(&m_pProcessor)));
        EXPECT_EQ(1u, pUnknown->Release());
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, when the pointer may still
        // be null. A final count of 0 shows that the test left no extra reference behind.
        if (m_pProcessor != nullptr)
        {
            EXPECT_EQ(0u, m_pProcessor->Release());
        }
    }

    // Negotiates in -> out and starts; the output buffer frames for cInputFrames.
    LONG Start(const WAVEFORMATEX& in, const WAVEFORMATEX& out, LONG cInputFrames)
    {
        // The order matters: the pair check and the buffer size need the input format first, and
        // StartProcessing needs both formats. EXPECT is used because ASSERT returns void from its
        // function and would not compile in one that returns a LONG.
        EXPECT_TRUE(m_pProcessor->CheckInputFormat(&in));
        EXPECT_TRUE(m_pProcessor->SetInputFormat(&in));
        EXPECT_TRUE(m_pProcessor->CheckFormatPair(&in, &out));
        EXPECT_TRUE(m_pProcessor->SetOutputFormat(&out));
        LONG cFrames = cInputFrames;
        EXPECT_TRUE(m_pProcessor->GetOutputBufferFrames(cInputFrames, &cFrames));
        EXPECT_TRUE(m_pProcessor->StartProcessing());
        return cFrames;
    }

    IBufToBufProcessor* m_pProcessor = nullptr;
};

TEST_F(ConverterProcessor, OffersEveryCatalogueOutputUnlessTheSettingsNarrowThem)
{
    for (int p = 0; p < kCatalogueSize; ++p)
    {
        WAVEFORMATEX wfx;
        CatalogueFormat(p, &wfx);
        EXPECT_TRUE(m_pProcessor->CheckOutputFormat(&wfx)) << p;
    }
    SConverterSettings settings = DefaultConverterSettings();
    // Bit p of the mask offers catalogue entry p, so this value is 0x8008 and the loop below
    // expects just entries 3 and 15 to be accepted.
    settings.m_dwOfferedOutputs = (1u << 3) | (1u << 15);  // 48 kHz 16-bit stereo, float mono
    BYTE state[kConverterStateSize];
    EncodeConverterState(settings, state);
    ASSERT_EQ(kConverterStateSize, m_pProcessor->GetStateSize());
    ASSERT_TRUE(m_pProcessor->SetState(state, kConverterStateSize));
    const WAVEFORMATEX in = Format(WAVE_FORMAT_PCM, 2, 44100);
    for (int p = 0; p < kCatalogueSize; ++p)
    {
        WAVEFORMATEX wfx;
        CatalogueFormat(p, &wfx);
        // The comparison yields exactly 0 or 1, and EXPECT_EQ compares numbers, so the processor
        // has to answer with TRUE itself and not just a nonzero value.
        const BOOL bOffered = p == 3 || p == 15;
        EXPECT_EQ(bOffered, m_pProcessor->CheckOutputFormat(&wfx)) << p;
        EXPECT_EQ(bOffered, m_pProcessor->CheckFormatPair(&in, &wfx)) << p;
    }
    // A rate outside the catalogue that a downstream filter proposes stays possible.
    const WAVEFORMATEX other = Format(WAVE_FORMAT_IEEE_FLOAT, 2, 96000);
    EXPECT_TRUE(m_pProcessor->CheckFormatPair(&in, &other));
    BYTE saved[kConverterStateSize] = {};
    ASSERT_TRUE(m_pProcessor->GetState(saved, kConverterStateSize));
    // The block read back has to match the one set byte for byte, so settings survive a save and
    // reload unchanged.
    EXPECT_EQ(0, std::memcmp(state, saved, kConverterStateSize));
}

TEST_F(ConverterProcessor, RefusesForeignOrOutOfRangeSettingsBlocks)
{
    BYTE good[kConverterStateSize];
    EncodeConverterState(DefaultConverterSettings(), good);
    struct SDamage
    {
        int m_iOffset;
        BYTE m_bValue;
    };
    // Each entry spoils one place in an otherwise good block, so a refusal can be traced to that
    // offset, which is printed on failure.
    const SDamage kDamage[] = {{0, 'X'}, {4, 2}, {8, 3}, {12, 0}, {14, 1}};
    for (const SDamage& damage : kDamage)
    {
        BYTE bad[kConverterStateSize];
        std::memcpy(bad, good, sizeof(bad));
        // The group of four bytes from offset 12 is cleared as a whole, since clearing its first
        // byte alone could leave a nonzero value in the others. The table's m_bValue is not used
        // for this entry.
        if (damage.m_iOffset == 12)
        {
            std::memset(bad + 12, 0, 4);
        }
        else
        {
            bad[damage.m_iOffset] = damage.m_bValue;
        }
        EXPECT_FALSE(m_pProcessor->SetState(bad, kConverterStateSize)) << damage.m_iOffset;
    }
    EXPECT_FALSE(m_pProcessor->SetState(good, kConverterStateSize - 1));
    EXPECT_FALSE(m_pProcessor->SetState(nullptr, kConverterStateSize));
    // The size is refused before anything is written: good has room for kConverterStateSize bytes
    // only, and it is still needed as the reference for the comparison below.
    EXPECT_FALSE(m_pProcessor->GetState(good, kConverterStateSize + 1));
    BYTE after[kConverterStateSize];
    ASSERT_TRUE(m_pProcessor->GetState(after, kConverterStateSize));
    EXPECT_EQ(0, std::memcmp(good, after, kConverterStateSize))
        << "a refused block changes nothing";
}

TEST_F(ConverterProcessor, RefusesFormatsOutsideItsRange)
{
    // The first three entries differ from ordinary 16-bit stereo PCM in one field each, the rate
    // or the channel count. The last has a tag that is neither PCM nor float.
    const WAVEFORMATEX kBad[] = {
        Format(WAVE_FORMAT_PCM, 2, 7999),
        Format(WAVE_FORMAT_PCM, 2, 192001),
        Format(WAVE_FORMAT_PCM, 3, 44100),
        Format(WAVE_FORMAT_ADPCM, 2, 44100),
    };
    for (const WAVEFORMATEX& wfx : kBad)
    {
        EXPECT_FALSE(m_pProcessor->CheckInputFormat(&wfx));
        EXPECT_FALSE(m_pProcessor->SetInputFormat(&wfx));
        EXPECT_FALSE(m_pProcessor->CheckOutputFormat(&wfx));
    }
    WAVEFORMATEX pcm24 = Format(WAVE_FORMAT_PCM, 2, 44100);
    pcm24.wBitsPerSample = 24;
    pcm24.nBlockAlign = 6;
    EXPECT_FALSE(m_pProcessor->CheckInputFormat(&pcm24));
    // All the SetInputFormat calls above were refused, so the processor still holds no format, and
    // both sizing a buffer and starting have to fail.
    LONG cFrames = 0;
    EXPECT_FALSE(m_pProcessor->GetOutputBufferFrames(441, &cFrames)) << "no formats yet";
    EXPECT_FALSE(m_pProcessor->StartProcessing()) << "no formats yet";
}

// 44.1 kHz 16-bit stereo to 48 kHz float mono in 441-frame buffers: every buffer within
// the frames GetOutputBufferFrames asked for, the tail through RenderTail, the whole
// stream as long as the input in time, and the tone at its level.
TEST_F(ConverterProcessor, ConvertsAWholeStreamAndDrainsItsTail)
{
    const WAVEFORMATEX in = Format(WAVE_FORMAT_PCM, 2, 44100);
    const WAVEFORMATEX out = Format(WAVE_FORMAT_IEEE_FLOAT, 1, 48000);
    const LONG cBufferFrames = Start(in, out, 441);
    // Here 441 * 48000 / 44100 is exactly 480, so rounding up adds nothing and the two spare
    // frames make 482.
    EXPECT_EQ(482, cBufferFrames);  // ceil(441 * 48000 / 44100) + 2
    const LONG cInput = 44100;
    std::vector<SHORT> pcm(2 * cInput);
    for (LONG i = 0; i < cInput; ++i)
    {
        const double d = 0.5 * std::sin(6.283185307179586 * 1000.0 * i / 44100.0);
        // The tone is scaled by 32767 while full scale is 32768, which is why the expected level
        // further down carries the factor 32767 / 32768.
        pcm[2 * i] = static_cast<SHORT>(std::lrint(d * 32767.0));
        pcm[2 * i + 1] = pcm[2 * i];
    }
    std::vector<float> output;
    // Eight extra samples hold 7.0, a value a half-scale tone cannot reach, so a changed sample at
    // index cBufferFrames reveals a write past the end. Output is mono, so frame and sample
    // indexes agree.
    std::vector<float> buffer(cBufferFrames + 8, 7.0f);
    for (LONG iFirst = 0; iFirst < cInput; iFirst += 441)
    {
        LONG cWritten = cBufferFrames;
        ASSERT_TRUE(m_pProcessor->ProcessBuffers(reinterpret_cast<const BYTE*>(&pcm[2 * iFirst]),
                                                 441, reinterpret_cast<BYTE*>(buffer.data()),
                                                 cBufferFrames, &cWritten));
        ASSERT_GE(cWritten, 0);
        ASSERT_LE(cWritten, cBufferFrames);
        ASSERT_EQ(7.0f, buffer[cBufferFrames]) << "written past the capacity";
        output.insert(output.end(), buffer.begin(), buffer.begin() + cWritten);
    }
    LONG cTail = 0;
    LONG cTailCalls = 0;
    for (;;)
    {
        // The tail is taken in pieces of at most 100 frames. TRUE has to come with at least one
        // frame and FALSE with none, so no frames are lost when the loop ends.
        LONG cWritten = 100;
        const BOOL bMore =
            m_pProcessor->RenderTail(reinterpret_cast<BYTE*>(buffer.data()), 100, &cWritten);
        if (!bMore)
        {
            EXPECT_EQ(0, cWritten);
            break;
        }
        ASSERT_GT(cWritten, 0);
        ASSERT_LE(cWritten, 100);
        output.insert(output.end(), buffer.begin(), buffer.begin() + cWritten);
        cTail += cWritten;
        // Stops a processor that never finishes its tail: at most nine calls may deliver frames,
        // which is 900 frames in all.
        ASSERT_LT(++cTailCalls, 10);
    }
    EXPECT_GT(cTail, 0) << "the look-ahead comes out at the end";
    // One second of input at 44100 Hz has to become one second at 48000 Hz, with the tail making
    // up what the buffers held back.
    EXPECT_EQ(48000u, output.size());
    EXPECT_TRUE(m_pProcessor->StopProcessing());

    SSineFit fit;
    // A tenth of a second is left out at each end, 4800 frames, to keep the stream's edges out of
    // the fit. The 38400 frames between hold 800 whole periods of the tone.
    ASSERT_TRUE(FitSine(output.data() + 4800, 38400, 1, 48000.0, 1000.0, &fit));
    EXPECT_NEAR(20.0 * std::log10(0.5 * 32767.0 / 32768.0 / std::sqrt(2.0)), fit.LevelDb(), 0.01);
    EXPECT_LT(fit.ThdNDb(), -80.0);
}

// A buffer smaller than asked for: what fits is written, never more, and once the held
// input is full too the call fails instead of dropping audio.
TEST_F(ConverterProcessor, NeverWritesBeyondASmallCapacityAndFailsWhenItCannotHoldTheRest)
{
    const WAVEFORMATEX in = Format(WAVE_FORMAT_IEEE_FLOAT, 1, 22050);
    const WAVEFORMATEX out = Format(WAVE_FORMAT_PCM, 2, 44100);
    Start(in, out, 4096);
    const std::vector<float> input(4096, 0.25f);
    // Room for 100 stereo frames, then four guard samples at indexes 200 to 203. Doubling the rate
    // turns 4096 input frames into about 8192, far more than fits.
    std::vector<SHORT> buffer(2 * 100 + 4, 77);
    LONG cWritten = 100;
    const BOOL bOk =
        m_pProcessor->ProcessBuffers(reinterpret_cast<const BYTE*>(input.data()), 4096,
                                     reinterpret_cast<BYTE*>(buffer.data()), 100, &cWritten);
    EXPECT_FALSE(bOk);
    EXPECT_EQ(100, cWritten);
    EXPECT_EQ(77, buffer[200]);
    EXPECT_EQ(77, buffer[203]);
}

TEST_F(ConverterProcessor, EqualFormatsPassSamplesThroughExactly)
{
    const WAVEFORMATEX wfx = Format(WAVE_FORMAT_PCM, 2, 48000);
    const LONG cFrames = Start(wfx, wfx, 480);
    std::vector<SHORT> input(2 * 480);
    for (size_t i = 0; i < input.size(); ++i)
    {
        // The odd step 7919 repeats no value within 65536 samples, so a swapped or shifted sample
        // shows up. The unsigned subtraction wraps for small values and the cast keeps the low 16
        // bits: i = 0 gives -32768 and i = 1 gives -24849.
        input[i] = static_cast<SHORT>((i * 7919) % 65536 - 32768);
    }
    std::vector<SHORT> output(2 * cFrames);
    LONG cWritten = cFrames;
    ASSERT_TRUE(m_pProcessor->ProcessBuffers(reinterpret_cast<const BYTE*>(input.data()), 480,
                                             reinterpret_cast<BYTE*>(output.data()), cFrames,
                                             &cWritten));
    ASSERT_EQ(480, cWritten);
    EXPECT_EQ(0, std::memcmp(input.data(), output.data(), input.size() * sizeof(SHORT)));
    // Starts at 5 so that the zero checked below must have been written by RenderTail, which has
    // nothing to deliver when no rate changes.
    LONG cTail = 5;
    EXPECT_FALSE(m_pProcessor->RenderTail(reinterpret_cast<BYTE*>(output.data()), cFrames, &cTail));
    EXPECT_EQ(0, cTail);
}

TEST_F(ConverterProcessor, RefusesProcessingBeforeStartAndBadArguments)
{
    BYTE buffer[64] = {};
    LONG cWritten = 0;
    EXPECT_FALSE(m_pProcessor->ProcessBuffers(buffer, 4, buffer, 4, &cWritten));
    const WAVEFORMATEX wfx = Format(WAVE_FORMAT_PCM, 1, 44100);
    Start(wfx, wfx, 16);
    // Each refused call has a single bad argument, so one missing check cannot hide behind
    // another. Zero input frames, by contrast, is a valid call that writes nothing.
    EXPECT_FALSE(m_pProcessor->ProcessBuffers(buffer, -1, buffer, 4, &cWritten));
    EXPECT_FALSE(m_pProcessor->ProcessBuffers(buffer, 4, buffer, -1, &cWritten));
    EXPECT_FALSE(m_pProcessor->ProcessBuffers(nullptr, 4, buffer, 4, &cWritten));
    EXPECT_FALSE(m_pProcessor->ProcessBuffers(buffer, 4, buffer, 4, nullptr));
    EXPECT_FALSE(m_pProcessor->RenderTail(buffer, 4, nullptr));
    EXPECT_TRUE(m_pProcessor->ProcessBuffers(buffer, 0, buffer, 4, &cWritten));
    EXPECT_EQ(0, cWritten);
}
}  // namespace
