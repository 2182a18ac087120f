// An asynchronous plug-in built for Microsoft's ABI delivers from a thread of its own
// through DShowProxy.dll's CAsyncOutput exports, in a real graph: all of a stream, and
// across a seek that flushes the graph while the sink holds a sample.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <vector>

#include "ComScope.h"
#include "PinSearch.h"
#include "PushSource.h"
#include "PushSourcePin.h"
#include "RecordingSink.h"
#include "RecordingSinkPin.h"

// The plug-in's own interface, as it declares it (external linkage, see MsvcPlugInTest).
struct IMsvcAsyncProbe : public IUnknown
{
    virtual LONG STDMETHODCALLTYPE Calls(int nWhich) = 0;
    virtual LONG STDMETHODCALLTYPE References() = 0;
};

namespace
{
const CLSID CLSID_MsvcAsync = {
    0x8D3C21A4, 0x6F0B, 0x4E7D, {0x9A, 0x52, 0x3C, 0x18, 0xE0, 0x7B, 0x5F, 0x91}};
const IID IID_IMsvcAsyncProbe = {
    0x2E6B9F13, 0x7C45, 0x4A08, {0xB1, 0xD2, 0x95, 0xE4, 0xC3, 0xA7, 0x0F, 0x6B}};
enum MsvcAsyncCall
{
    CALL_SET_OUTPUT_PIN,
    CALL_START,
    CALL_STOP,
    CALL_SAMPLES,
    CALL_DELIVERED,
    CALL_REFUSED,
    CALL_END_OF_STREAM,
    CALL_DROPPED,
    CALL_PIN_CHANGED,
    CALL_STOP_TIMEOUT,
    CALL_COUNT,
};

const DWORD kWaitMs = 10000;

typedef HRESULT(STDAPICALLTYPE* PFNDllGetClassObject)(REFCLSID, REFIID, void**);
typedef HRESULT(STDAPICALLTYPE* PFNAddResult)();

// A graph of push source, the plug-in's filter and a recording sink, connected.
class MsvcAsyncPlugIn : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_hPlugIn = LoadLibraryW(L"MsvcAsyncPlugIn.dll"); }

    void Build(const CPushSource::Config& source, const CRecordingSink::Config& sink)
    {
        ASSERT_NE(nullptr, s_hPlugIn) << GetLastError();
        PFNAddResult pfnAddResult = reinterpret_cast<PFNAddResult>(
            reinterpret_cast<void*>(GetProcAddress(s_hPlugIn, "MsvcAsyncPlugInAddResult")));
        ASSERT_NE(nullptr, pfnAddResult);
        ASSERT_EQ(S_OK, pfnAddResult());
        PFNDllGetClassObject pfnGetClassObject = reinterpret_cast<PFNDllGetClassObject>(
            reinterpret_cast<void*>(GetProcAddress(s_hPlugIn, "DllGetClassObject")));
        ASSERT_NE(nullptr, pfnGetClassObject);
        IClassFactory* pClassFactory = nullptr;
        ASSERT_EQ(S_OK, pfnGetClassObject(CLSID_MsvcAsync, IID_IClassFactory,
                                          reinterpret_cast<void**>(&pClassFactory)));
        ASSERT_EQ(S_OK, pClassFactory->CreateInstance(nullptr, IID_IBaseFilter,
                                                      reinterpret_cast<void**>(&m_pFilter)));
        EXPECT_EQ(0u, pClassFactory->Release());
        ASSERT_EQ(S_OK, m_pFilter->QueryInterface(IID_IMsvcAsyncProbe,
                                                  reinterpret_cast<void**>(&m_pProbe)));
        for (int n = 0; n < CALL_COUNT; ++n) m_acBefore[n] = m_pProbe->Calls(n);

        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, reinterpret_cast<void**>(&m_pGraph)));
        ASSERT_EQ(S_OK, CPushSource::Create(source, &m_pSource));
        ASSERT_EQ(S_OK, CRecordingSink::Create(sink, &m_pSink));
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSource, L"Source"));
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pFilter, L"Plug-in"));
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSink, L"Sink"));
        m_pIn = FindPinByDirection(m_pFilter, PINDIR_INPUT);
        m_pOut = FindPinByDirection(m_pFilter, PINDIR_OUTPUT);
        ASSERT_NE(nullptr, m_pIn);
        ASSERT_NE(nullptr, m_pOut);
        ASSERT_EQ(S_OK, m_pGraph->ConnectDirect(m_pSource->OutputPin(), m_pIn, nullptr));
        ASSERT_EQ(S_OK, m_pGraph->ConnectDirect(m_pOut, m_pSink->InputPin(), nullptr));
        ASSERT_EQ(S_OK, m_pGraph->QueryInterface(IID_IMediaControl,
                                                 reinterpret_cast<void**>(&m_pControl)));
    }
    void TearDown() override
    {
        if (m_pControl)
        {
            EXPECT_EQ(S_OK, m_pControl->Stop());
            m_pControl->Release();
        }
        if (m_pIn) m_pIn->Release();
        if (m_pOut) m_pOut->Release();
        if (m_pGraph)
        {
            EXPECT_EQ(0u, m_pGraph->Release());
        }
        if (m_pFilter)
        {
            EXPECT_EQ(0u, m_pFilter->Release());
        }
        if (m_pSource)
        {
            EXPECT_EQ(0u, m_pSource->Release());
        }
        if (m_pSink)
        {
            EXPECT_EQ(0u, m_pSink->Release());
        }
        if (m_pProbe)
        {
            EXPECT_EQ(0, Calls(CALL_STOP_TIMEOUT));
            EXPECT_EQ(0, Calls(CALL_PIN_CHANGED));
            EXPECT_EQ(0, Calls(CALL_DROPPED));
            // Every start was preceded by the pin's hand-over.
            EXPECT_EQ(Calls(CALL_START), Calls(CALL_SET_OUTPUT_PIN));
            EXPECT_EQ(1, m_pProbe->References());
            EXPECT_EQ(0u, m_pProbe->Release());
        }
    }
    // Calls since Build.
    LONG Calls(int nWhich) { return m_pProbe->Calls(nWhich) - m_acBefore[nWhich]; }
    // Bytes of the samples after the last flush.
    static LONGLONG BytesAfterFlush(const std::vector<CRecordingSink::Event>& events)
    {
        LONGLONG cb = 0;
        for (const CRecordingSink::Event& e : events)
        {
            if (e.m_eKind == CRecordingSink::EventEndFlush)
                cb = 0;
            else if (e.m_eKind == CRecordingSink::EventSample)
                cb += e.m_cbData;
        }
        return cb;
    }

    static HMODULE s_hPlugIn;
    CComScope m_com;
    IBaseFilter* m_pFilter = nullptr;
    IMsvcAsyncProbe* m_pProbe = nullptr;
    IGraphBuilder* m_pGraph = nullptr;
    IMediaControl* m_pControl = nullptr;
    CPushSource* m_pSource = nullptr;
    CRecordingSink* m_pSink = nullptr;
    IPin* m_pIn = nullptr;
    IPin* m_pOut = nullptr;
    LONG m_acBefore[CALL_COUNT] = {};
};

HMODULE MsvcAsyncPlugIn::s_hPlugIn = nullptr;

TEST_F(MsvcAsyncPlugIn, ItsThreadDeliversTheWholeStreamAndTheEndOfStream)
{
    CPushSource::Config source;
    source.m_llTotalFrames = 44100;
    CRecordingSink::Config sink;
    sink.m_bRecordData = true;
    Build(source, sink);
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_EQ(S_OK, m_pSink->WaitForEndOfStream(kWaitMs));
    EXPECT_EQ(S_OK, m_pControl->Stop());

    EXPECT_EQ(100, Calls(CALL_SAMPLES));
    EXPECT_EQ(1, Calls(CALL_END_OF_STREAM));
    EXPECT_EQ(0, Calls(CALL_REFUSED));
    EXPECT_EQ(Calls(CALL_DELIVERED), m_pSink->Count(CRecordingSink::EventSample));
    EXPECT_EQ(1, m_pSink->Count(CRecordingSink::EventEndOfStream));
    std::vector<BYTE> sent(44100 * 4);
    CPushSource::Render(source, 0, 44100, sent.data());
    const std::vector<BYTE> received = m_pSink->Data();
    ASSERT_EQ(sent.size(), received.size());
    const short* pSent = reinterpret_cast<const short*>(sent.data());
    const short* pGot = reinterpret_cast<const short*>(received.data());
    size_t cWrong = 0;
    for (size_t i = 0; i < sent.size() / 2; ++i) cWrong += pGot[i] != static_cast<short>(-pSent[i]);
    EXPECT_EQ(0u, cWrong);
}

// The sink holds the first sample while paused, so the plug-in's thread is blocked in
// its delivery when the seek flushes the graph; the flush must release it, the processor
// restart with the same pin, and the stream after the seek arrive whole.
TEST_F(MsvcAsyncPlugIn, ASeekFlushesThroughAHeldDeliveryAndTheStreamResumesFromThere)
{
    CPushSource::Config source;
    source.m_llTotalFrames = 44100;
    CRecordingSink::Config sink;
    sink.m_bHoldWhilePaused = true;
    sink.m_dwHoldTimeoutMs = kWaitMs;
    Build(source, sink);
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(SUCCEEDED(m_pControl->Pause()));
    ASSERT_EQ(S_OK, m_pSink->WaitForHold(kWaitMs));
    EXPECT_EQ(1, Calls(CALL_START));

    IMediaSeeking* pSeeking = nullptr;
    ASSERT_EQ(S_OK, m_pOut->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pSeeking)));
    REFERENCE_TIME tPosition = 5000000;
    EXPECT_EQ(S_OK, pSeeking->SetPositions(&tPosition, AM_SEEKING_AbsolutePositioning, nullptr,
                                           AM_SEEKING_NoPositioning));
    pSeeking->Release();
    ASSERT_EQ(S_OK, m_pSink->WaitForHold(kWaitMs));
    EXPECT_EQ(1, m_pSink->Count(CRecordingSink::EventBeginFlush));
    EXPECT_EQ(1, m_pSink->Count(CRecordingSink::EventEndFlush));
    EXPECT_EQ(2, Calls(CALL_START));
    EXPECT_EQ(1, Calls(CALL_STOP));

    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_EQ(S_OK, m_pSink->WaitForEndOfStream(kWaitMs));
    EXPECT_EQ(22050 * 4, BytesAfterFlush(m_pSink->Events()));
    // The thread has ended once the stop returned; its counts are complete.
    EXPECT_EQ(S_OK, m_pControl->Stop());
    EXPECT_EQ(2, Calls(CALL_STOP));
    EXPECT_EQ(1, Calls(CALL_END_OF_STREAM));
}
}  // namespace
