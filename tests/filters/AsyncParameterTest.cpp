// Parameters of an asynchronous processor, which takes each sample whole: an envelope
// applies per sample, with the value at the sample's first frame.
#include <gtest/gtest.h>

#include <medparam.h>

#include "FilterTestSupport.h"
#include "ParameterGain.h"

namespace
{
TEST(AsyncParameterTest, AnEnvelopeSetsTheValueAtEachSamplesFirstFrame)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    {
        TParameterGainFactory<IAsyncFactory, CParameterGainAsync> factory;
        HRESULT hr = E_FAIL;
        CAsyncFilter* pFilter = new CAsyncFilter(&factory, nullptr, &hr);
        ASSERT_EQ(S_OK, hr);
        pFilter->NonDelegatingAddRef();
        {
            CPushSource::Config source;
            source.m_llTotalFrames = 0;
            CDirectChain chain(pFilter, source, CRecordingSink::Config());
            ASSERT_EQ(S_OK, chain.Connect());
            IMemInputPin* pInput = nullptr;
            ASSERT_EQ(S_OK, chain.FilterInput()->QueryInterface(IID_IMemInputPin,
                                                                reinterpret_cast<void**>(&pInput)));
            IMediaParams* pParams = nullptr;
            ASSERT_EQ(S_OK, pFilter->NonDelegatingQueryInterface(
                                IID_IMediaParams, reinterpret_cast<void**>(&pParams)));
            // A ramp over the first two samples' frames, then a jump inside the fourth.
            const REFERENCE_TIME rtFrames441 = 100000;  // 441 frames at 44100
            MP_ENVELOPE_SEGMENT segments[] = {
                {0, 2 * rtFrames441, -20.0f, 0.0f, MP_CURVE_LINEAR, 0},
                {3 * rtFrames441 + rtFrames441 / 2, 100 * rtFrames441, 0.0f, -6.0f, MP_CURVE_JUMP,
                 0},
            };
            ASSERT_EQ(S_OK, pParams->AddEnvelope(ParamGain, 2, segments));
            ASSERT_EQ(S_OK, chain.Sink()->Pause());
            ASSERT_EQ(S_OK, pFilter->Pause());
            CSamplePool pool(1764);
            for (int i = 0; i < 5; ++i)
            {
                const REFERENCE_TIME rtStart = i * rtFrames441;
                const REFERENCE_TIME rtStop = rtStart + rtFrames441;
                IMediaSample* pSample = pool.Sample(1764, &rtStart, &rtStop);
                ASSERT_NE(nullptr, pSample);
                EXPECT_EQ(S_OK, pInput->Receive(pSample));
                pSample->Release();
            }
            const std::vector<CParameterGain::Run> runs = factory.Last()->Runs();
            ASSERT_EQ(5u, runs.size());
            const float expected[] = {-20.0f, -10.0f, 0.0f, 0.0f, -6.0f};
            for (int i = 0; i < 5; ++i)
            {
                EXPECT_EQ(441, runs[i].m_cFrames) << i;
                EXPECT_EQ(expected[i], runs[i].m_fGainDb) << i;
            }
            ASSERT_EQ(S_OK, pFilter->Stop());
            ASSERT_EQ(S_OK, chain.Sink()->Stop());
            pParams->Release();
            pInput->Release();
        }
        EXPECT_EQ(0u, pFilter->NonDelegatingRelease());
    }
    CoUninitialize();
}
}  // namespace
