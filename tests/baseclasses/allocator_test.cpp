// Allocator negotiation, delivery and the input pin's streaming checks, with the
// platform's memory allocator.
#include <gtest/gtest.h>

#include "FilterPairTest.h"

namespace
{

// The tests drive one source and sink pair through allocator negotiation, delivery and flushing.
// Script fields set before Connect steer what the pins offer or refuse, and the script's counters
// and recorded arguments are read back afterwards. A test starts unconnected and stopped, so those
// that stream call Connect and then Start. The base fixture's TearDown expects both filters to be
// released completely, so a test has to give back every sample it obtained.
class Allocators : public CFilterPairTest
{
protected:
    CPinScript& Source() { return m_pSource->Script(); }
    CPinScript& Sink() { return m_pSink->Script(); }
    CTestOutputPin* Out() { return m_pSource->OutputPin(); }
    CTestInputPin* In() { return m_pSink->InputPin(); }

    // The sink is paused before the source, because a stopped input pin answers Receive with
    // VFW_E_WRONG_STATE. A failing ASSERT here leaves only this helper, and the calling test runs
    // on.
    void Start()
    {
        ASSERT_EQ(S_OK, m_pSink->Pause());
        ASSERT_EQ(S_OK, m_pSource->Pause());
    }
};

TEST_F(Allocators, ConnectionAgreesOnTheInputPinsAllocator)
{
    Connect();

    ASSERT_NE(nullptr, Out()->Allocator());
    EXPECT_EQ(Out()->Allocator(), In()->Allocator());
    EXPECT_EQ(Out()->Allocator(), Sink().pNotified);
    EXPECT_EQ(FALSE, Sink().bNotifiedReadOnly);
    // Zero means the output pin made no allocator of its own: the sink's offer was good enough.
    EXPECT_EQ(0, Source().cInitAllocator);

    ALLOCATOR_PROPERTIES props = {};
    ASSERT_EQ(S_OK, Out()->Allocator()->GetProperties(&props));
    EXPECT_EQ(2, props.cBuffers);
    EXPECT_EQ(4096, props.cbBuffer);
}

// By default the sink answers GetAllocatorRequirements with E_NOTIMPL. The output pin has to turn
// that into a defined request instead of failing: zeros throughout, except an alignment of 1, as
// zero is no usable alignment.
TEST_F(Allocators, UnansweredRequirementsMeanNoneWithAnAlignmentOfOne)
{
    Connect();

    EXPECT_EQ(0, Source().lastRequest.cBuffers);
    EXPECT_EQ(0, Source().lastRequest.cbBuffer);
    EXPECT_EQ(1, Source().lastRequest.cbAlign);
    EXPECT_EQ(0, Source().lastRequest.cbPrefix);
}

TEST_F(Allocators, InputPinRequirementsReachDecideBufferSize)
{
    Sink().bHasRequirements = true;
    // Five buffers of 10000 bytes, alignment 1, no prefix. Both figures exceed the 2 buffers of
    // 4096 bytes agreed without requirements, so the final properties show that the sink's wishes
    // were used.
    Sink().requirements = {5, 10000, 1, 0};

    Connect();

    EXPECT_EQ(5, Source().lastRequest.cBuffers);
    EXPECT_EQ(10000, Source().lastRequest.cbBuffer);
    ALLOCATOR_PROPERTIES props = {};
    ASSERT_EQ(S_OK, Out()->Allocator()->GetProperties(&props));
    EXPECT_EQ(5, props.cBuffers);
    EXPECT_EQ(10000, props.cbBuffer);
}

TEST_F(Allocators, InputPinWithoutAllocatorGetsTheOutputPinsOwn)
{
    // A sink that offers nothing must not end the connection. The output pin makes one allocator
    // itself and still notifies the sink, so both ends hold the same one.
    Sink().hrGetAllocator = VFW_E_NO_ALLOCATOR;

    Connect();

    EXPECT_EQ(1, Source().cInitAllocator);
    ASSERT_NE(nullptr, Out()->Allocator());
    EXPECT_EQ(Out()->Allocator(), Sink().pNotified);
    EXPECT_EQ(Out()->Allocator(), In()->Allocator());
}

TEST_F(Allocators, AllocatorThatGrantsTooLittleIsReplaced)
{
    // The double lives on the stack and goes away before TearDown disconnects the pins. A pin that
    // kept a reference would be left with a dangling pointer, hence the final check that only the
    // initial reference remains.
    CAllocatorDouble stingy(OneBytePerBuffer());
    Sink().pOfferedAllocator = &stingy;

    Connect();

    EXPECT_EQ(1, Source().cInitAllocator);
    ASSERT_NE(nullptr, Out()->Allocator());
    EXPECT_NE(static_cast<IMemAllocator*>(&stingy), Out()->Allocator());
    EXPECT_EQ(Out()->Allocator(), Sink().pNotified);
    EXPECT_EQ(1, stingy.RefCount());
}

// Both sources of an allocator fail here: the sink's grants too little and the output pin's own
// cannot be made. The connection has to be undone on both pins, and the caller gets the error of
// the second attempt.
TEST_F(Allocators, NoUsableAllocatorFailsTheConnectionWithoutLeaks)
{
    CAllocatorDouble stingy(OneBytePerBuffer());
    Sink().pOfferedAllocator = &stingy;
    Source().hrInitAllocator = E_OUTOFMEMORY;
    // Taken before the attempt, so that the comparison afterwards catches a reference the failed
    // connection left on the sink's pin.
    const ULONG cRefSink = RefCount(m_pSink->Pin());

    EXPECT_EQ(E_OUTOFMEMORY, Out()->Connect(In(), nullptr));

    EXPECT_EQ(nullptr, Out()->Allocator());
    EXPECT_EQ(nullptr, Sink().pNotified);
    EXPECT_EQ(cRefSink, RefCount(m_pSink->Pin()));
    EXPECT_EQ(1, stingy.RefCount());
    IPin* pPeer = reinterpret_cast<IPin*>(0xdeadbeef);
    EXPECT_EQ(VFW_E_NOT_CONNECTED, In()->ConnectedTo(&pPeer));
}

TEST_F(Allocators, PauseCommitsAndStopDecommits)
{
    Connect();
    // The pointer starts out non-null so that the check below proves a failed call clears it.
    IMediaSample* pSample = reinterpret_cast<IMediaSample*>(0xdeadbeef);
    // Connecting settles on an allocator but does not commit it; buffers become available only
    // once the source is paused.
    EXPECT_EQ(VFW_E_NOT_COMMITTED, Out()->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0));
    EXPECT_EQ(nullptr, pSample);

    Start();
    ASSERT_EQ(S_OK, Out()->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0));
    ASSERT_NE(nullptr, pSample);
    EXPECT_EQ(4096, pSample->GetSize());
    pSample->Release();

    ASSERT_EQ(S_OK, m_pSource->Stop());
    EXPECT_EQ(VFW_E_NOT_COMMITTED, Out()->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0));
}

TEST_F(Allocators, DeliveryWithoutConnectionFailsWithNotConnected)
{
    IMediaSample* pSample = reinterpret_cast<IMediaSample*>(0xdeadbeef);
    EXPECT_EQ(VFW_E_NOT_CONNECTED, Out()->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0));
    EXPECT_EQ(nullptr, pSample);
    EXPECT_EQ(VFW_E_NOT_CONNECTED, Out()->DeliverEndOfStream());
    EXPECT_EQ(VFW_E_NOT_CONNECTED, Out()->DeliverBeginFlush());
    EXPECT_EQ(VFW_E_NOT_CONNECTED, Out()->DeliverEndFlush());
    EXPECT_EQ(VFW_E_NOT_CONNECTED, Out()->DeliverNewSegment(0, 10, 1.0));
    // The pin is still unconnected, yet a null argument yields E_POINTER, so the pointer check
    // comes ahead of the connection check.
    EXPECT_EQ(E_POINTER, Out()->GetDeliveryBuffer(nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(E_POINTER, Out()->Deliver(nullptr));
}

TEST_F(Allocators, InputPinAllocatorCallsRefuseNullPointers)
{
    IMemInputPin* pMemInput = In();
    EXPECT_EQ(E_POINTER, pMemInput->GetAllocator(nullptr));
    EXPECT_EQ(E_POINTER, pMemInput->NotifyAllocator(nullptr, FALSE));
    EXPECT_EQ(E_POINTER, pMemInput->GetAllocatorRequirements(nullptr));
    ALLOCATOR_PROPERTIES props = {};
    EXPECT_EQ(E_NOTIMPL, pMemInput->GetAllocatorRequirements(&props));
}

// Stream calls travel from output to input, so an end of stream or flush arriving at an output pin
// comes from the wrong direction and is refused.
TEST_F(Allocators, OutputPinRefusesStreamingCallsFromUpstream)
{
    EXPECT_EQ(E_UNEXPECTED, Out()->EndOfStream());
    EXPECT_EQ(E_UNEXPECTED, Out()->BeginFlush());
    EXPECT_EQ(E_UNEXPECTED, Out()->EndFlush());
}

TEST_F(Allocators, DeliveredSampleReachesReceiveWithItsProperties)
{
    Connect();
    Start();
    IMediaSample* pSample = nullptr;
    ASSERT_EQ(S_OK, Out()->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0));
    // Reference times count units of 100 nanoseconds, so the sample runs from 40 ms to 80 ms.
    REFERENCE_TIME tStart = 400000, tStop = 800000;
    ASSERT_EQ(S_OK, pSample->SetTime(&tStart, &tStop));
    ASSERT_EQ(S_OK, pSample->SetSyncPoint(TRUE));
    ASSERT_EQ(S_OK, pSample->SetDiscontinuity(TRUE));
    ASSERT_EQ(S_OK, pSample->SetActualDataLength(100));

    EXPECT_EQ(S_OK, Out()->Deliver(pSample));

    EXPECT_EQ(1, Sink().cReceived);
    const AM_SAMPLE2_PROPERTIES& props = Sink().lastProps;
    EXPECT_EQ(400000, props.tStart);
    EXPECT_EQ(800000, props.tStop);
    EXPECT_EQ(100, props.lActual);
    EXPECT_TRUE(props.dwSampleFlags & AM_SAMPLE_TIMEVALID);
    EXPECT_TRUE(props.dwSampleFlags & AM_SAMPLE_SPLICEPOINT);
    EXPECT_TRUE(props.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY);
    EXPECT_FALSE(props.dwSampleFlags & AM_SAMPLE_PREROLL);
    // Equal addresses show that the sink saw the delivered buffer itself and not a copy.
    BYTE* pBuffer = nullptr;
    pSample->GetPointer(&pBuffer);
    EXPECT_EQ(pBuffer, props.pbBuffer);

    EXPECT_EQ(S_OK, Out()->DeliverEndOfStream());
    EXPECT_EQ(1, Sink().cEndOfStream);
    pSample->Release();
}

// A sample with IMediaSample only, whose getters answer from its fields.
class CPlainSample : public IMediaSample
{
public:
    // IMediaSample2 is refused, which forces the input pin to collect the properties getter by
    // getter.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMediaSample))
        {
            *ppv = static_cast<IMediaSample*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_cRef); }
    // Never deletes, since the test owns the object on its stack; the count only serves to check
    // that references balance.
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--m_cRef); }
    HRESULT STDMETHODCALLTYPE GetPointer(BYTE** ppBuffer) override
    {
        *ppBuffer = m_Buffer;
        return S_OK;
    }
    long STDMETHODCALLTYPE GetSize() override { return sizeof(m_Buffer); }
    // Both times are written whatever the result, so only m_hrTime tells the caller whether the
    // stop time of 200 counts.
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override
    {
        *pStart = 100;
        *pEnd = 200;
        return m_hrTime;
    }
    HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE IsSyncPoint() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsPreroll() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetPreroll(BOOL) override { return E_NOTIMPL; }
    long STDMETHODCALLTYPE GetActualDataLength() override { return 12; }
    HRESULT STDMETHODCALLTYPE SetActualDataLength(long) override { return E_NOTIMPL; }
    // S_OK announces a format change. The type is allocated afresh on each call, and the caller
    // has to free it.
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** ppMediaType) override
    {
        const CMediaType mt = MakeTestType(3);
        *ppMediaType = CreateMediaType(&mt);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsDiscontinuity() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG*, LONGLONG*) override
    {
        return VFW_E_MEDIA_TIME_NOT_SET;
    }
    HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }

    LONG m_cRef = 1;
    HRESULT m_hrTime = VFW_S_NO_STOP_TIME;
    BYTE m_Buffer[64] = {};
};

TEST_F(Allocators, SampleWithoutMediaSample2IsReadThroughItsGetters)
{
    Connect();
    Start();
    CPlainSample sample;

    EXPECT_EQ(S_OK, In()->Receive(&sample));

    const AM_SAMPLE2_PROPERTIES& props = Sink().lastProps;
    EXPECT_EQ(sizeof(AM_SAMPLE2_PROPERTIES), props.cbData);
    EXPECT_EQ(100, props.tStart);
    // Each flag comes from one getter: the start time, preroll, discontinuity and the media type.
    // The splice point is missing because IsSyncPoint gives S_FALSE, and the stop-valid flag
    // because GetTime gives VFW_S_NO_STOP_TIME.
    EXPECT_EQ(static_cast<DWORD>(AM_SAMPLE_TIMEVALID | AM_SAMPLE_PREROLL |
                                 AM_SAMPLE_DATADISCONTINUITY | AM_SAMPLE_TYPECHANGED),
              props.dwSampleFlags);
    EXPECT_EQ(12, props.lActual);
    EXPECT_EQ(64, props.cbBuffer);
    EXPECT_EQ(sample.m_Buffer, props.pbBuffer);
    // The type-changed flag is set, yet no type pointer remains in the recorded properties once
    // Receive has returned.
    EXPECT_EQ(nullptr, props.pMediaType);
    EXPECT_EQ(static_cast<DWORD>(AM_STREAM_MEDIA), props.dwStreamId);

    // Now the stop time counts as well, so 200 is passed on with its own flag.
    sample.m_hrTime = S_OK;
    EXPECT_EQ(S_OK, In()->Receive(&sample));
    EXPECT_EQ(200, Sink().lastProps.tStop);
    EXPECT_TRUE(Sink().lastProps.dwSampleFlags & AM_SAMPLE_STOPVALID);
    EXPECT_EQ(1, sample.m_cRef);
}

TEST_F(Allocators, ReceiveRefusesSamplesWhileStoppedOrFlushing)
{
    Connect();
    // Only the source is paused: its allocator is committed and hands out a buffer while the sink
    // is still stopped.
    ASSERT_EQ(S_OK, m_pSource->Pause());
    IMediaSample* pSample = nullptr;
    ASSERT_EQ(S_OK, Out()->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0));

    EXPECT_EQ(VFW_E_WRONG_STATE, In()->Receive(pSample));
    ASSERT_EQ(S_OK, m_pSink->Pause());
    EXPECT_EQ(S_OK, Out()->DeliverBeginFlush());
    // During a flush the refusal is S_FALSE, a success code, so a caller testing only for failure
    // would miss it. The same sample is accepted once the flush ends.
    EXPECT_EQ(S_FALSE, In()->Receive(pSample));
    EXPECT_EQ(S_OK, Out()->DeliverEndFlush());
    EXPECT_EQ(S_OK, In()->Receive(pSample));
    EXPECT_EQ(1, Sink().cReceived);
    EXPECT_EQ(E_POINTER, In()->Receive(nullptr));
    EXPECT_EQ(S_OK, In()->ReceiveCanBlock());
    pSample->Release();
}

TEST_F(Allocators, ReceiveMultipleStopsAtTheFirstRefusal)
{
    Connect();
    Start();
    IMediaSample* samples[2] = {};
    ASSERT_EQ(S_OK, Out()->GetDeliveryBuffer(&samples[0], nullptr, nullptr, 0));
    ASSERT_EQ(S_OK, Out()->GetDeliveryBuffer(&samples[1], nullptr, nullptr, 0));

    long cProcessed = -1;
    EXPECT_EQ(S_OK, In()->ReceiveMultiple(samples, 2, &cProcessed));
    EXPECT_EQ(2, cProcessed);

    ASSERT_EQ(S_OK, In()->BeginFlush());
    // Preset to -1 so that the 0 below proves the call wrote the count even though the first
    // sample was refused.
    cProcessed = -1;
    EXPECT_EQ(S_FALSE, In()->ReceiveMultiple(samples, 2, &cProcessed));
    EXPECT_EQ(0, cProcessed);
    EXPECT_EQ(E_POINTER, In()->ReceiveMultiple(samples, 2, nullptr));
    EXPECT_EQ(2, Sink().cReceived);
    samples[0]->Release();
    samples[1]->Release();
}

TEST_F(Allocators, StopReleasesASenderBlockedInGetBuffer)
{
    Connect();
    Start();
    // The agreed allocator has two buffers. Holding both empties it, so the thread's request for a
    // third has to wait.
    IMediaSample* held[2] = {};
    ASSERT_EQ(S_OK, Out()->GetDeliveryBuffer(&held[0], nullptr, nullptr, 0));
    ASSERT_EQ(S_OK, Out()->GetDeliveryBuffer(&held[1], nullptr, nullptr, 0));

    // Shared with the thread but kept on this stack, so the thread must have ended before the test
    // returns.
    struct Blocked
    {
        CTestOutputPin* pPin;
        HRESULT hr;
    } blocked = {Out(), S_OK};
    HANDLE hThread = CreateThread(
        nullptr, 0,
        [](void* pv) -> DWORD
        {
            Blocked* p = static_cast<Blocked*>(pv);
            IMediaSample* pSample = nullptr;
            p->hr = p->pPin->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
            if (pSample) pSample->Release();
            return 0;
        },
        &blocked, 0, nullptr);
    ASSERT_NE(nullptr, hThread);
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(hThread, 200));

    // Stopping decommits the allocator, which wakes the waiting request with a failure although
    // both buffers are still held.
    EXPECT_EQ(S_OK, m_pSource->Stop());
    const DWORD dwWait = WaitForSingleObject(hThread, 10000);
    // If Stop did not wake the thread, the test still has to end it before the shared struct goes
    // out of scope. The outcome is judged only afterwards, from the first wait's result.
    if (dwWait != WAIT_OBJECT_0)
    {
        held[0]->Release();  // frees a buffer so that the thread can end
        WaitForSingleObject(hThread, 10000);
        held[0] = nullptr;
    }
    CloseHandle(hThread);

    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), dwWait);
    EXPECT_TRUE(FAILED(blocked.hr));
    for (IMediaSample* p : held)
    {
        // The first entry is null if its buffer was already given up to free the thread.
        if (p) p->Release();
    }
}

}  // namespace
