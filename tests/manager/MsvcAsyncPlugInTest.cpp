// An asynchronous plug-in built for Microsoft's ABI delivers from a thread of its own
// through DShowProxy.dll's CAsyncOutput exports, in a real graph: all of a stream, and
// across a seek that flushes the graph while the sink holds a sample.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <vector>

#include "ComScope.h"
#include "MsvcPlugInHost.h"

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

// A graph of push source, the plug-in's filter and a recording sink, connected.
class MsvcAsyncPlugIn : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_hPlugIn = LoadLibraryW(L"MsvcAsyncPlugIn.dll"); }

    void Build(const CPushSource::Config& source, const CRecordingSink::Config& sink)
    {
        ASSERT_NE(nullptr, s_hPlugIn) << GetLastError();
        PFNResult pfnAddResult = Export<PFNResult>(s_hPlugIn, "MsvcAsyncPlugInAddResult");
        ASSERT_NE(nullptr, pfnAddResult);
        ASSERT_EQ(S_OK, pfnAddResult());
        PFNDllGetClassObject pfnGetClassObject =
            Export<PFNDllGetClassObject>(s_hPlugIn, "DllGetClassObject");
        ASSERT_NE(nullptr, pfnGetClassObject);
        IBaseFilter* pFilter = CreatePlugInFilter(pfnGetClassObject, CLSID_MsvcAsync);
        ASSERT_NE(nullptr, pFilter);
        ASSERT_EQ(S_OK, pFilter->QueryInterface(IID_IMsvcAsyncProbe,
                                                reinterpret_cast<void**>(&m_pProbe)));
        for (int n = 0; n < CALL_COUNT; ++n) m_acBefore[n] = m_pProbe->Calls(n);
        m_graph.Build(pFilter, source, sink);
        ASSERT_FALSE(HasFatalFailure());
        m_pControl = m_graph.Control();
        m_pSink = m_graph.Sink();
        m_pOut = m_graph.FilterOutput();
    }
    void TearDown() override
    {
        m_graph.Release();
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
    CPlugInGraph m_graph;
    IMsvcAsyncProbe* m_pProbe = nullptr;
    // The graph's, valid while it is built.
    IMediaControl* m_pControl = nullptr;
    CRecordingSink* m_pSink = nullptr;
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
    ExpectNegatedSource(source, 44100, m_pSink->Data());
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
