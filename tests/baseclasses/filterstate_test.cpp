// CBaseFilter: interfaces, state changes over connected pins, pin enumeration and
// graph membership.
#include <gtest/gtest.h>

#include "FilterPairTest.h"

namespace
{

// Works on the source and sink filters supplied by the base fixture. Each starts with a single
// reference and an unconnected pin, and a test that needs streaming calls Connect first.
class FilterState : public CFilterPairTest
{
protected:
    FILTER_STATE State(IBaseFilter* pFilter)
    {
        // Starts from a value that is no valid state, so a GetState that succeeds without writing
        // its output is noticed by the caller's comparison.
        FILTER_STATE state = static_cast<FILTER_STATE>(0xdeadbeef);
        EXPECT_EQ(S_OK, pFilter->GetState(0, &state));
        return state;
    }
};

TEST_F(FilterState, FilterAnswersItsInterfacesAndNoOthers)
{
    const IID* supported[] = {&IID_IUnknown, &IID_IBaseFilter, &IID_IMediaFilter, &IID_IPersist,
                              &IID_IAMovieSetup};
    for (const IID* piid : supported)
    {
        IUnknown* pUnk = nullptr;
        EXPECT_EQ(S_OK, m_pSource->QueryInterface(*piid, reinterpret_cast<void**>(&pUnk)));
        ASSERT_NE(nullptr, pUnk);
        pUnk->Release();
    }
    IUnknown* pUnk = reinterpret_cast<IUnknown*>(0xdeadbeef);
    EXPECT_EQ(E_NOINTERFACE, m_pSource->QueryInterface(IID_IPin, reinterpret_cast<void**>(&pUnk)));
    // A refused query must clear the output so that the caller can't release a stale pointer.
    EXPECT_EQ(nullptr, pUnk);
    EXPECT_EQ(E_POINTER, m_pSource->QueryInterface(IID_IBaseFilter, nullptr));
    // Each successful query was paired with a release, and the two failed ones must not have added
    // anything.
    EXPECT_EQ(1u, RefCount(static_cast<IBaseFilter*>(m_pSource)));
}

TEST_F(FilterState, GetClassIdReturnsTheConstructorsClsid)
{
    const CLSID clsid = {0x0badf00d, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    CTestFilter* pFilter = CTestFilter::Create(PINDIR_INPUT, nullptr, clsid);
    CLSID got = GUID_NULL;
    EXPECT_EQ(S_OK, pFilter->GetClassID(&got));
    EXPECT_TRUE(IsEqualCLSID(clsid, got));
    EXPECT_EQ(E_POINTER, pFilter->GetClassID(nullptr));
    // Create returns the filter with one reference, so this release destroys it.
    EXPECT_EQ(0u, pFilter->Release());
}

TEST_F(FilterState, UnconnectedFilterMovesThroughEveryStateWithoutActivatingPins)
{
    EXPECT_EQ(State_Stopped, State(m_pSource));
    EXPECT_EQ(S_OK, m_pSource->Pause());
    EXPECT_EQ(State_Paused, State(m_pSource));
    EXPECT_EQ(S_OK, m_pSource->Run(0));
    EXPECT_EQ(State_Running, State(m_pSource));
    EXPECT_EQ(S_OK, m_pSource->Pause());
    EXPECT_EQ(State_Paused, State(m_pSource));
    EXPECT_EQ(S_OK, m_pSource->Stop());
    EXPECT_EQ(State_Stopped, State(m_pSource));
    // State changes skip pins without a connection, so neither activation nor deactivation reaches
    // the script.
    EXPECT_EQ(0, m_pSource->Script().cActive);
    EXPECT_EQ(0, m_pSource->Script().cInactive);
    EXPECT_EQ(E_POINTER, m_pSource->GetState(0, nullptr));
}

TEST_F(FilterState, RunFromStoppedActivatesConnectedPinsOnce)
{
    Connect();

    EXPECT_EQ(S_OK, m_pSource->Run(0));

    EXPECT_EQ(State_Running, State(m_pSource));
    // Run on a stopped filter passes through the paused state first, and that step activates the
    // pins. The second step must not activate them again, hence exactly one call.
    EXPECT_EQ(1, m_pSource->Script().cActive);
    EXPECT_TRUE(m_pSource->IsActive());
    IMediaSample* pSample = nullptr;
    // A buffer can be obtained only from a committed allocator, so success here proves that
    // activation committed it.
    ASSERT_EQ(S_OK, m_pSource->OutputPin()->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0));
    pSample->Release();
}

TEST_F(FilterState, StopFromRunningDeactivatesConnectedPins)
{
    Connect();
    ASSERT_EQ(S_OK, m_pSource->Run(0));

    EXPECT_EQ(S_OK, m_pSource->Stop());

    EXPECT_EQ(State_Stopped, State(m_pSource));
    EXPECT_EQ(1, m_pSource->Script().cInactive);
    EXPECT_TRUE(m_pSource->IsStopped());
    IMediaSample* pSample = nullptr;
    // Deactivation decommits the allocator, so a request for a buffer fails instead of waiting for
    // one.
    EXPECT_EQ(VFW_E_NOT_COMMITTED,
              m_pSource->OutputPin()->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0));
    // Stopping a stopped filter succeeds but must not deactivate the pins a second time, so the
    // counter stays at 1.
    EXPECT_EQ(S_OK, m_pSource->Stop());
    EXPECT_EQ(1, m_pSource->Script().cInactive);
}

TEST_F(FilterState, PauseThatFailsInActiveLeavesTheFilterStopped)
{
    Connect();
    // The script makes the pin's activation return this error, which the filter must pass on
    // unchanged.
    m_pSource->Script().hrActive = E_ACCESSDENIED;

    EXPECT_EQ(E_ACCESSDENIED, m_pSource->Pause());
    EXPECT_EQ(State_Stopped, State(m_pSource));
    // Run fails with the same error because it has to pause first, and the filter must not end up
    // running.
    EXPECT_EQ(E_ACCESSDENIED, m_pSource->Run(0));
    EXPECT_EQ(State_Stopped, State(m_pSource));

    m_pSource->Script().hrActive = S_OK;
    // The earlier failures leave nothing behind that would block a later attempt.
    EXPECT_EQ(S_OK, m_pSource->Pause());
    EXPECT_EQ(State_Paused, State(m_pSource));
}

// A filter with an input and an output pin, each with its own script.
class CTwoPinFilter : public CBaseFilter
{
public:
    // The final NonDelegatingAddRef gives the creator its reference, so a plain Release at the end
    // of the test destroys the filter. One media type is offered so that the output pin has
    // something to connect with.
    CTwoPinFilter() : CBaseFilter(L"Two-pin filter", nullptr, &m_csFilter, GUID_NULL)
    {
        HRESULT hr = S_OK;
        m_pInput = new CTestInputPin(this, &m_csFilter, &m_InputScript, &hr);
        m_pOutput = new CTestOutputPin(this, &m_csFilter, &m_OutputScript, &hr);
        m_OutputScript.offered = {MakeTestType(1)};
        NonDelegatingAddRef();
    }
    // The filter owns its pins and deletes them itself, because references to a pin count on the
    // filter and never free the pin.
    ~CTwoPinFilter() override
    {
        delete m_pInput;
        delete m_pOutput;
    }
    int GetPinCount() override { return 2; }
    // The order matters: the input is pin 0 and is activated before the output, pin 1. The test
    // below depends on it. Other indexes give null.
    CBasePin* GetPin(int n) override
    {
        return n == 0 ? static_cast<CBasePin*>(m_pInput) : n == 1 ? m_pOutput : nullptr;
    }

    CCritSec m_csFilter;
    CPinScript m_InputScript;
    CPinScript m_OutputScript;
    CTestInputPin* m_pInput;
    CTestOutputPin* m_pOutput;
};

TEST_F(FilterState, PauseThatFailsOnALaterPinDeactivatesTheEarlierOnes)
{
    CTwoPinFilter* pMiddle = new CTwoPinFilter();
    ASSERT_EQ(S_OK, m_pSource->Pin()->Connect(pMiddle->m_pInput, nullptr));
    ASSERT_EQ(S_OK, pMiddle->m_pOutput->Connect(m_pSink->Pin(), nullptr));
    // Only the second pin fails, so the first is already active when the error occurs.
    pMiddle->m_OutputScript.hrActive = E_ACCESSDENIED;

    EXPECT_EQ(E_ACCESSDENIED, pMiddle->Pause());

    EXPECT_EQ(State_Stopped, State(pMiddle));
    EXPECT_EQ(1, pMiddle->m_InputScript.cActive);
    // The rollback trace is: input activated, output fails, input deactivated. The output's own
    // counters end at one attempt and no deactivation, since a pin that never became active isn't
    // undone.
    EXPECT_EQ(1, pMiddle->m_InputScript.cInactive);
    EXPECT_EQ(1, pMiddle->m_OutputScript.cActive);
    EXPECT_EQ(0, pMiddle->m_OutputScript.cInactive);

    // Disconnect clears only one end, so both ends of both connections are disconnected. A
    // connected pin holds its peer, and the last Release could not reach 0 otherwise.
    EXPECT_EQ(S_OK, m_pSource->Pin()->Disconnect());
    EXPECT_EQ(S_OK, pMiddle->m_pInput->Disconnect());
    EXPECT_EQ(S_OK, pMiddle->m_pOutput->Disconnect());
    EXPECT_EQ(S_OK, m_pSink->Pin()->Disconnect());
    EXPECT_EQ(0u, pMiddle->Release());
}

TEST_F(FilterState, StreamTimeNeedsAClock)
{
    REFERENCE_TIME t = 0;
    EXPECT_EQ(VFW_E_NO_CLOCK, m_pSource->StreamTime(t));
    IReferenceClock* pClock = reinterpret_cast<IReferenceClock*>(0xdeadbeef);
    EXPECT_EQ(S_OK, m_pSource->GetSyncSource(&pClock));
    // Having no clock isn't an error: the call succeeds and overwrites the output with null.
    EXPECT_EQ(nullptr, pClock);
    EXPECT_EQ(E_POINTER, m_pSource->GetSyncSource(nullptr));
    EXPECT_EQ(S_OK, m_pSource->SetSyncSource(nullptr));
}

TEST_F(FilterState, SyncSourceIsCountedWhileHeld)
{
    IReferenceClock* pClock = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IReferenceClock, reinterpret_cast<void**>(&pClock)));
    // Baseline taken while the test holds its own reference; later counts are compared with it
    // rather than with a fixed number.
    const ULONG cRef = RefCount(pClock);

    EXPECT_EQ(S_OK, m_pSource->SetSyncSource(pClock));
    // The filter keeps one reference for as long as the clock is set.
    EXPECT_EQ(cRef + 1, RefCount(pClock));
    IReferenceClock* pGot = nullptr;
    EXPECT_EQ(S_OK, m_pSource->GetSyncSource(&pGot));
    EXPECT_EQ(pClock, pGot);
    pGot->Release();
    REFERENCE_TIME t = 0;
    EXPECT_EQ(S_OK, m_pSource->StreamTime(t));

    EXPECT_EQ(S_OK, m_pSource->SetSyncSource(nullptr));
    // Setting null gives up the filter's reference, which leaves only the test's own.
    EXPECT_EQ(cRef, RefCount(pClock));
    EXPECT_EQ(0u, pClock->Release());
}

TEST_F(FilterState, PinEnumeratorHandsOutCountedPins)
{
    IEnumPins* pEnum = nullptr;
    ASSERT_EQ(S_OK, m_pSource->EnumPins(&pEnum));
    // Read while the enumerator exists, so it already includes the enumerator's hold on the
    // filter. That is why the last check expects cRef - 1.
    const ULONG cRef = RefCount(static_cast<IBaseFilter*>(m_pSource));

    IPin* pins[2] = {};
    ULONG cFetched = 99;
    // Two pins are asked for and one exists, so the result is S_FALSE with a fetched count of 1.
    // Callers must go by the count, not by the result alone.
    EXPECT_EQ(S_FALSE, pEnum->Next(2, pins, &cFetched));
    ASSERT_EQ(1u, cFetched);
    EXPECT_EQ(m_pSource->Pin(), pins[0]);
    // A fetched pin carries a reference that counts on the filter and that the caller must
    // release.
    EXPECT_EQ(cRef + 1, RefCount(static_cast<IBaseFilter*>(m_pSource)));
    pins[0]->Release();
    EXPECT_EQ(S_FALSE, pEnum->Next(1, pins, nullptr));
    // The count pointer may be null only when a single pin is asked for, as in the call before;
    // with more, a short result couldn't be reported.
    EXPECT_EQ(E_INVALIDARG, pEnum->Next(2, pins, nullptr));
    EXPECT_EQ(E_POINTER, pEnum->Next(1, nullptr, &cFetched));

    EXPECT_EQ(S_OK, pEnum->Reset());
    // Skipping past the single pin gives S_FALSE, while skipping exactly one gives S_OK and leaves
    // the position at the end.
    EXPECT_EQ(S_FALSE, pEnum->Skip(2));
    EXPECT_EQ(S_OK, pEnum->Reset());
    EXPECT_EQ(S_OK, pEnum->Skip(1));
    IEnumPins* pClone = nullptr;
    ASSERT_EQ(S_OK, pEnum->Clone(&pClone));
    // The clone copies the position as well. It was made after Skip(1), so it has nothing left to
    // return.
    EXPECT_EQ(S_FALSE, pClone->Next(1, pins, &cFetched));
    EXPECT_EQ(0u, cFetched);

    // Marks the pin set as changed, so an enumerator holding the old version must refuse to go on.
    m_pSource->IncrementPinVersion();
    EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, pEnum->Next(1, pins, &cFetched));
    EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, pEnum->Skip(1));
    IEnumPins* pStale = reinterpret_cast<IEnumPins*>(0xdeadbeef);
    EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, pEnum->Clone(&pStale));
    // A failed Clone clears its output.
    EXPECT_EQ(nullptr, pStale);
    // Reset takes over the current version and rewinds, so the pin can be fetched again.
    EXPECT_EQ(S_OK, pEnum->Reset());
    EXPECT_EQ(S_OK, pEnum->Next(1, pins, &cFetched));
    pins[0]->Release();

    // The clone was never reset after the version change; being out of date doesn't stop it from
    // being released properly.
    EXPECT_EQ(0u, pClone->Release());
    EXPECT_EQ(0u, pEnum->Release());
    EXPECT_EQ(cRef - 1, RefCount(static_cast<IBaseFilter*>(m_pSource)));
}

TEST_F(FilterState, FindPinLooksUpThePinName)
{
    IPin* pPin = reinterpret_cast<IPin*>(0xdeadbeef);
    EXPECT_EQ(S_OK, m_pSource->FindPin(L"Out", &pPin));
    // The returned pin is counted, so it needs the release that follows.
    EXPECT_EQ(m_pSource->Pin(), pPin);
    pPin->Release();
    pPin = reinterpret_cast<IPin*>(0xdeadbeef);
    EXPECT_EQ(VFW_E_NOT_FOUND, m_pSource->FindPin(L"In", &pPin));
    EXPECT_EQ(nullptr, pPin);
    EXPECT_EQ(E_POINTER, m_pSource->FindPin(nullptr, &pPin));
    EXPECT_EQ(E_POINTER, m_pSource->FindPin(L"Out", nullptr));
}

TEST_F(FilterState, JoiningAGraphHoldsNoReferenceToIt)
{
    CFakeGraph graph;

    EXPECT_EQ(S_OK, m_pSource->JoinFilterGraph(&graph, L"Source"));
    EXPECT_EQ(0, graph.RefCount());
    EXPECT_EQ(&graph, m_pSource->GetFilterGraph());

    FILTER_INFO info;
    memset(&info, 0xcc, sizeof(info));
    ASSERT_EQ(S_OK, m_pSource->QueryFilterInfo(&info));
    EXPECT_STREQ(L"Source", info.achName);
    EXPECT_EQ(static_cast<IFilterGraph*>(&graph), info.pGraph);
    EXPECT_EQ(1, graph.RefCount());
    info.pGraph->Release();

    EXPECT_EQ(S_OK, m_pSource->JoinFilterGraph(nullptr, nullptr));
    EXPECT_EQ(0, graph.RefCount());
    ASSERT_EQ(S_OK, m_pSource->QueryFilterInfo(&info));
    EXPECT_STREQ(L"", info.achName);
    EXPECT_EQ(nullptr, info.pGraph);
    EXPECT_EQ(E_POINTER, m_pSource->QueryFilterInfo(nullptr));
}

TEST_F(FilterState, NotifyEventReachesTheGraphsSink)
{
    CFakeGraph graph;
    EXPECT_EQ(E_NOTIMPL, m_pSource->NotifyEvent(EC_ERRORABORT, E_FAIL, 0));
    ASSERT_EQ(S_OK, m_pSource->JoinFilterGraph(&graph, L"Source"));

    EXPECT_EQ(S_OK, m_pSource->NotifyEvent(EC_ERRORABORT, E_FAIL, 0));
    EXPECT_EQ(S_OK, m_pSource->NotifyEvent(EC_COMPLETE, S_OK, 0));
    EXPECT_EQ(S_OK, m_pSource->NotifyEvent(EC_COMPLETE, S_OK, 7));

    const std::vector<CFakeGraph::Event> events = graph.Events();
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(EC_ERRORABORT, events[0].m_lCode);
    EXPECT_EQ(E_FAIL, events[0].m_lParam1);
    EXPECT_EQ(0, events[0].m_lParam2);
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(m_pSource)),
              events[1].m_lParam2);
    EXPECT_EQ(7, events[2].m_lParam2);
    EXPECT_EQ(0, graph.RefCount());
    ASSERT_EQ(S_OK, m_pSource->JoinFilterGraph(nullptr, nullptr));
}

TEST_F(FilterState, GraphWithoutEventSinkMakesNotifyEventNotImplemented)
{
    CFakeGraph graph;
    graph.SetOffersEventSink(false);
    ASSERT_EQ(S_OK, m_pSource->JoinFilterGraph(&graph, nullptr));

    EXPECT_EQ(E_NOTIMPL, m_pSource->NotifyEvent(EC_COMPLETE, S_OK, 0));
    EXPECT_EQ(0, graph.RefCount());
    ASSERT_EQ(S_OK, m_pSource->JoinFilterGraph(nullptr, nullptr));
}

TEST_F(FilterState, ReconnectPinAsksTheGraph)
{
    CFakeGraph graph;
    EXPECT_EQ(E_NOINTERFACE, m_pSource->ReconnectPin(m_pSource->Pin(), nullptr));
    ASSERT_EQ(S_OK, m_pSource->JoinFilterGraph(&graph, nullptr));

    EXPECT_EQ(S_OK, m_pSource->ReconnectPin(m_pSource->Pin(), nullptr));
    EXPECT_EQ(std::vector<IPin*>{m_pSource->Pin()}, graph.Reconnects());
    EXPECT_EQ(0, graph.RefCount());
    ASSERT_EQ(S_OK, m_pSource->JoinFilterGraph(nullptr, nullptr));
}

TEST_F(FilterState, RealGraphConnectsAndRunsTheTestFilters)
{
    IGraphBuilder* pGraph = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IGraphBuilder, reinterpret_cast<void**>(&pGraph)));
    ASSERT_EQ(S_OK, pGraph->AddFilter(m_pSource, L"Source"));
    ASSERT_EQ(S_OK, pGraph->AddFilter(m_pSink, L"Sink"));
    ASSERT_EQ(S_OK, pGraph->ConnectDirect(m_pSource->Pin(), m_pSink->Pin(), nullptr));

    IMediaControl* pControl = nullptr;
    ASSERT_EQ(S_OK, pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl)));
    // Run may return a success code other than S_OK while the change of state is still under way,
    // so only success is required.
    EXPECT_TRUE(SUCCEEDED(pControl->Run()));
    OAFilterState state = 0;
    // Waits up to 5000 ms for the change to finish before the filters' own states are checked.
    EXPECT_TRUE(SUCCEEDED(pControl->GetState(5000, &state)));
    EXPECT_EQ(State_Running, State(m_pSource));
    EXPECT_EQ(State_Running, State(m_pSink));
    EXPECT_EQ(S_OK, pControl->Stop());
    EXPECT_EQ(State_Stopped, State(m_pSink));
    pControl->Release();

    EXPECT_EQ(S_OK, pGraph->RemoveFilter(m_pSource));
    EXPECT_EQ(S_OK, pGraph->RemoveFilter(m_pSink));
    // The control interface must be released first, as it holds the same graph object; only then
    // can this reach 0.
    EXPECT_EQ(0u, pGraph->Release());
    // Back to the fixture's own reference: adding, connecting and running must all have been
    // undone.
    EXPECT_EQ(1u, RefCount(static_cast<IBaseFilter*>(m_pSource)));
    EXPECT_EQ(1u, RefCount(static_cast<IBaseFilter*>(m_pSink)));
}

}  // namespace
