// What both transform shapes share, for the converting and the in-place test filter:
// interfaces, aggregation, state changes while unconnected, pin enumeration, pin info.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include "FilterKinds.h"
#include "TestHelpers.h"

namespace
{

// Checks the COM and filter behaviour common to both transform filters, with no graph and no
// connected pins. SetUp makes the filter named by the FilterKind parameter and holds exactly one
// reference to it, which is what the absolute reference counts in the tests build on. Pins keep no
// count of their own but add to the filter's, so a test must release each pin and interface it
// obtains; otherwise the final Release in TearDown does not return 0. Aggregation is tested apart
// from the fixture, because there the outer object does the counting.
class TransformShape : public ::testing::TestWithParam<FilterKind>
{
protected:
    void SetUp() override
    {
        m_cObjectsBefore = CBaseObject::ObjectsActive();
        m_pObject = GetParam().m_pfnMake(nullptr, 0);
        ASSERT_NE(nullptr, m_pObject);
        // From here on the fixture owns one reference through m_pFilter; m_pObject points to the
        // same filter without owning anything.
        m_pFilter = TakeFirstReference(m_pObject);
        ASSERT_NE(nullptr, m_pFilter);
    }

    void TearDown() override
    {
        // Null when SetUp stopped early, since gtest still calls TearDown then.
        if (m_pFilter)
        {
            EXPECT_EQ(0u, m_pFilter->Release());
        }
        EXPECT_EQ(m_cObjectsBefore, CBaseObject::ObjectsActive());
    }

    CComScope m_com;
    LONG m_cObjectsBefore = 0;
    CBaseFilter* m_pObject = nullptr;
    IBaseFilter* m_pFilter = nullptr;
};

// One QueryInterface request and the exact result expected for it, either S_OK or E_NOINTERFACE.
struct InterfaceCase
{
    const char* m_pLabel;
    const IID* m_piid;
    HRESULT m_hr;
};

// The graph seeks through any filter that exposes IMediaSeeking, so only the output pin
// may offer it.
const InterfaceCase kFilterInterfaces[] = {
    {"IUnknown", &IID_IUnknown, S_OK},
    {"IBaseFilter", &IID_IBaseFilter, S_OK},
    {"IMediaFilter", &IID_IMediaFilter, S_OK},
    {"IPersist", &IID_IPersist, S_OK},
    {"IAMovieSetup", &IID_IAMovieSetup, S_OK},
    {"IMediaSeeking", &IID_IMediaSeeking, E_NOINTERFACE},
    {"IMediaPosition", &IID_IMediaPosition, E_NOINTERFACE},
    {"IPin", &IID_IPin, E_NOINTERFACE},
    {"IMemInputPin", &IID_IMemInputPin, E_NOINTERFACE},
    {"IQualityControl", &IID_IQualityControl, E_NOINTERFACE},
    {"IReferenceClock", &IID_IReferenceClock, E_NOINTERFACE},
};

// IBaseFilter is refused although the pin counts on the filter: the pin is a COM object with an
// identity of its own and does not lead to its owner this way.
const InterfaceCase kInputPinInterfaces[] = {
    {"IUnknown", &IID_IUnknown, S_OK},
    {"IPin", &IID_IPin, S_OK},
    {"IMemInputPin", &IID_IMemInputPin, S_OK},
    {"IQualityControl", &IID_IQualityControl, S_OK},
    {"IMediaSeeking", &IID_IMediaSeeking, E_NOINTERFACE},
    {"IMediaPosition", &IID_IMediaPosition, E_NOINTERFACE},
    {"IBaseFilter", &IID_IBaseFilter, E_NOINTERFACE},
};

// Compared with the input pin, IMediaSeeking and IMemInputPin change places: seeking requests
// enter at the output, samples at the input.
const InterfaceCase kOutputPinInterfaces[] = {
    {"IUnknown", &IID_IUnknown, S_OK},
    {"IPin", &IID_IPin, S_OK},
    {"IQualityControl", &IID_IQualityControl, S_OK},
    {"IMediaSeeking", &IID_IMediaSeeking, S_OK},
    {"IMemInputPin", &IID_IMemInputPin, E_NOINTERFACE},
    {"IMediaPosition", &IID_IMediaPosition, E_NOINTERFACE},
    {"IBaseFilter", &IID_IBaseFilter, E_NOINTERFACE},
};

// Each answer is exact; a granted interface adds one reference to the filter, a refused
// one nulls the out-parameter.
template <size_t N>
void ExpectInterfaces(IUnknown* pObject, IBaseFilter* pOwner, const InterfaceCase (&cases)[N])
{
    for (const InterfaceCase& c : cases)
    {
        // Read anew for each case, so the check works however many references the caller holds,
        // and a leak is reported under the interface that caused it.
        const ULONG cBefore = RefCount(pOwner);
        // A junk pointer instead of null, so that a refusal which leaves the out-parameter alone
        // is noticed.
        void* pv = Poison<void>();
        EXPECT_EQ(c.m_hr, pObject->QueryInterface(*c.m_piid, &pv)) << c.m_pLabel;
        if (c.m_hr == S_OK)
        {
            ASSERT_NE(nullptr, pv) << c.m_pLabel;
            EXPECT_EQ(cBefore + 1, RefCount(pOwner)) << c.m_pLabel;
            // COM interfaces begin with the IUnknown methods, so Release can be called without
            // knowing which interface was returned.
            static_cast<IUnknown*>(pv)->Release();
        }
        else
        {
            EXPECT_EQ(nullptr, pv) << c.m_pLabel;
        }
        EXPECT_EQ(cBefore, RefCount(pOwner)) << c.m_pLabel;
    }
}

TEST_P(TransformShape, FilterAnswersExactlyItsInterfaces)
{
    ExpectInterfaces(m_pFilter, m_pFilter, kFilterInterfaces);
}

TEST_P(TransformShape, InputPinAnswersExactlyItsInterfacesAndCountsOnTheFilter)
{
    IPin* pInput = PinOf(m_pObject, 0);
    ASSERT_NE(nullptr, pInput);
    // One reference is the fixture's and one came with pInput, which shows that a pin reference
    // lands on the filter.
    EXPECT_EQ(2u, RefCount(m_pFilter));
    ExpectInterfaces(pInput, m_pFilter, kInputPinInterfaces);
    pInput->Release();
}

TEST_P(TransformShape, OutputPinAnswersExactlyItsInterfacesAndCountsOnTheFilter)
{
    IPin* pOutput = PinOf(m_pObject, 1);
    ASSERT_NE(nullptr, pOutput);
    ExpectInterfaces(pOutput, m_pFilter, kOutputPinInterfaces);
    pOutput->Release();
}

TEST_P(TransformShape, OutputSeekingBelongsToThePinAndAnswersNotImplementedWhileUnconnected)
{
    IPin* pOutput = PinOf(m_pObject, 1);
    ASSERT_NE(nullptr, pOutput);
    IMediaSeeking* pSeeking = nullptr;
    ASSERT_EQ(S_OK,
              pOutput->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pSeeking)));

    IPin* pBack = Poison<IPin>();
    // Asking the seeking interface for IPin must lead back to the same pin; a helper object with a
    // separate identity would fail the comparison below.
    ASSERT_EQ(S_OK, pSeeking->QueryInterface(IID_IPin, reinterpret_cast<void**>(&pBack)));
    EXPECT_EQ(pOutput, pBack);
    pBack->Release();

    // An arbitrary pattern that no call should produce: a method answering E_NOTIMPL has to leave
    // the caller's variable as it was.
    LONGLONG llDuration = 0x0123456789abcdefLL;
    EXPECT_EQ(E_NOTIMPL, pSeeking->GetDuration(&llDuration));
    EXPECT_EQ(0x0123456789abcdefLL, llDuration);
    DWORD dwCaps = 0xdeadbeef;
    EXPECT_EQ(E_NOTIMPL, pSeeking->GetCapabilities(&dwCaps));
    EXPECT_EQ(0xdeadbeefu, dwCaps);
    EXPECT_EQ(E_NOTIMPL, pSeeking->SetRate(2.0));

    // The fixture's reference, pOutput and pSeeking; pBack has already been released.
    EXPECT_EQ(3u, RefCount(m_pFilter));
    pSeeking->Release();
    pOutput->Release();
}

// An outer unknown that answers only IUnknown and counts its references.
class COuterUnknown : public IUnknown
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown)
        {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        // Counts the requests that an aggregated filter passes on because it cannot answer them
        // itself.
        m_cUnexpected++;
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override
    {
        return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
    }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // Does not delete at zero, because the object lives on the test's stack.
        return static_cast<ULONG>(InterlockedDecrement(&m_cRef));
    }

    // Starts at 1 for the test itself, so each count above 1 is a reference taken through the
    // aggregated filter.
    LONG m_cRef = 1;
    LONG m_cUnexpected = 0;
};

// Follows two separate counts: the inner one, reached by the NonDelegating methods, which controls
// the filter's lifetime, and the outer one, which takes the references of all the other interfaces
// requested here. Each kind gets a fresh outer object and its own baseline.
TEST(TransformAggregation, InnerFilterDelegatesItsInterfacesToTheOuterUnknown)
{
    for (const FilterKind& kind : {kStereoToMono, kPassThrough})
    {
        CComScope com;
        const LONG cObjectsBefore = CBaseObject::ObjectsActive();
        COuterUnknown outer;
        CBaseFilter* pObject = kind.m_pfnMake(&outer, 0);
        ASSERT_NE(nullptr, pObject) << kind.m_pLabel;
        INonDelegatingUnknown* pInner = pObject;
        // A new filter starts with a count of 0, so this first reference makes it 1 and keeps the
        // filter alive until the last NonDelegatingRelease.
        EXPECT_EQ(1u, pInner->NonDelegatingAddRef()) << kind.m_pLabel;

        IUnknown* pUnk = Poison<IUnknown>();
        // IUnknown is the one interface that must come from the inner object itself, so this
        // reference goes to the inner count and leaves the outer one at 1.
        ASSERT_EQ(S_OK, pInner->NonDelegatingQueryInterface(IID_IUnknown,
                                                            reinterpret_cast<void**>(&pUnk)));
        // INonDelegatingUnknown does not derive from IUnknown but has the same method layout,
        // which is why the pointers are compared through a reinterpret_cast.
        EXPECT_EQ(reinterpret_cast<IUnknown*>(pInner), pUnk) << kind.m_pLabel;
        EXPECT_EQ(1, outer.m_cRef) << kind.m_pLabel;
        EXPECT_EQ(1u, pInner->NonDelegatingRelease()) << kind.m_pLabel;

        IBaseFilter* pFilter = Poison<IBaseFilter>();
        ASSERT_EQ(S_OK, pInner->NonDelegatingQueryInterface(IID_IBaseFilter,
                                                            reinterpret_cast<void**>(&pFilter)));
        EXPECT_EQ(2, outer.m_cRef) << kind.m_pLabel;

        IUnknown* pViaFilter = Poison<IUnknown>();
        ASSERT_EQ(S_OK,
                  pFilter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pViaFilter)));
        // Seen through any ordinary interface, the identity of the aggregate is the outer object,
        // not the inner unknown obtained above.
        EXPECT_EQ(static_cast<IUnknown*>(&outer), pViaFilter) << kind.m_pLabel;
        EXPECT_EQ(3, outer.m_cRef) << kind.m_pLabel;
        pViaFilter->Release();

        IPin* pOutput = PinOf(pObject, 1);
        // Back to 2 after the release above, then 3: a pin adds to its filter, and the filter
        // passes that on to the outer object.
        EXPECT_EQ(3, outer.m_cRef) << kind.m_pLabel;
        IMediaSeeking* pSeeking = nullptr;
        ASSERT_EQ(S_OK,
                  pOutput->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pSeeking)));
        EXPECT_EQ(4, outer.m_cRef) << kind.m_pLabel;
        pSeeking->Release();
        pOutput->Release();

        // Requests the filter cannot answer go to the outer unknown through pFilter.
        void* pv = Poison<void>();
        EXPECT_EQ(E_NOINTERFACE, pFilter->QueryInterface(IID_IMediaSeeking, &pv)) << kind.m_pLabel;
        EXPECT_EQ(nullptr, pv);
        EXPECT_EQ(1, outer.m_cUnexpected) << kind.m_pLabel;

        pFilter->Release();
        EXPECT_EQ(1, outer.m_cRef) << kind.m_pLabel;
        // Drops the inner count to 0 and destroys the filter, so the object count below can return
        // to its baseline while outer still exists.
        EXPECT_EQ(0u, pInner->NonDelegatingRelease()) << kind.m_pLabel;
        EXPECT_EQ(cObjectsBefore, CBaseObject::ObjectsActive()) << kind.m_pLabel;
    }
}

TEST_P(TransformShape, UnconnectedFilterChangesStateWithoutStartingToStream)
{
    IMediaFilter* pMedia = m_pFilter;
    // Not a valid state, so a GetState that succeeds without writing its result is caught.
    FILTER_STATE state = static_cast<FILTER_STATE>(0xdeadbeef);
    EXPECT_EQ(S_OK, pMedia->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);
    EXPECT_EQ(E_POINTER, pMedia->GetState(0, nullptr));

    struct Step
    {
        const char* m_pLabel;
        HRESULT (*m_pfnCall)(IMediaFilter*);
        FILTER_STATE m_state;
    };
    // The steps form one path: each starts in the state its predecessor left, so their order
    // matters and a new step must fit between its neighbours.
    const Step steps[] = {
        {"Pause from stopped", [](IMediaFilter* p) { return p->Pause(); }, State_Paused},
        {"Pause again", [](IMediaFilter* p) { return p->Pause(); }, State_Paused},
        {"Run from paused", [](IMediaFilter* p) { return p->Run(0); }, State_Running},
        {"Pause from running", [](IMediaFilter* p) { return p->Pause(); }, State_Paused},
        {"Stop from paused", [](IMediaFilter* p) { return p->Stop(); }, State_Stopped},
        {"Stop again", [](IMediaFilter* p) { return p->Stop(); }, State_Stopped},
        {"Run from stopped", [](IMediaFilter* p) { return p->Run(0); }, State_Running},
        {"Stop from running", [](IMediaFilter* p) { return p->Stop(); }, State_Stopped},
    };
    for (const Step& step : steps)
    {
        EXPECT_EQ(S_OK, step.m_pfnCall(pMedia)) << step.m_pLabel;
        state = static_cast<FILTER_STATE>(0xdeadbeef);
        EXPECT_EQ(S_OK, pMedia->GetState(0, &state)) << step.m_pLabel;
        EXPECT_EQ(step.m_state, state) << step.m_pLabel;
    }
    // Streaming is tied to connected pins, so none of the changes above may start it, and nothing
    // is left to stop.
    EXPECT_EQ(0, GetParam().m_pfnCounts(m_pObject).m_cStartStreaming);
    EXPECT_EQ(0, GetParam().m_pfnCounts(m_pObject).m_cStopStreaming);
}

TEST_P(TransformShape, EnumPinsListsTheInputThenTheOutput)
{
    EXPECT_EQ(2, m_pObject->GetPinCount());
    // Indexes on either side of the valid range 0 to 1 give null instead of a pin.
    EXPECT_EQ(nullptr, m_pObject->GetPin(2));
    EXPECT_EQ(nullptr, m_pObject->GetPin(-1));

    IEnumPins* pEnum = nullptr;
    ASSERT_EQ(S_OK, m_pFilter->EnumPins(&pEnum));
    IPin* pins[3] = {Poison<IPin>(), Poison<IPin>(), Poison<IPin>()};
    ULONG cFetched = 0xdeadbeef;
    // Asking for three pins when two exist returns S_FALSE, yet the two are delivered and counted;
    // the third slot is not filled.
    EXPECT_EQ(S_FALSE, pEnum->Next(3, pins, &cFetched));
    ASSERT_EQ(2u, cFetched);
    EXPECT_EQ(static_cast<IPin*>(m_pObject->GetPin(0)), pins[0]);
    EXPECT_EQ(static_cast<IPin*>(m_pObject->GetPin(1)), pins[1]);
    EXPECT_EQ(4u, RefCount(m_pFilter));  // ours, the enumerator's, two pins
    PIN_DIRECTION dir = static_cast<PIN_DIRECTION>(0xdeadbeef);
    EXPECT_EQ(S_OK, pins[0]->QueryDirection(&dir));
    EXPECT_EQ(PINDIR_INPUT, dir);
    EXPECT_EQ(S_OK, pins[1]->QueryDirection(&dir));
    EXPECT_EQ(PINDIR_OUTPUT, dir);
    pins[0]->Release();
    pins[1]->Release();

    cFetched = 0xdeadbeef;
    // The enumerator is at its end, so even a request for one pin yields nothing.
    EXPECT_EQ(S_FALSE, pEnum->Next(1, pins, &cFetched));
    EXPECT_EQ(0u, cFetched);
    EXPECT_EQ(S_OK, pEnum->Reset());
    EXPECT_EQ(S_OK, pEnum->Skip(1));
    // The count pointer may be null only when a single pin is requested. After Reset and Skip(1)
    // the next pin is the output.
    EXPECT_EQ(S_OK, pEnum->Next(1, pins, nullptr));
    EXPECT_EQ(static_cast<IPin*>(m_pObject->GetPin(1)), pins[0]);
    pins[0]->Release();
    // The enumerator has a count of its own; when it reaches 0 the enumerator also gives up its
    // reference to the filter, leaving the fixture's.
    EXPECT_EQ(0u, pEnum->Release());
    EXPECT_EQ(1u, RefCount(m_pFilter));
}

TEST_P(TransformShape, PinsReportTheirNamesDirectionsAndIdentifiers)
{
    // The name is for display and differs between the filter kinds, while the identifier is the
    // same for both and is what FindPin looks up.
    struct PinCase
    {
        int m_n;
        const WCHAR* m_pName;
        PIN_DIRECTION m_dir;
        const WCHAR* m_pId;
    };
    const PinCase cases[] = {
        {0, GetParam().m_pInputName, PINDIR_INPUT, L"In"},
        {1, GetParam().m_pOutputName, PINDIR_OUTPUT, L"Out"},
    };
    for (const PinCase& c : cases)
    {
        IPin* pPin = PinOf(m_pObject, c.m_n);
        ASSERT_NE(nullptr, pPin);
        PIN_INFO info;
        info.pFilter = Poison<IBaseFilter>();
        ASSERT_EQ(S_OK, pPin->QueryPinInfo(&info));
        EXPECT_EQ(m_pFilter, info.pFilter);
        EXPECT_STREQ(c.m_pName, info.achName);
        EXPECT_EQ(c.m_dir, info.dir);
        // The fixture's reference, pPin and the one QueryPinInfo placed in info.pFilter, which the
        // caller must release.
        EXPECT_EQ(3u, RefCount(m_pFilter));
        info.pFilter->Release();

        LPWSTR pId = Poison<WCHAR>();
        ASSERT_EQ(S_OK, pPin->QueryId(&pId));
        EXPECT_STREQ(c.m_pId, pId);
        // QueryId allocates the string with the COM task allocator, so it has to be freed with the
        // matching call.
        CoTaskMemFree(pId);
        EXPECT_EQ(E_POINTER, pPin->QueryId(nullptr));

        IPin* pFound = Poison<IPin>();
        EXPECT_EQ(S_OK, m_pFilter->FindPin(c.m_pId, &pFound));
        EXPECT_EQ(pPin, pFound);
        pFound->Release();
        pFound = Poison<IPin>();
        // Searching by the display name must fail and null the result, which shows that FindPin
        // compares identifiers only.
        EXPECT_EQ(VFW_E_NOT_FOUND, m_pFilter->FindPin(c.m_pName, &pFound));
        EXPECT_EQ(nullptr, pFound);

        IPin* pPeer = Poison<IPin>();
        EXPECT_EQ(VFW_E_NOT_CONNECTED, pPin->ConnectedTo(&pPeer));
        EXPECT_EQ(nullptr, pPeer);
        AM_MEDIA_TYPE mt;
        EXPECT_EQ(VFW_E_NOT_CONNECTED, pPin->ConnectionMediaType(&mt));
        pPin->Release();
    }
    IPin* pFound = Poison<IPin>();
    // Each argument is checked by itself: first a null identifier with a valid result pointer,
    // then the reverse.
    EXPECT_EQ(E_POINTER, m_pFilter->FindPin(nullptr, &pFound));
    EXPECT_EQ(E_POINTER, m_pFilter->FindPin(L"In", nullptr));
}

// Each TEST_P above runs once per kind listed here; the aggregation test has its own list, so a
// further kind must be added in both places.
INSTANTIATE_TEST_SUITE_P(Shapes, TransformShape, ::testing::Values(kStereoToMono, kPassThrough),
                         KindName);

}  // namespace
