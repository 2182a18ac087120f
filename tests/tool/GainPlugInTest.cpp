// The gain sample as a filter: its control interface through the filter, exact float
// scaling, rounded and saturated 16-bit output, and its state block through
// IPersistStream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "ComScope.h"
#include "FilterStream.h"
#include "GainControl.h"
#include "PlugInLibrary.h"
#include "PushSource.h"

namespace
{
// Tests the gain plug-in through its filter and two interfaces queried from it, IGainControl for
// the gain and IPersistStream for saved state. The GainPlugIn fixture makes a fresh filter for
// each test and checks at the end that its last reference is gone. The streaming tests send a
// signal through StreamThroughFilter, render the same signal again with CPushSource::Render and
// compare sample by sample. The state tests build or read the saved bytes by hand, so they fix the
// stored layout as well as the values.
const CPlugInLibrary& GainLibrary()
{
    static CPlugInLibrary s_library(L"ExampleGain.dll");
    return s_library;
}

class GainPlugIn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(m_com.Result()));
        ASSERT_TRUE(GainLibrary().IsLoaded());
        ASSERT_EQ(S_OK, GainLibrary().CreateFilter(CLSID_GainExample, &m_pFilter));
        ASSERT_EQ(S_OK,
                  m_pFilter->QueryInterface(IID_IGainControl, reinterpret_cast<void**>(&m_pGain)));
    }
    // Runs even when SetUp stopped at a failed assertion, hence the null checks. The control
    // reference goes first, so the filter's Release must return 0; another count means that
    // something, such as a filter graph, still holds it.
    void TearDown() override
    {
        if (m_pGain != nullptr)
        {
            m_pGain->Release();
        }
        if (m_pFilter != nullptr)
        {
            EXPECT_EQ(0u, m_pFilter->Release());
        }
    }

    double GainDb()
    {
        // NaN equals nothing, itself included, so if GetGainDb does not write the value, the
        // caller's comparison fails too.
        double dGainDb = std::numeric_limits<double>::quiet_NaN();
        EXPECT_EQ(S_OK, m_pGain->GetGainDb(&dGainDb));
        return dGainDb;
    }

    // The filter's IPersistStream stream for a block, and Load's answer for it.
    HRESULT LoadState(const std::vector<BYTE>& block)
    {
        std::vector<BYTE> stream;
        // The header is twelve characters of two bytes, low byte first: eleven '0' and a space, 24
        // bytes in all. The block follows at offset 24, where the state test also looks for it.
        for (int i = 0; i < 11; ++i) stream.insert(stream.end(), {'0', 0});
        stream.insert(stream.end(), {' ', 0});
        stream.insert(stream.end(), block.begin(), block.end());
        IPersistStream* pPersist = nullptr;
        IStream* pStream = nullptr;
        HRESULT hr =
            m_pFilter->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&pPersist));
        if (SUCCEEDED(hr)) hr = CreateStreamOnHGlobal(nullptr, TRUE, &pStream);
        if (SUCCEEDED(hr)) hr = pStream->Write(stream.data(), ULONG(stream.size()), nullptr);
        LARGE_INTEGER liZero = {};
        // Write left the position at the end, and Load reads from the current position, so it has
        // to go back to the start.
        if (SUCCEEDED(hr)) hr = pStream->Seek(liZero, STREAM_SEEK_SET, nullptr);
        if (SUCCEEDED(hr)) hr = pPersist->Load(pStream);
        if (pStream != nullptr) pStream->Release();
        if (pPersist != nullptr) pPersist->Release();
        return hr;
    }

    // Built with the fixture, so it exists before SetUp makes the filter and goes after TearDown
    // has released it.
    CComScope m_com;
    IBaseFilter* m_pFilter = nullptr;
    IGainControl* m_pGain = nullptr;
};

TEST_F(GainPlugIn, ControlInterfaceTakesGainsInsideItsRangeAndRefusesOthers)
{
    EXPECT_EQ(0.0, GainDb());
    struct SCase
    {
        double m_dGainDb;
        HRESULT m_hr;
    };
    // A refused gain must leave the last accepted one in place: after kGainDbMax, the four
    // refusals each have to read back kGainDbMax. The final 1.25 shows that the control still
    // takes values afterwards.
    const SCase kCases[] = {
        {-6.0, S_OK},
        {kGainDbMin, S_OK},
        {kGainDbMax, S_OK},
        {kGainDbMax + 0.001, E_INVALIDARG},
        {kGainDbMin - 0.001, E_INVALIDARG},
        {std::numeric_limits<double>::quiet_NaN(), E_INVALIDARG},
        {std::numeric_limits<double>::infinity(), E_INVALIDARG},
        {1.25, S_OK},
    };
    double dExpected = 0.0;
    for (const SCase& c : kCases)
    {
        EXPECT_EQ(c.m_hr, m_pGain->SetGainDb(c.m_dGainDb)) << c.m_dGainDb;
        if (c.m_hr == S_OK) dExpected = c.m_dGainDb;
        EXPECT_EQ(dExpected, GainDb()) << "after " << c.m_dGainDb;
    }
    EXPECT_EQ(E_POINTER, m_pGain->GetGainDb(nullptr));
}

TEST_F(GainPlugIn, FloatSamplesComeOutMultipliedByTheFactorExactly)
{
    ASSERT_EQ(S_OK, m_pGain->SetGainDb(-6.0));
    CPushSource::Config config;
    config.m_eFormat = CPushSource::FormatFloat32;
    config.m_eSignal = CPushSource::SignalSine;
    config.m_dAmplitude = 0.9;
    config.m_llTotalFrames = 4410;
    std::vector<BYTE> received;
    ASSERT_EQ(S_OK, StreamThroughFilter(m_pFilter, config, &received));

    std::vector<BYTE> sent(4410 * 8);
    CPushSource::Render(config, 0, 4410, sent.data());
    ASSERT_EQ(sent.size(), received.size());
    const float fFactor = GainDbToLinear(-6.0);
    const float* pIn = reinterpret_cast<const float*>(sent.data());
    const float* pOut = reinterpret_cast<const float*>(received.data());
    int cWrong = 0;
    for (size_t i = 0; i < sent.size() / 4; ++i)
    {
        const float fExpected = pIn[i] * fFactor;
        // Compares bits, which is stricter than ==: a zero of the wrong sign counts as wrong too.
        cWrong += std::memcmp(&fExpected, &pOut[i], 4) != 0;
    }
    EXPECT_EQ(0, cWrong);
}

TEST_F(GainPlugIn, SixteenBitSamplesAreRoundedAndSaturated)
{
    ASSERT_EQ(S_OK, m_pGain->SetGainDb(6.0));
    CPushSource::Config config;  // the full-range ramp, 16-bit stereo
    config.m_llTotalFrames = 44100;
    std::vector<BYTE> received;
    ASSERT_EQ(S_OK, StreamThroughFilter(m_pFilter, config, &received));

    std::vector<BYTE> sent(44100 * 4);
    CPushSource::Render(config, 0, 44100, sent.data());
    ASSERT_EQ(sent.size(), received.size());
    const double dFactor = GainDbToLinear(6.0);
    const SHORT* pIn = reinterpret_cast<const SHORT*>(sent.data());
    const SHORT* pOut = reinterpret_cast<const SHORT*>(received.data());
    int cWrong = 0;
    int cSaturated = 0;
    for (size_t i = 0; i < sent.size() / 2; ++i)
    {
        const double dExact = pIn[i] * dFactor;
        // At 6 dB the factor is about 1.995: an input of 16422 gives 32766.2 and must be rounded,
        // while 16423 gives 32768.2 and must come out as 32767. The choice is made on the
        // unrounded product, which does not wrap as a SHORT would.
        if (dExact >= 32767.0 || dExact <= -32768.0)
        {
            ++cSaturated;
            cWrong += pOut[i] != (dExact > 0 ? 32767 : -32768);
        }
        else
        {
            // Rounding to nearest is at most 0.5 off; the extra 0.01 leaves room for small
            // differences in the arithmetic.
            cWrong += std::fabs(pOut[i] - dExact) > 0.51;
        }
    }
    EXPECT_EQ(0, cWrong);
    EXPECT_LT(30000, cSaturated);  // the outer half of the ramp's values, doubled
}

TEST_F(GainPlugIn, StateIsAVersionedSixteenByteBlockAfterTheHeader)
{
    ASSERT_EQ(S_OK, m_pGain->SetGainDb(-7.5));
    IPersistStream* pPersist = nullptr;
    ASSERT_EQ(S_OK,
              m_pFilter->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&pPersist)));
    ULARGE_INTEGER uliMax = {};
    EXPECT_EQ(S_OK, pPersist->GetSizeMax(&uliMax));
    // 24 bytes of header and 16 of block.
    EXPECT_EQ(40u, uliMax.QuadPart);
    IStream* pStream = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &pStream));
    EXPECT_EQ(S_OK, pPersist->Save(pStream, TRUE));
    LARGE_INTEGER liZero = {};
    ULARGE_INTEGER uliEnd = {};
    ASSERT_EQ(S_OK, pStream->Seek(liZero, STREAM_SEEK_CUR, &uliEnd));
    ASSERT_EQ(40u, uliEnd.QuadPart);
    BYTE saved[40] = {};
    ASSERT_EQ(S_OK, pStream->Seek(liZero, STREAM_SEEK_SET, nullptr));
    ASSERT_EQ(S_OK, pStream->Read(saved, 40, nullptr));
    pStream->Release();
    pPersist->Release();

    // The version is a 4-byte 1 with its low byte first, and the gain fills bytes 8 to 15 as a
    // double. Comparing raw bytes catches a change of layout that a save and load by the same code
    // would hide.
    BYTE expected[16] = {'G', 'A', 'I', 'N', 1, 0, 0, 0};
    const double dGainDb = -7.5;
    std::memcpy(expected + 8, &dGainDb, 8);
    EXPECT_EQ(0, std::memcmp(saved + 24, expected, 16));
}

// Sets the gain back and forth on a thread of its own until told to stop.
DWORD WINAPI ToggleGain(void* pv)
{
    auto* pArgs = static_cast<std::pair<IGainControl*, volatile LONG*>*>(pv);
    // Even rounds set -6 and odd ones -12, the two gains whose factors the test accepts.
    for (LONG i = 0; *pArgs->second == 0; ++i)
    {
        pArgs->first->SetGainDb((i & 1) != 0 ? -12.0 : -6.0);
    }
    return 0;
}

TEST_F(GainPlugIn, GainChangedWhileStreamingAppliesToWholeBuffers)
{
    ASSERT_EQ(S_OK, m_pGain->SetGainDb(-6.0));
    CPushSource::Config config;
    config.m_eFormat = CPushSource::FormatFloat32;
    config.m_eSignal = CPushSource::SignalSine;
    config.m_dFrequency = 1001.0;
    config.m_llTotalFrames = 44100;
    config.m_cFramesPerBuffer = 441;
    volatile LONG lStop = 0;
    std::pair<IGainControl*, volatile LONG*> args(m_pGain, &lStop);
    HANDLE hThread = CreateThread(nullptr, 0, ToggleGain, &args, 0, nullptr);
    ASSERT_NE(nullptr, hThread);
    std::vector<BYTE> received;
    const HRESULT hr = StreamThroughFilter(m_pFilter, config, &received);
    // The thread works with args, lStop and m_pGain, so it is told to stop and waited for before
    // hr is asserted: a failed assertion returns from the test at once, and the locals would go
    // while the thread still used them.
    InterlockedExchange(&lStop, 1);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hThread, 10000));
    CloseHandle(hThread);
    ASSERT_EQ(S_OK, hr);

    std::vector<BYTE> sent(44100 * 8);
    CPushSource::Render(config, 0, 44100, sent.data());
    ASSERT_EQ(sent.size(), received.size());
    const float fFactors[2] = {GainDbToLinear(-6.0), GainDbToLinear(-12.0)};
    const float* pIn = reinterpret_cast<const float*>(sent.data());
    const float* pOut = reinterpret_cast<const float*>(received.data());
    int cForeign = 0;  // samples scaled by neither factor
    int cMixed = 0;    // buffers with samples of both factors
    const size_t cSamplesPerBuffer = 441 * 2;
    // 44100 frames in buffers of 441 are 100 whole buffers of 882 samples, so the inner loop ends
    // exactly at the last sample.
    for (size_t iStart = 0; iStart < sent.size() / 4; iStart += cSamplesPerBuffer)
    {
        bool bSeen[2] = {false, false};
        for (size_t i = iStart; i < iStart + cSamplesPerBuffer; ++i)
        {
            const bool bFirst = pOut[i] == pIn[i] * fFactors[0];
            const bool bSecond = pOut[i] == pIn[i] * fFactors[1];
            cForeign += !bFirst && !bSecond;
            // A zero sample matches both factors and tells nothing about the gain in use, so just
            // the samples that match one factor count towards mixing.
            if (bFirst != bSecond)
            {
                bSeen[bFirst ? 0 : 1] = true;
            }
        }
        cMixed += bSeen[0] && bSeen[1];
    }
    EXPECT_EQ(0, cForeign);
    EXPECT_EQ(0, cMixed);
}

// A 16-byte block: magic, version, gain.
std::vector<BYTE> Block(const char* pMagic, DWORD dwVersion, double dGainDb)
{
    // Packed without gaps, 4 + 4 + 8 bytes. Nothing is checked here, which lets the load test
    // build blocks that must be refused; pMagic has to point to at least 4 bytes.
    std::vector<BYTE> block(16);
    std::memcpy(block.data(), pMagic, 4);
    std::memcpy(block.data() + 4, &dwVersion, 4);
    std::memcpy(block.data() + 8, &dGainDb, 8);
    return block;
}

TEST_F(GainPlugIn, LoadTakesItsOwnBlocksAndRefusesAnyOtherLeavingTheGainAlone)
{
    struct SCase
    {
        const char* m_pLabel;
        std::vector<BYTE> m_Block;
        HRESULT m_hr;
        double m_dGainAfter;
    };
    const SCase kCases[] = {
        {"valid block", Block("GAIN", 1, -12.0), S_OK, -12.0},
        {"wrong magic", Block("GAIM", 1, -12.0), E_FAIL, 3.0},
        {"unknown version", Block("GAIN", 2, -12.0), E_FAIL, 3.0},
        {"gain not a number", Block("GAIN", 1, std::numeric_limits<double>::quiet_NaN()), E_FAIL,
         3.0},
        {"gain above the range", Block("GAIN", 1, 30.0), E_FAIL, 3.0},
        {"gain below the range", Block("GAIN", 1, -200.0), E_FAIL, 3.0},
        {"all zero bytes", std::vector<BYTE>(16, 0), E_FAIL, 3.0},
    };
    for (const SCase& c : kCases)
    {
        // Each case starts from 3, a gain that none of the blocks holds, so 3 afterwards means the
        // block changed nothing and -12 that it was applied.
        ASSERT_EQ(S_OK, m_pGain->SetGainDb(3.0));
        EXPECT_EQ(c.m_hr, LoadState(c.m_Block)) << c.m_pLabel;
        EXPECT_EQ(c.m_dGainAfter, GainDb()) << c.m_pLabel;
    }
}
}  // namespace
