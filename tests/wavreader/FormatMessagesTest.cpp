// What a tool says about a file's format, a conversion, and a file no plug-in form fits.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmreg.h>

#include <string>

#include "EdgeWavFiles.h"
#include "FormatMessages.h"
#include "RecordingSink.h"
#include "RecordingSinkPin.h"

namespace
{

// Checks the exact wording of the messages about a file's format, its conversion and a refused
// connection. The refusal cases create a recording sink that accepts a limited set of formats and
// pass its input pin to DescribeRefusal, so the text must reflect what that pin really answers.
// The other cases need no filter.
TEST(FormatMessages, DescribeTheFormatWithWhatAnExtensibleBlockAdds)
{
    EXPECT_EQ(L"24-bit PCM, 2 channels, 44100 Hz",
              DescribeAudioFormat(MakeFormat(SamplePcm24, 2, 44100)));
    EXPECT_EQ(L"8-bit PCM, 1 channel, 8000 Hz",
              DescribeAudioFormat(MakeFormat(SamplePcm8, 1, 8000)));
    // Twenty valid bits in a 32-bit container, and a mask with six bits set for six channels: the
    // two details the longer text adds.
    SAudioFormat surround = FileFormatFor(SamplePcm32, 6, 48000, 0x3F, 20);
    EXPECT_EQ(L"32-bit PCM, 6 channels, 48000 Hz, 20 valid bits, channel mask 0x3F",
              DescribeAudioFormat(surround));
    EXPECT_EQ(L"converted from 24-bit PCM to 32-bit float",
              DescribeConversion(SamplePcm24, SampleFloat32));
    EXPECT_EQ(L"read as 16-bit PCM", DescribeConversion(SamplePcm16, SamplePcm16));
}

struct SRefusalCase
{
    WORD m_wSinkTag;
    WORD m_wSinkBits;
    WORD m_nSinkChannels;
    const wchar_t* m_pExpected;
};

TEST(FormatMessages, ARefusalNamesTheFormsOfferedAndWhatThePinAccepts)
{
    // The file's form stays the same and the sink varies. In the second case the sink takes one
    // channel while the forms offered have two, so no encoding can match.
    const SRefusalCase aCases[] = {
        {WAVE_FORMAT_PCM, 16, 0,
         L"the plug-in takes none of 24-bit PCM, 32-bit float (the forms of 24-bit PCM, "
         L"2 channels, 44100 Hz); it accepts 16-bit PCM at 2 channels, 44100 Hz"},
        {0, 0, 1,
         L"the plug-in takes none of 24-bit PCM, 32-bit float (the forms of 24-bit PCM, "
         L"2 channels, 44100 Hz); it accepts no PCM or float encoding at 2 channels, 44100 Hz"},
        {WAVE_FORMAT_IEEE_FLOAT, 0, 0,
         L"the plug-in takes none of 24-bit PCM, 32-bit float (the forms of 24-bit PCM, "
         L"2 channels, 44100 Hz); it accepts 32-bit float, 64-bit float at 2 channels, 44100 Hz"},
    };
    for (const SRefusalCase& c : aCases)
    {
        CRecordingSink::Config config;
        config.m_wFormatTag = c.m_wSinkTag;
        config.m_wBitsPerSample = c.m_wSinkBits;
        config.m_nChannels = c.m_nSinkChannels;
        CRecordingSink* pSink = nullptr;
        ASSERT_EQ(S_OK, CRecordingSink::Create(config, &pSink));
        EXPECT_EQ(c.m_pExpected,
                  DescribeRefusal(MakeFormat(SamplePcm24, 2, 44100), pSink->InputPin()));
        // A count of 0 shows that describing the refusal left no reference on the sink.
        EXPECT_EQ(0u, pSink->Release());
    }
    // A null pin accepts nothing, and with a capacity of 0 the output array may be null.
    EXPECT_EQ(0, AcceptedSampleTypes(nullptr, MakeFormat(SamplePcm16, 2, 44100), nullptr, 0));
}

}  // namespace
