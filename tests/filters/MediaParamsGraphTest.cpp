// A processor's parameters through the platform's IMediaParamInfo and IMediaParams of
// the in-place and buffer-to-buffer filters, in the platform's filter graph: values,
// envelopes at the frame, the flush a seek makes, and the documented errors.
#include <windows.h>
#include <medparam.h>
#include <process.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "FilterTestSupport.h"
#include "MediaParamConstants.h"
#include "ParameterGain.h"
#include "PushSource.h"
#include "PushSourcePin.h"
#include "RecordingSink.h"
#include "RecordingSinkPin.h"

namespace
{
// Longest wait in milliseconds, 20 seconds, for the sink's events and for the hammering thread to
// end.
const DWORD kWaitMs = 20000;
// REFERENCE_TIME counts units of 100 ns, so a second is 10,000,000 of them.
const REFERENCE_TIME kSecond = 10000000;

// One kind of filter around the parameter gain of that kind.
struct InPlaceKind
{
    typedef CInPlaceFilter Filter;
    typedef TParameterGainFactory<IInPlaceFactory, CParameterGainInPlace> Factory;
};
// Has to offer the same two names as InPlaceKind, because the fixture reads TKind::Filter and
// TKind::Factory.
struct BufToBufKind
{
    typedef CBufToBufFilter Filter;
    typedef TParameterGainFactory<IBufToBufFactory, CParameterGainBufToBuf> Factory;
};

// Runs one parameter gain filter between a push source and a recording sink. A test fills in the
// two configurations first, then calls Build, which hands them to the source and sink, and last
// RunToEnd. Envelopes can be added as soon as SetUp is done, since the filter exists before the
// graph is built.
template <class TKind>
class MediaParamsGraphTest : public FilterTest
{
protected:
    void SetUp() override
    {
        FilterTest::SetUp();
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, reinterpret_cast<void**>(&m_pGraph)));
        ASSERT_EQ(S_OK, m_pGraph->QueryInterface(IID_IMediaControl,
                                                 reinterpret_cast<void**>(&m_pControl)));
        // FrameAt reads the received bytes back from the sink, so recording has to be on before
        // Build creates it.
        m_SinkConfig.m_bRecordData = true;
        HRESULT hr;
        m_pFilter = NewFilter<typename TKind::Filter>(&m_Factory, &hr);
        ASSERT_NE(nullptr, m_pFilter);
        ASSERT_EQ(S_OK, m_pFilter->Filter()->QueryInterface(IID_IMediaParams,
                                                            reinterpret_cast<void**>(&m_pParams)));
    }
    // Every pointer is checked because a failed assertion in SetUp or Build leaves the later ones
    // null. The graph stops first, so that no streaming thread is still inside a filter when the
    // references go.
    void TearDown() override
    {
        if (m_pControl)
        {
            m_pControl->Stop();
            m_pControl->Release();
        }
        if (m_pParams) m_pParams->Release();
        if (m_pGraph)
        {
            // Zero needs m_pControl released first, as it is an interface of this same graph
            // object. The graph also holds a reference on each filter added to it, so it has to go
            // before the three filters can reach zero.
            EXPECT_EQ(0u, m_pGraph->Release());
        }
        if (m_pSource)
        {
            EXPECT_EQ(0u, m_pSource->Release());
        }
        if (m_pSink)
        {
            EXPECT_EQ(0u, m_pSink->Release());
        }
        if (m_pFilter)
        {
            // m_pParams was released above; an interface that a test forgot to release would show
            // here as a count above zero.
            EXPECT_EQ(0u, m_pFilter->Filter()->Release());
        }
        FilterTest::TearDown();
    }

    // Creates source and sink from the configurations as they stand now, then connects source,
    // plug-in and sink in that order. The filters join the graph before their pins are connected,
    // as ConnectDirect works on pins of filters in the graph.
    void Build()
    {
        ASSERT_EQ(S_OK, CPushSource::Create(m_SourceConfig, &m_pSource));
        ASSERT_EQ(S_OK, CRecordingSink::Create(m_SinkConfig, &m_pSink));
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSource, L"source"));
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pFilter->Filter(), L"plug-in"));
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSink, L"sink"));
        // ConnectDirect puts no other filter in between, so nothing but the plug-in can alter the
        // samples. The null media type leaves the format to the two pins.
        ASSERT_EQ(S_OK, m_pGraph->ConnectDirect(m_pSource->OutputPin(),
                                                m_pFilter->Filter()->GetPin(0), nullptr));
        ASSERT_EQ(S_OK, m_pGraph->ConnectDirect(m_pFilter->Filter()->GetPin(1), m_pSink->InputPin(),
                                                nullptr));
    }

    void RunToEnd()
    {
        // Run may answer S_FALSE while the filters are still changing state, which is a success
        // here; the wait below decides whether the stream got through.
        ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
        ASSERT_EQ(S_OK, m_pSink->WaitForEndOfStream(kWaitMs));
    }

    // Channel 0 of stream frame llFrame as the sink received it last (after a seek the
    // later samples count), and as the source made it. False when no sample held it.
    bool FrameAt(LONGLONG llFrame, short* psOut, short* psIn)
    {
        const std::vector<CRecordingSink::Event> samples = m_pSink->Samples();
        const std::vector<BYTE> data = m_pSink->Data();
        // Bytes per frame of 16-bit audio: 4 for two channels.
        const LONG nBlockAlign = 2 * m_SourceConfig.m_nChannels;
        bool bFound = false;
        // The loop doesn't stop at the first match, so a frame delivered twice ends up with the
        // bytes of its last delivery.
        for (const CRecordingSink::Event& e : samples)
        {
            // Turns the start time into a frame number, rounded to the nearest. At 44100 Hz a
            // start of 226757 units is frame 999.998; adding half a second's units before the
            // division gives 1000, where plain truncation would give 999.
            const LONGLONG llFirst =
                (e.m_tStart * m_SourceConfig.m_nSamplesPerSec + kSecond / 2) / kSecond;
            // The sample covers llFirst up to, but not including, llFirst plus its frame count.
            if (llFrame < llFirst || llFrame >= llFirst + e.m_cbData / nBlockAlign) continue;
            std::memcpy(psOut, &data[e.m_cbOffset + (llFrame - llFirst) * nBlockAlign], 2);
            bFound = true;
        }
        // Room for one frame of up to eight 16-bit channels; only the first two bytes, channel 0,
        // are used.
        BYTE frame[16] = {};
        CPushSource::Render(m_SourceConfig, llFrame, 1, frame);
        std::memcpy(psIn, frame, 2);
        return bFound;
    }

    // Frame llFrame was scaled by dGainDb, within dToleranceDb (and the rounding).
    void ExpectGainAt(LONGLONG llFrame, double dGainDb, double dToleranceDb)
    {
        short sOut = 0;
        short sIn = 0;
        ASSERT_TRUE(FrameAt(llFrame, &sOut, &sIn)) << "frame " << llFrame;
        // The bounds below allow half a step for rounding. At 500 and 0 dB that is 0.1 percent;
        // with a much smaller input the allowance would hide a wrong gain.
        ASSERT_GE(std::abs(sIn), 500) << "frame " << llFrame << " is too quiet to measure";
        // Decibels to an amplitude factor: -6 dB is 0.501, so an input of 1000 with no tolerance
        // gives 501.2 and the output has to be 501.
        const double dHigh = sIn * std::pow(10.0, (dGainDb + dToleranceDb) / 20.0);
        const double dLow = sIn * std::pow(10.0, (dGainDb - dToleranceDb) / 20.0);
        // A negative input swaps the bounds: -1000 at -20 dB within 0.02 gives dHigh -100.23 and
        // dLow -99.77. Hence the min and max.
        EXPECT_LE(std::min(dLow, dHigh) - 0.5, sOut) << "frame " << llFrame;
        EXPECT_GE(std::max(dLow, dHigh) + 0.5, sOut) << "frame " << llFrame;
    }

    // The filter is made with this object's address, and Last() gives the tests the processor
    // behind the filter.
    typename TKind::Factory m_Factory;
    // Both configurations take effect in Build; a change after that doesn't reach a source or sink
    // already created.
    CPushSource::Config m_SourceConfig;
    CRecordingSink::Config m_SinkConfig;
    IGraphBuilder* m_pGraph = nullptr;
    IMediaControl* m_pControl = nullptr;
    // Ended by releasing Filter() in TearDown, not by deleting this pointer.
    TFilterProbe<typename TKind::Filter>* m_pFilter = nullptr;
    IMediaParams* m_pParams = nullptr;
    CPushSource* m_pSource = nullptr;
    CRecordingSink* m_pSink = nullptr;
};

// Each typed test below runs once for each of these kinds.
typedef ::testing::Types<InPlaceKind, BufToBufKind> Kinds;
class KindNames
{
public:
    // The name takes the place of the type's index in the test's full name; the int is that index
    // and isn't needed.
    template <class T>
    static std::string GetName(int)
    {
        return std::is_same<T, InPlaceKind>::value ? "InPlace" : "BufToBuf";
    }
};
TYPED_TEST_SUITE(MediaParamsGraphTest, Kinds, KindNames);

TYPED_TEST(MediaParamsGraphTest, SetParamChangesTheOutputFromTheNextBuffer)
{
    // Eight buffers of 441 frames.
    this->m_SourceConfig.m_llTotalFrames = 8 * 441;
    // Makes the paused sink keep its first sample, which is what WaitForHold waits for.
    this->m_SinkConfig.m_bHoldWhilePaused = true;
    this->Build();
    // The first buffer is processed at 0 dB and held by the paused sink; the source's
    // thread waits in that delivery, so every later buffer comes after the change.
    ASSERT_TRUE(SUCCEEDED(this->m_pControl->Pause()));
    ASSERT_EQ(S_OK, this->m_pSink->WaitForHold(kWaitMs));
    ASSERT_EQ(S_OK, this->m_pParams->SetParam(ParamGain, -6.0f));
    // The new value is readable at once, while the sink still holds the buffer made with the old
    // one.
    MP_DATA value = 0;
    ASSERT_EQ(S_OK, this->m_pParams->GetParam(ParamGain, &value));
    EXPECT_EQ(-6.0f, value);
    this->RunToEnd();

    // Frame 400 lies in the first buffer, frames 0 to 440, processed before the change.
    this->ExpectGainAt(400, 0.0, 0.0);
    // Frames 541 and 741 are in the second buffer, 2222 in the sixth, and 3527 is the last of the
    // stream.
    for (LONGLONG llFrame : {441LL + 100, 441LL + 300, 5 * 441LL + 17, 8 * 441LL - 1})
        this->ExpectGainAt(llFrame, -6.0, 0.0);
}

// -20 dB to 0 dB over the first second, linear in dB: each frame within 0.02 dB of the
// ramp's value at that frame, where the value of its buffer's first frame would miss by
// up to 0.2 dB (buffers of 441 frames).
TYPED_TEST(MediaParamsGraphTest, AnEnvelopeGivesTheRampsLevelAtTheFrame)
{
    // One and a half seconds at 44100 Hz, so half a second follows the end of the ramp.
    this->m_SourceConfig.m_llTotalFrames = 66150;
    this->Build();
    MP_ENVELOPE_SEGMENT ramp = {0, kSecond, -20.0f, 0.0f, MP_CURVE_LINEAR, 0};
    ASSERT_EQ(S_OK, this->m_pParams->AddEnvelope(ParamGain, 1, &ramp));
    this->RunToEnd();

    // Frame 22480 should be at -20 + 20 * 22480 / 44100 = -9.80 dB. Its buffer starts at frame
    // 22050, where the ramp is at -10 dB, so one value per buffer would miss the tolerance.
    for (LONGLONG llFrame : {300LL, 11025LL + 220, 22050LL + 430, 30870LL + 400, 44099LL})
        this->ExpectGainAt(llFrame, -20.0 + 20.0 * llFrame / 44100.0, 0.02);
    // Past its end the ramp's last value stays in force.
    for (LONGLONG llFrame : {44100LL + 3, 60000LL}) this->ExpectGainAt(llFrame, 0.0, 0.0);
    // Starts at a value other than the expected 0, so that a call which writes nothing fails the
    // comparison.
    MP_DATA value = -1;
    ASSERT_EQ(S_OK, this->m_pParams->GetParam(ParamGain, &value));
    EXPECT_EQ(0.0f, value);
    // Split into runs: more processing calls than buffers, none longer than a buffer.
    EXPECT_GT(this->m_Factory.Last()->Runs().size(), 150u);
}

// A jump at frame 1000 lands on frame 1000, inside the third buffer.
TYPED_TEST(MediaParamsGraphTest, AJumpSegmentChangesTheValueAtItsFirstFrame)
{
    this->m_SourceConfig.m_llTotalFrames = 4410;
    this->Build();
    // Frame 1000 falls at 226757.37 units. The division truncates to 226757, just before the
    // frame, and the 1 makes it 226758; frame 999 is about 227 units earlier.
    const REFERENCE_TIME rtAt = 1000 * kSecond / 44100 + 1;
    // The segment ends at two seconds, well past this stream of a tenth of a second, so its end
    // plays no part.
    MP_ENVELOPE_SEGMENT jump = {rtAt, 2 * kSecond, 0.0f, -12.0f, MP_CURVE_JUMP, 0};
    ASSERT_EQ(S_OK, this->m_pParams->AddEnvelope(ParamGain, 1, &jump));
    this->RunToEnd();
    // Frames 999 and 1000 share the buffer of frames 882 to 1322, so both can only be right if
    // that buffer is processed in parts.
    this->ExpectGainAt(999, 0.0, 0.0);
    this->ExpectGainAt(1000, -12.0, 0.0);
    this->ExpectGainAt(4409, -12.0, 0.0);
}

TYPED_TEST(MediaParamsGraphTest, ASeekFlushesTheEnvelopes)
{
    // One second, with the drop below due at its middle, frame 22050.
    this->m_SourceConfig.m_llTotalFrames = 44100;
    this->m_SinkConfig.m_bHoldWhilePaused = true;
    this->Build();
    MP_ENVELOPE_SEGMENT drop = {kSecond / 2, 10 * kSecond, 0.0f, -20.0f, MP_CURVE_JUMP, 0};
    ASSERT_EQ(S_OK, this->m_pParams->AddEnvelope(ParamGain, 1, &drop));
    ASSERT_TRUE(SUCCEEDED(this->m_pControl->Pause()));
    ASSERT_EQ(S_OK, this->m_pSink->WaitForHold(kWaitMs));
    // The seek goes to the position where the stream began, so the same frames come again and only
    // the flush can change their level. NoPositioning leaves the stop position alone.
    LONGLONG llStart = 0;
    ASSERT_EQ(S_OK,
              this->m_pSource->OutputPin()->SetPositions(&llStart, AM_SEEKING_AbsolutePositioning,
                                                         nullptr, AM_SEEKING_NoPositioning));
    this->RunToEnd();
    // All three frames lie after the half second, where a surviving envelope would give -20 dB.
    for (LONGLONG llFrame : {22050LL + 100, 30000LL, 44000LL})
        this->ExpectGainAt(llFrame, 0.0, 0.0);
    MP_DATA value = -1;
    ASSERT_EQ(S_OK, this->m_pParams->GetParam(ParamGain, &value));
    EXPECT_EQ(0.0f, value);
}

// Shared by the test and the hammering thread. The test writes only m_bDone once the thread runs,
// and reads the counters after the thread has ended, so they need no lock.
struct HammerArgs
{
    IMediaParams* m_pParams;
    volatile LONG m_bDone;
    LONG m_cCalls;
    LONG m_cFailures;
};

// Values, envelopes and flushes from a thread of its own, as a host's automation would.
unsigned __stdcall Hammer(void* pv)
{
    HammerArgs& args = *static_cast<HammerArgs*>(pv);
    for (LONG i = 0; !args.m_bDone; ++i)
    {
        // Steps through the parameter's whole range: a remainder of 0 gives -60 dB, 50 gives -24
        // and 100 gives 12.
        const float fGain = -60.0f + 72.0f * static_cast<float>(i % 101) / 100.0f;
        // Ramps of 0.3 seconds starting every tenth from 0 to 4.9 seconds, spread over the five
        // seconds of the stream. The end value stays in range too: -60 leads to 10 and 12 to -2.
        MP_ENVELOPE_SEGMENT ramp = {(i % 50) * kSecond / 10,
                                    (i % 50 + 3) * kSecond / 10,
                                    fGain,
                                    -fGain / 6.0f,
                                    MP_CURVE_SINE,
                                    0};
        MP_DATA value = 0;
        // Every seventh pass flushes 0 to 10 seconds, which covers all the ramps, so the 64
        // segments a parameter can take don't run out. An envelope may move the value between
        // SetParam and GetParam, so only its range is checked.
        const bool bOk =
            SUCCEEDED(args.m_pParams->SetParam(ParamGain, fGain)) &&
            SUCCEEDED(args.m_pParams->AddEnvelope(ParamGain, 1, &ramp)) &&
            (i % 7 != 0 || SUCCEEDED(args.m_pParams->FlushEnvelope(kAllParams, 0, 10 * kSecond))) &&
            SUCCEEDED(args.m_pParams->GetParam(ParamGain, &value)) && value >= -60.0f &&
            value <= 12.0f;
        args.m_cFailures += bOk ? 0 : 1;
        ++args.m_cCalls;
        // Gives up the rest of the time slice now and then, so the streaming thread gets its turn.
        if (i % 16 == 0) Sleep(0);
    }
    return 0;
}

TYPED_TEST(MediaParamsGraphTest, ValuesAndEnvelopesChangedFromAnotherThreadWhileStreamingAreSafe)
{
    this->m_SourceConfig.m_llTotalFrames = 5 * 44100;
    this->Build();
    HammerArgs args = {this->m_pParams, 0, 0, 0};
    HANDLE hThread =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, Hammer, &args, 0, nullptr));
    ASSERT_NE(nullptr, hThread);
    this->RunToEnd();
    // Ends the thread's loop, once the whole stream has been processed under its calls.
    InterlockedExchange(&args.m_bDone, 1);
    // The thread works on args, which lives on this stack, so it has to be gone before the
    // counters are read and the test returns.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hThread, kWaitMs));
    CloseHandle(hThread);
    EXPECT_LT(0, args.m_cCalls);
    EXPECT_EQ(0, args.m_cFailures);
    // Five seconds at 4 bytes a frame, 882000 bytes: no frame was lost or added.
    EXPECT_EQ(static_cast<size_t>(5 * 44100 * 4), this->m_pSink->Data().size());
    // Each processing run has to have seen a gain within the declared range, whatever the other
    // thread was doing.
    for (const CParameterGain::Run& run : this->m_Factory.Last()->Runs())
        ASSERT_TRUE(run.m_fGainDb >= -60.0f && run.m_fGainDb <= 12.0f) << run.m_fGainDb;
}

// Parameter values belong to the plug-in's state as it defines it: this processor keeps
// none, so the stream is the version header alone, whatever the values.
TYPED_TEST(MediaParamsGraphTest, TheStoredStreamCarriesNothingTheLibraryAddsForParameters)
{
    IPersistStream* pPersist = nullptr;
    ASSERT_EQ(S_OK, this->m_pFilter->Filter()->QueryInterface(IID_IPersistStream,
                                                              reinterpret_cast<void**>(&pPersist)));
    // Saves to a fresh memory stream and returns exactly the bytes written, so that two states can
    // be compared.
    auto saved = [&]
    {
        IStream* pStream = nullptr;
        // TRUE frees the memory with the stream's last Release.
        EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &pStream));
        EXPECT_EQ(S_OK, pPersist->Save(pStream, FALSE));
        STATSTG stat = {};
        EXPECT_EQ(S_OK, pStream->Stat(&stat, STATFLAG_NONAME));
        std::vector<BYTE> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
        // Save leaves the position at the end, so the stream is rewound before reading.
        LARGE_INTEGER zero = {};
        pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
        ULONG cbRead = 0;
        pStream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &cbRead);
        pStream->Release();
        return bytes;
    };
    const std::vector<BYTE> before = saved();
    ULARGE_INTEGER cbMax = {};
    EXPECT_EQ(S_OK, pPersist->GetSizeMax(&cbMax));
    EXPECT_EQ(24u, cbMax.QuadPart);
    EXPECT_EQ(24u, before.size());
    ASSERT_EQ(S_OK, this->m_pParams->SetParam(ParamGain, -12.0f));
    // The gain is now -12 dB instead of its former value, yet the bytes are the same.
    EXPECT_EQ(before, saved());
    pPersist->Release();
}

// Documented answers of IMediaParamInfo and IMediaParams, against the declaration.
TYPED_TEST(MediaParamsGraphTest, ParamInfoMatchesTheDeclaration)
{
    IMediaParamInfo* pInfo = nullptr;
    ASSERT_EQ(S_OK, this->m_pFilter->Filter()->QueryInterface(IID_IMediaParamInfo,
                                                              reinterpret_cast<void**>(&pInfo)));
    // A start value that can't be mistaken for a count, should the call leave it unwritten.
    DWORD dwCount = 0xDEADBEEF;
    EXPECT_EQ(S_OK, pInfo->GetParamCount(&dwCount));
    EXPECT_EQ(static_cast<DWORD>(kParameterGainCount), dwCount);
    EXPECT_EQ(E_POINTER, pInfo->GetParamCount(nullptr));

    struct Expected
    {
        MP_TYPE m_eType;
        MP_CAPS m_Caps;
        const WCHAR* m_pUnit;
    };
    // In order of parameter index. The boolean and the enumeration can only jump; the float and
    // integer parameters take every curve.
    const Expected expected[kParameterGainCount] = {
        {MPT_FLOAT, kCapsAllCurves, L"dB"}, {MPT_INT, kCapsAllCurves, L""},
        {MPT_BOOL, kCapsCurveJump, L""},    {MPT_ENUM, kCapsCurveJump, L""},
        {MPT_FLOAT, kCapsAllCurves, L"Hz"},
    };
    for (LONG i = 0; i < kParameterGainCount; ++i)
    {
        const PlugInParameterInfo& declared = CParameterGain::Declared(i);
        MP_PARAMINFO info;
        // Fills the structure with a pattern, so a field the call leaves unset doesn't pass for a
        // zero or an empty string.
        std::memset(&info, 0xCD, sizeof(info));
        ASSERT_EQ(S_OK, pInfo->GetParamInfo(i, &info)) << i;
        EXPECT_EQ(expected[i].m_eType, info.mpType) << i;
        EXPECT_EQ(expected[i].m_Caps, info.mopCaps) << i;
        EXPECT_EQ(declared.fMinimum, info.mpdMinValue) << i;
        EXPECT_EQ(declared.fMaximum, info.mpdMaxValue) << i;
        // The neutral value reported is the declared default.
        EXPECT_EQ(declared.fDefault, info.mpdNeutralValue) << i;
        EXPECT_EQ(0, wcscmp(declared.pName, info.szLabel)) << i;
        EXPECT_EQ(0, wcscmp(expected[i].m_pUnit, info.szUnitText)) << i;
    }
    MP_PARAMINFO info = {};
    // The count itself is the first index out of range.
    EXPECT_EQ(E_INVALIDARG, pInfo->GetParamInfo(kParameterGainCount, &info));
    EXPECT_EQ(E_POINTER, pInfo->GetParamInfo(0, nullptr));

    WCHAR* pText = nullptr;
    ASSERT_EQ(S_OK, pInfo->GetParamText(ParamMode, &pText));
    // Label, unit and then the enumeration's names, each with its own null. The two nulls after
    // Mode are the label's end and an empty unit.
    const WCHAR kModeText[] = L"Mode\0\0Soft\0Medium\0Hard\0";  // and the final null
    // Compared as memory, since a string comparison would stop at the first null; sizeof takes in
    // the literal's own closing null.
    EXPECT_EQ(0, std::memcmp(kModeText, pText, sizeof(kModeText)));
    // The text is allocated for the caller, who frees it with CoTaskMemFree.
    CoTaskMemFree(pText);
    ASSERT_EQ(S_OK, pInfo->GetParamText(ParamGain, &pText));
    const WCHAR kGainText[] = L"Gain\0dB\0";
    EXPECT_EQ(0, std::memcmp(kGainText, pText, sizeof(kGainText)));
    CoTaskMemFree(pText);
    // Starts as a non-null pointer to show that the refused call sets it to null.
    pText = static_cast<WCHAR*>(kPoisonPtr);
    EXPECT_EQ(E_INVALIDARG, pInfo->GetParamText(kParameterGainCount, &pText));
    EXPECT_EQ(nullptr, pText);
    EXPECT_EQ(E_POINTER, pInfo->GetParamText(0, nullptr));

    DWORD dwFormats = 0;
    EXPECT_EQ(S_OK, pInfo->GetNumTimeFormats(&dwFormats));
    EXPECT_EQ(1u, dwFormats);
    EXPECT_EQ(E_POINTER, pInfo->GetNumTimeFormats(nullptr));
    GUID format = GUID_NULL;
    EXPECT_EQ(S_OK, pInfo->GetSupportedTimeFormat(0, &format));
    EXPECT_TRUE(format == GUID_DspTimeReference);
    EXPECT_EQ(E_INVALIDARG, pInfo->GetSupportedTimeFormat(1, &format));
    EXPECT_EQ(E_POINTER, pInfo->GetSupportedTimeFormat(0, nullptr));
    // Cleared, so the answer of the previous call can't satisfy the comparison below.
    format = GUID_NULL;
    MP_TIMEDATA timeData = 0xDEADBEEF;
    EXPECT_EQ(S_OK, pInfo->GetCurrentTimeFormat(&format, &timeData));
    EXPECT_TRUE(format == GUID_DspTimeReference);
    EXPECT_EQ(E_POINTER, pInfo->GetCurrentTimeFormat(nullptr, &timeData));
    EXPECT_EQ(E_POINTER, pInfo->GetCurrentTimeFormat(&format, nullptr));
    pInfo->Release();
}

TYPED_TEST(MediaParamsGraphTest, ParamsRefuseWhatTheDeclarationDoesNotAllow)
{
    IMediaParams* p = this->m_pParams;
    MP_DATA value = 0;
    EXPECT_EQ(E_INVALIDARG, p->GetParam(kParameterGainCount, &value));
    EXPECT_EQ(E_POINTER, p->GetParam(0, nullptr));

    struct SetCase
    {
        const char* m_pName;
        DWORD m_dwIndex;
        float m_fValue;
        HRESULT m_hr;
    };
    // The cases run in order on one filter, each from the state the last one left: the 12.5 that
    // is refused has to leave the -60 set just before it.
    const SetCase cases[] = {
        {"the maximum", ParamGain, 12.0f, S_OK},
        {"the minimum", ParamGain, -60.0f, S_OK},
        {"above the range", ParamGain, 12.5f, E_INVALIDARG},
        {"below the range", ParamCutoff, 19.0f, E_INVALIDARG},
        {"not a number", ParamGain, std::nanf(""), E_INVALIDARG},
        {"an integer", ParamSteps, 3.0f, S_OK},
        {"a fraction for an integer", ParamSteps, 3.5f, E_INVALIDARG},
        {"a boolean 2", ParamBypass, 2.0f, E_INVALIDARG},
        {"a label's value", ParamMode, 2.0f, S_OK},
        {"an index out of range", kParameterGainCount, 0.0f, E_INVALIDARG},
    };
    for (const SetCase& c : cases)
    {
        // Read from the processor itself before the call. An index out of range reads parameter 0
        // instead, and its value isn't used.
        const float fBefore = this->m_Factory.Last()->GetParameter(
            c.m_dwIndex < kParameterGainCount ? c.m_dwIndex : 0);
        EXPECT_EQ(c.m_hr, p->SetParam(c.m_dwIndex, c.m_fValue)) << c.m_pName;
        if (c.m_dwIndex >= kParameterGainCount) continue;
        ASSERT_EQ(S_OK, p->GetParam(c.m_dwIndex, &value));
        // An accepted value reads back exactly; a refused one leaves the old value in place.
        EXPECT_EQ(c.m_hr == S_OK ? c.m_fValue : fBefore, value) << c.m_pName;
    }

    MP_ENVELOPE_SEGMENT segment = {0, kSecond, -20.0f, 0.0f, MP_CURVE_LINEAR, 0};
    EXPECT_EQ(E_POINTER, p->AddEnvelope(ParamGain, 1, nullptr));
    EXPECT_EQ(E_INVALIDARG, p->AddEnvelope(kParameterGainCount, 1, &segment));
    MP_ENVELOPE_SEGMENT backwards = {kSecond, 0, -20.0f, 0.0f, MP_CURVE_LINEAR, 0};
    EXPECT_EQ(E_INVALIDARG, p->AddEnvelope(ParamGain, 1, &backwards));
    // The end value of 30 is above the gain's maximum of 12, though the start value is allowed.
    MP_ENVELOPE_SEGMENT outside = {0, kSecond, -20.0f, 30.0f, MP_CURVE_LINEAR, 0};
    EXPECT_EQ(E_INVALIDARG, p->AddEnvelope(ParamGain, 1, &outside));
    // Both values are allowed for a boolean, so it is the linear curve that is refused.
    MP_ENVELOPE_SEGMENT rampedSwitch = {0, kSecond, 0.0f, 1.0f, MP_CURVE_LINEAR, 0};
    EXPECT_EQ(E_INVALIDARG, p->AddEnvelope(ParamBypass, 1, &rampedSwitch));
    EXPECT_EQ(E_INVALIDARG, p->FlushEnvelope(kParameterGainCount, 0, kSecond));
    EXPECT_EQ(S_OK, p->FlushEnvelope(kAllParams, 0, kSecond));

    // Fixed tables: a parameter takes 64 segments, and a call that would pass that adds
    // none.
    MP_ENVELOPE_SEGMENT many[65];
    // Half-second segments, one starting each second, so no two overlap and each needs an entry of
    // its own.
    for (LONG i = 0; i < 65; ++i)
        many[i] = {i * kSecond, i * kSecond + kSecond / 2, 0.0f, -1.0f, MP_CURVE_LINEAR, 0};
    EXPECT_EQ(E_OUTOFMEMORY, p->AddEnvelope(ParamGain, 65, many));
    // All 64 fit, which shows that the refused call above left none of its 65 behind.
    EXPECT_EQ(S_OK, p->AddEnvelope(ParamGain, 64, many));
    EXPECT_EQ(E_OUTOFMEMORY, p->AddEnvelope(ParamGain, 1, &many[64]));
    // Covers the last segment's end at 63.5 seconds, so the table is empty and the segment refused
    // before is now taken.
    EXPECT_EQ(S_OK, p->FlushEnvelope(ParamGain, 0, 100 * kSecond));
    EXPECT_EQ(S_OK, p->AddEnvelope(ParamGain, 1, &many[64]));

    // Reference time is the one format GetNumTimeFormats counts, so any other GUID is refused.
    EXPECT_EQ(S_OK, p->SetTimeFormat(GUID_DspTimeReference, 0));
    EXPECT_EQ(E_INVALIDARG, p->SetTimeFormat(GUID_NULL, 0));
}
}  // namespace
