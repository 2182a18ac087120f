// A plug-in built for Microsoft's ABI that declares parameters: its filter describes
// them through IMediaParamInfo, and values set through IMediaParams, directly or by an
// envelope inside a buffer, reach its processing.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <medparam.h>

#include <cstring>

#include "ComScope.h"
#include "MsvcPlugInHost.h"

namespace
{
const CLSID CLSID_MsvcParamInPlace = {
    0x5B2E4D72, 0x93A0, 0x4C6F, {0x8E, 0x15, 0x7A, 0x0B, 0x3C, 0x9D, 0x2E, 0x48}};
const DWORD kWaitMs = 10000;

class MsvcParamPlugIn : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_hPlugIn = LoadLibraryW(L"MsvcParamPlugIn.dll"); }
    void SetUp() override
    {
        ASSERT_NE(nullptr, s_hPlugIn) << GetLastError();
        m_pfnGetClassObject = Export<PFNDllGetClassObject>(s_hPlugIn, "DllGetClassObject");
        ASSERT_NE(nullptr, m_pfnGetClassObject);
    }

    static HMODULE s_hPlugIn;
    PFNDllGetClassObject m_pfnGetClassObject = nullptr;
    CComScope m_com;
};

HMODULE MsvcParamPlugIn::s_hPlugIn = nullptr;

TEST_F(MsvcParamPlugIn, ItsFilterDescribesTheDeclaredParameters)
{
    PFNResult pfnAddResult = Export<PFNResult>(s_hPlugIn, "MsvcParamPlugInAddResult");
    ASSERT_NE(nullptr, pfnAddResult);
    EXPECT_EQ(S_OK, pfnAddResult());
    IBaseFilter* pFilter = CreatePlugInFilter(m_pfnGetClassObject, CLSID_MsvcParamInPlace);
    ASSERT_NE(nullptr, pFilter);
    IMediaParamInfo* pInfo = nullptr;
    ASSERT_EQ(S_OK, pFilter->QueryInterface(IID_IMediaParamInfo, reinterpret_cast<void**>(&pInfo)));
    DWORD dwCount = 0;
    EXPECT_EQ(S_OK, pInfo->GetParamCount(&dwCount));
    EXPECT_EQ(3u, dwCount);

    MP_PARAMINFO info = {};
    ASSERT_EQ(S_OK, pInfo->GetParamInfo(0, &info));
    EXPECT_EQ(MPT_FLOAT, info.mpType);
    EXPECT_EQ(0.0f, info.mpdMinValue);
    EXPECT_EQ(2.0f, info.mpdMaxValue);
    EXPECT_EQ(1.0f, info.mpdNeutralValue);
    EXPECT_STREQ(L"Level", info.szLabel);
    EXPECT_STREQ(L"x", info.szUnitText);
    ASSERT_EQ(S_OK, pInfo->GetParamInfo(1, &info));
    EXPECT_EQ(MPT_BOOL, info.mpType);
    ASSERT_EQ(S_OK, pInfo->GetParamInfo(2, &info));
    EXPECT_EQ(MPT_ENUM, info.mpType);
    WCHAR* pText = nullptr;
    ASSERT_EQ(S_OK, pInfo->GetParamText(2, &pText));
    const WCHAR kText[] = L"Shape\0\0Flat\0Round\0";
    EXPECT_EQ(0, std::memcmp(kText, pText, sizeof(kText)));
    CoTaskMemFree(pText);
    EXPECT_EQ(E_INVALIDARG, pInfo->GetParamInfo(3, &info));
    pInfo->Release();
    EXPECT_EQ(0u, pFilter->Release());
}

// Level 0.5 and Invert set before the run; from frame 2205 (0.05 s, inside the sixth
// buffer) an envelope jumps the level to 2.
TEST_F(MsvcParamPlugIn, ValuesAndAnEnvelopeReachItsProcessing)
{
    CPushSource::Config sourceConfig;
    sourceConfig.m_cFramesPerBuffer = 441;
    sourceConfig.m_llTotalFrames = 4410;
    CRecordingSink::Config sinkConfig;
    sinkConfig.m_bRecordData = true;
    IBaseFilter* pFilter = CreatePlugInFilter(m_pfnGetClassObject, CLSID_MsvcParamInPlace);
    ASSERT_NE(nullptr, pFilter);
    IMediaParams* pParams = nullptr;
    ASSERT_EQ(S_OK, pFilter->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&pParams)));
    ASSERT_EQ(S_OK, pParams->SetParam(0, 0.5f));
    ASSERT_EQ(S_OK, pParams->SetParam(1, 1.0f));
    MP_DATA value = 0;
    ASSERT_EQ(S_OK, pParams->GetParam(0, &value));
    EXPECT_EQ(0.5f, value);
    MP_ENVELOPE_SEGMENT jump = {500000, 10000000, 0.5f, 2.0f, MP_CURVE_JUMP, 0};
    ASSERT_EQ(S_OK, pParams->AddEnvelope(0, 1, &jump));

    CPlugInGraph graph;
    graph.Build(pFilter, sourceConfig, sinkConfig);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(SUCCEEDED(graph.Control()->Run()));
    EXPECT_EQ(S_OK, graph.Sink()->WaitForEndOfStream(kWaitMs));
    EXPECT_EQ(S_OK, graph.Control()->Stop());

    std::vector<BYTE> sent(4410 * 4);
    CPushSource::Render(sourceConfig, 0, 4410, sent.data());
    const std::vector<BYTE> received = graph.Sink()->Data();
    ASSERT_EQ(sent.size(), received.size());
    const short* pSent = reinterpret_cast<const short*>(sent.data());
    const short* pGot = reinterpret_cast<const short*>(received.data());
    size_t cWrong = 0;
    for (size_t i = 0; i < sent.size() / 2; ++i)
    {
        float f = pSent[i] * (i / 2 < 2205 ? -0.5f : -2.0f);
        f = f > 32767.0f ? 32767.0f : (f < -32768.0f ? -32768.0f : f);
        cWrong += pGot[i] != static_cast<short>(f);
    }
    EXPECT_EQ(0u, cWrong);
    ASSERT_EQ(S_OK, pParams->GetParam(0, &value));
    EXPECT_EQ(2.0f, value);
    pParams->Release();
    graph.Release();
}
}  // namespace
