// The first IMediaSeeking query on the filter's output pin, made from downstream on the
// streaming thread while Stop holds the filter-state lock and waits for the stream to
// leave the filter: a renderer asks for the position at end of stream or in Receive.
#include <gtest/gtest.h>

#include <atomic>

#include "ReliabilityGraph.h"

namespace
{
struct SeekingCase
{
    const char* m_pLabel;
    CRecordingSink::EventKind m_eKind;  // where the sink asks
};

// Signals, and waits for, events the test makes; each is closed with the scope.
class CEvent
{
public:
    CEvent() : m_h(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~CEvent() { CloseHandle(m_h); }
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;
    HANDLE Handle() const { return m_h; }
    bool WaitFor(DWORD dwMs) const { return WaitForSingleObject(m_h, dwMs) == WAIT_OBJECT_0; }

private:
    const HANDLE m_h;
};
}  // namespace

TEST_F(ReliabilityTest,
       AFirstSeekingQueryFromTheStreamWhileStopHoldsTheFilterLockIsAnsweredWithoutDeadlock)
{
    const SeekingCase cases[] = {
        {"asked inside EndOfStream", CRecordingSink::EventEndOfStream},
        {"asked inside Receive", CRecordingSink::EventSample},
    };
    for (const SeekingCase& c : cases)
    {
        SCOPED_TRACE(c.m_pLabel);
        CEvent inside;
        CEvent stopHoldsLock;
        std::atomic<bool> bAsked(false);
        HRESULT hrQuery = kPoisonHr;
        m_SinkConfig.m_fnWhileStreaming = [&](CRecordingSink::EventKind eKind, IPin* pUpstream)
        {
            if (eKind != c.m_eKind || bAsked.exchange(true)) return;
            SetEvent(inside.Handle());
            if (!stopHoldsLock.WaitFor(kWatchdogMs)) return;
            IMediaSeeking* pSeeking = nullptr;
            hrQuery =
                pUpstream->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pSeeking));
            if (pSeeking) pSeeking->Release();
        };
        BuildGraph();
        ASSERT_FALSE(HasFatalFailure());
        m_pFilter->m_hStopHoldsFilterLock = stopHoldsLock.Handle();
        ASSERT_TRUE(SUCCEEDED(ChangeState(State_Running)));
        ASSERT_TRUE(inside.WaitFor(kWatchdogMs));

        HRESULT hrStop = kPoisonHr;
        CallWithin("Stop of the filter while the sink asks upstream for IMediaSeeking",
                   [&] { hrStop = static_cast<IBaseFilter*>(m_pFilter)->Stop(); });
        EXPECT_EQ(S_OK, hrStop);
        EXPECT_EQ(S_OK, hrQuery);

        ReleaseGraph();
        EXPECT_EQ(m_cObjectsBefore, CBaseObject::ObjectsActive());
        EXPECT_EQ(m_cProcessorsBefore, CProcessorDouble::Live());
    }
}
