// Connection protocol of CBasePin between a scripted output pin and input pin.
#include <gtest/gtest.h>

#include "testfilters.h"

namespace
{

// Gives each test a source filter with an output pin and a sink filter with an input pin. A test
// sets up the two scripts, drives the pins through IPin, then reads back what the scripts
// recorded.
class PinConnection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Taken before the filters are created, so that TearDown can compare against it and find
        // objects that were left over.
        m_cObjects = CBaseObject::ObjectsActive();
        m_pSource = CTestFilter::Create(PINDIR_OUTPUT);
        m_pSink = CTestFilter::Create(PINDIR_INPUT);
        // The source proposes types 1 and 2 in this order unless a test replaces the list. The
        // sink offers none by default.
        Source().offered = {MakeTestType(1), MakeTestType(2)};
    }

    void TearDown() override
    {
        // Connected pins hold references on each other's filter, so both sides must let go before
        // the releases below can reach zero. A pin that is not connected answers S_FALSE, which
        // does no harm here.
        m_pSource->Pin()->Disconnect();
        m_pSink->Pin()->Disconnect();
        EXPECT_EQ(0u, m_pSource->Release());
        EXPECT_EQ(0u, m_pSink->Release());
        EXPECT_EQ(m_cObjects, CBaseObject::ObjectsActive());
    }

    CPinScript& Source() { return m_pSource->Script(); }
    CPinScript& Sink() { return m_pSink->Script(); }
    IPin* Out() { return m_pSource->Pin(); }
    IPin* In() { return m_pSink->Pin(); }

    void ExpectUnconnected(IPin* pPin)
    {
        // Starts from a non-null value to prove that ConnectedTo clears the pointer when it fails.
        IPin* pPeer = reinterpret_cast<IPin*>(0xdeadbeef);
        EXPECT_EQ(VFW_E_NOT_CONNECTED, pPin->ConnectedTo(&pPeer));
        EXPECT_EQ(nullptr, pPeer);
    }

    // Checks both ends, since each pin keeps its own peer and its own copy of the type. A failing
    // ASSERT leaves this helper but not the test that called it.
    void ExpectConnectedWith(int nType)
    {
        IPin* pPeer = nullptr;
        ASSERT_EQ(S_OK, Out()->ConnectedTo(&pPeer));
        EXPECT_EQ(In(), pPeer);
        // ConnectedTo returned a counted reference; keeping it would spoil the reference checks in
        // TearDown.
        pPeer->Release();
        ASSERT_EQ(S_OK, In()->ConnectedTo(&pPeer));
        EXPECT_EQ(Out(), pPeer);
        pPeer->Release();

        const CMediaType expected = MakeTestType(nType);
        for (IPin* pPin : {Out(), In()})
        {
            AM_MEDIA_TYPE mt;
            // Filled with a pattern so that a field the pin left unwritten would not pass for a
            // zero.
            memset(&mt, 0xcc, sizeof(mt));
            ASSERT_EQ(S_OK, pPin->ConnectionMediaType(&mt));
            EXPECT_TRUE(CMediaType(mt) == expected);
            FreeMediaType(mt);
        }
    }

    // Constructed with the fixture and destroyed after TearDown, so it spans the whole life of
    // both filters.
    CComScope m_Com;
    LONG m_cObjects = 0;
    CTestFilter* m_pSource = nullptr;
    CTestFilter* m_pSink = nullptr;
};

TEST_F(PinConnection, ConnectWithoutTypeTakesTheFirstOfferedTypeThePeerAccepts)
{
    // Limits the sink to subtype 2, so type 1 is proposed first and refused, and the search has to
    // go on.
    Sink().accepted = {TestSubtype(2)};

    EXPECT_EQ(S_OK, Out()->Connect(In(), nullptr));

    ExpectConnectedWith(2);
    // The sink offers nothing, so only the source's own types were tried, each checked
    // by the source before the sink saw it.
    EXPECT_EQ((std::vector<GUID>{TestSubtype(1), TestSubtype(2)}), Source().checked);
    EXPECT_EQ((std::vector<GUID>{TestSubtype(1), TestSubtype(2)}), Sink().received);
}

// With both sides offering, the sink's type 3 wins over the source's types 1 and 2.
TEST_F(PinConnection, PeerTypesAreTriedBeforeThePinsOwn)
{
    Sink().offered = {MakeTestType(3)};

    EXPECT_EQ(S_OK, Out()->Connect(In(), nullptr));

    ExpectConnectedWith(3);
}

// The same offers as in the test before, but the flag puts the source's list first and type 1
// wins.
TEST_F(PinConnection, TryMyTypesFirstReversesTheOrder)
{
    Sink().offered = {MakeTestType(3)};
    m_pSource->OutputPin()->SetTryMyTypesFirst(true);

    EXPECT_EQ(S_OK, Out()->Connect(In(), nullptr));

    ExpectConnectedWith(1);
}

// The candidates come in the order 3 from the sink, then 1 and 2 from the source. The source
// checks each one itself and refuses the first two, so the sink sees just type 2.
TEST_F(PinConnection, TypesThePinRefusesItselfAreNeverProposed)
{
    Source().accepted = {TestSubtype(2)};
    Sink().offered = {MakeTestType(3)};

    EXPECT_EQ(S_OK, Out()->Connect(In(), nullptr));

    ExpectConnectedWith(2);
    EXPECT_EQ((std::vector<GUID>{TestSubtype(2)}), Sink().received);
    EXPECT_EQ((std::vector<GUID>{TestSubtype(3), TestSubtype(1), TestSubtype(2)}),
              Source().checked);
}

TEST_F(PinConnection, PartialTypeSelectsTheMatchingCandidate)
{
    // Major type and subtype are set but no format, which makes the type a filter over the
    // candidates. Type 1 fails the match and does not reach the sink.
    CMediaType partial(&MEDIATYPE_Audio);
    partial.SetSubtype(&TestSubtype(2));

    EXPECT_EQ(S_OK, Out()->Connect(In(), &partial));

    ExpectConnectedWith(2);
    EXPECT_EQ((std::vector<GUID>{TestSubtype(2)}), Sink().received);
}

// The major type matches neither of the source's types, so the search ends without a proposal to
// the sink.
TEST_F(PinConnection, PartialTypeThatMatchesNothingFailsWithNoAcceptableTypes)
{
    CMediaType partial(&MEDIATYPE_Video);

    EXPECT_EQ(VFW_E_NO_ACCEPTABLE_TYPES, Out()->Connect(In(), &partial));

    ExpectUnconnected(Out());
    ExpectUnconnected(In());
    EXPECT_TRUE(Sink().received.empty());
}

// A complete type bypasses the candidate lists: type 5 is in neither of them and still connects,
// as the one type the sink receives.
TEST_F(PinConnection, FullTypeIsTriedAloneEvenWhenNotOffered)
{
    const CMediaType full = MakeTestType(5);

    EXPECT_EQ(S_OK, Out()->Connect(In(), &full));

    ExpectConnectedWith(5);
    EXPECT_EQ((std::vector<GUID>{TestSubtype(5)}), Sink().received);
}

// A refused complete type gives VFW_E_TYPE_NOT_ACCEPTED, whereas a search that runs out of
// candidates gives VFW_E_NO_ACCEPTABLE_TYPES.
TEST_F(PinConnection, FullTypeRefusedByEitherSideFailsWithTypeNotAccepted)
{
    const CMediaType full = MakeTestType(5);
    Sink().accepted = {TestSubtype(1)};
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, Out()->Connect(In(), &full));
    ExpectUnconnected(Out());
    ExpectUnconnected(In());

    Sink().accepted.clear();
    // The script keeps recording across attempts, so the list is emptied to show that the second
    // attempt stops at the source.
    Sink().received.clear();
    Source().accepted = {TestSubtype(1)};
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, Out()->Connect(In(), &full));
    EXPECT_TRUE(Sink().received.empty());
    ExpectUnconnected(Out());
}

TEST_F(PinConnection, NoCommonTypeFailsWithNoAcceptableTypes)
{
    Sink().accepted = {TestSubtype(7)};

    EXPECT_EQ(VFW_E_NO_ACCEPTABLE_TYPES, Out()->Connect(In(), nullptr));

    ExpectUnconnected(Out());
    ExpectUnconnected(In());
    // Two types were refused, yet BreakConnect ran once: the rollback belongs to the whole Connect
    // call and not to each type.
    EXPECT_EQ(1, Source().cBreakConnect);
}

// Covers a connected pin as the caller and as the receiver. The refused attempts must leave the
// first connection and its type as they were, and the final releases show that they kept no
// reference.
TEST_F(PinConnection, ConnectingAConnectedPinFailsWithAlreadyConnected)
{
    ASSERT_EQ(S_OK, Out()->Connect(In(), nullptr));
    CTestFilter* pOther = CTestFilter::Create(PINDIR_INPUT);
    CTestFilter* pOtherSource = CTestFilter::Create(PINDIR_OUTPUT);
    const CMediaType mt = MakeTestType(1);

    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, Out()->Connect(pOther->Pin(), nullptr));
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, In()->ReceiveConnection(pOtherSource->Pin(), &mt));
    // The sink answers the third party's ReceiveConnection, and Connect passes that on.
    pOtherSource->Script().offered = {MakeTestType(1)};
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, pOtherSource->Pin()->Connect(In(), nullptr));

    ExpectConnectedWith(1);
    ExpectUnconnected(pOther->Pin());
    ExpectUnconnected(pOtherSource->Pin());
    EXPECT_EQ(0u, pOther->Release());
    EXPECT_EQ(0u, pOtherSource->Release());
}

TEST_F(PinConnection, ConnectingWhileNotStoppedFailsWithNotStopped)
{
    ASSERT_EQ(S_OK, m_pSource->Pause());
    EXPECT_EQ(VFW_E_NOT_STOPPED, Out()->Connect(In(), nullptr));
    ASSERT_EQ(S_OK, m_pSource->Stop());

    // Now the source is stopped, so the code comes from the sink's side and Connect returns it
    // instead of reporting that no type fits.
    ASSERT_EQ(S_OK, m_pSink->Pause());
    EXPECT_EQ(VFW_E_NOT_STOPPED, Out()->Connect(In(), nullptr));
    const CMediaType mt = MakeTestType(1);
    EXPECT_EQ(VFW_E_NOT_STOPPED, In()->ReceiveConnection(Out(), &mt));
    ASSERT_EQ(S_OK, m_pSink->Stop());

    ExpectUnconnected(Out());
    ExpectUnconnected(In());
}

TEST_F(PinConnection, ReceiveConnectionChecksInTheDocumentedOrder)
{
    const CMediaType mt = MakeTestType(1);
    CTestFilter* pOtherSource = CTestFilter::Create(PINDIR_OUTPUT);

    // Not stopped comes before CheckConnect.
    Sink().hrCheckConnect = E_ACCESSDENIED;
    // Two reasons to refuse hold at once, so the result shows which is tested first. BreakConnect
    // stays uncalled because CheckConnect was not reached.
    ASSERT_EQ(S_OK, m_pSink->Pause());
    EXPECT_EQ(VFW_E_NOT_STOPPED, In()->ReceiveConnection(Out(), &mt));
    EXPECT_EQ(0, Sink().cBreakConnect);
    ASSERT_EQ(S_OK, m_pSink->Stop());

    // Already connected comes before not stopped.
    Sink().hrCheckConnect = S_OK;
    // The sink has to be connected while stopped and paused afterwards, since connecting a paused
    // pin is itself refused.
    ASSERT_EQ(S_OK, Out()->Connect(In(), nullptr));
    ASSERT_EQ(S_OK, m_pSink->Pause());
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, In()->ReceiveConnection(pOtherSource->Pin(), &mt));
    ASSERT_EQ(S_OK, m_pSink->Stop());

    EXPECT_EQ(0u, pOtherSource->Release());
}

TEST_F(PinConnection, ConnectingToAPinOfTheSameDirectionFails)
{
    CTestFilter* pOther = CTestFilter::Create(PINDIR_OUTPUT);
    // Compared after the refusal to show that the failed attempt gave back what it took from the
    // other pin.
    const ULONG cRefOther = RefCount(pOther->Pin());

    EXPECT_EQ(VFW_E_INVALID_DIRECTION, Out()->Connect(pOther->Pin(), nullptr));

    EXPECT_EQ(cRefOther, RefCount(pOther->Pin()));
    EXPECT_EQ(0u, pOther->Release());
}

// An output pin needs the peer's IMemInputPin to deliver samples. Its absence ends the attempt
// before a type is proposed.
TEST_F(PinConnection, PeerWithoutMemInputPinFailsWithNoTransport)
{
    Sink().bNoMemInputPin = true;

    EXPECT_EQ(VFW_E_NO_TRANSPORT, Out()->Connect(In(), nullptr));

    ExpectUnconnected(Out());
    EXPECT_TRUE(Sink().received.empty());
}

TEST_F(PinConnection, ConnectionReferencesAreReturnedOnDisconnect)
{
    // Pins count their references on the filter, so these numbers are the filters' counts.
    const ULONG cRefSource = RefCount(m_pSource->Pin());
    const ULONG cRefSink = RefCount(m_pSink->Pin());

    ASSERT_EQ(S_OK, Out()->Connect(In(), nullptr));
    // The input pin holds its peer; the output pin holds its peer and the peer's
    // IMemInputPin.
    EXPECT_EQ(cRefSource + 1, RefCount(m_pSource->Pin()));
    EXPECT_EQ(cRefSink + 2, RefCount(m_pSink->Pin()));

    // Disconnect releases what its own side holds and does not tell the peer, so both pins have to
    // be disconnected.
    EXPECT_EQ(S_OK, Out()->Disconnect());
    EXPECT_EQ(S_OK, In()->Disconnect());
    EXPECT_EQ(cRefSource, RefCount(m_pSource->Pin()));
    EXPECT_EQ(cRefSink, RefCount(m_pSink->Pin()));
    ExpectUnconnected(Out());
    ExpectUnconnected(In());
}

TEST_F(PinConnection, FailedCheckConnectRollsBackThroughBreakConnect)
{
    Source().hrCheckConnect = E_ACCESSDENIED;
    const ULONG cRefSink = RefCount(m_pSink->Pin());

    EXPECT_EQ(E_ACCESSDENIED, Out()->Connect(In(), nullptr));

    // CheckConnect had taken the sink's IMemInputPin; BreakConnect gave it back.
    EXPECT_EQ(1, Source().cBreakConnect);
    EXPECT_EQ(cRefSink, RefCount(m_pSink->Pin()));
    EXPECT_TRUE(Sink().received.empty());
    ExpectUnconnected(Out());
}

TEST_F(PinConnection, FailedCompleteConnectOfTheConnectorDisconnectsThePeer)
{
    Source().hrCompleteConnect = E_ACCESSDENIED;
    // A single type means a single attempt, which keeps the BreakConnect counts below exact.
    Source().offered = {MakeTestType(1)};
    const ULONG cRefSource = RefCount(m_pSource->Pin());
    const ULONG cRefSink = RefCount(m_pSink->Pin());

    // The sink has already accepted when the source's CompleteConnect fails. The source must
    // therefore undo the sink's half too, or the sink would stay connected to a pin that gave up.
    EXPECT_EQ(E_ACCESSDENIED, Out()->Connect(In(), nullptr));

    ExpectUnconnected(Out());
    ExpectUnconnected(In());
    EXPECT_EQ(1, Source().cBreakConnect);
    EXPECT_EQ(1, Sink().cBreakConnect);
    EXPECT_EQ(cRefSource, RefCount(m_pSource->Pin()));
    EXPECT_EQ(cRefSink, RefCount(m_pSink->Pin()));
}

// Here the failure happens inside ReceiveConnection. The sink rolls back its own half, and its
// error code comes out of the source's Connect.
TEST_F(PinConnection, FailedCompleteConnectOfTheReceiverRefusesTheConnection)
{
    Sink().hrCompleteConnect = E_ACCESSDENIED;
    Source().offered = {MakeTestType(1)};
    const ULONG cRefSource = RefCount(m_pSource->Pin());
    const ULONG cRefSink = RefCount(m_pSink->Pin());

    EXPECT_EQ(E_ACCESSDENIED, Out()->Connect(In(), nullptr));

    ExpectUnconnected(Out());
    ExpectUnconnected(In());
    EXPECT_EQ(1, Sink().cBreakConnect);
    EXPECT_EQ(cRefSource, RefCount(m_pSource->Pin()));
    EXPECT_EQ(cRefSink, RefCount(m_pSink->Pin()));
}

// A failing CheckConnect ends the call before a type is looked at. Once it passes, a refused type
// also goes through BreakConnect, which brings the running count from 1 to 2.
TEST_F(PinConnection, ReceiveConnectionChecksConnectionBeforeTheType)
{
    Sink().hrCheckConnect = E_ACCESSDENIED;
    const CMediaType mt = MakeTestType(1);

    EXPECT_EQ(E_ACCESSDENIED, In()->ReceiveConnection(Out(), &mt));
    EXPECT_TRUE(Sink().checked.empty());
    EXPECT_EQ(1, Sink().cBreakConnect);

    Sink().hrCheckConnect = S_OK;
    Sink().accepted = {TestSubtype(2)};
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, In()->ReceiveConnection(Out(), &mt));
    EXPECT_EQ(2, Sink().cBreakConnect);
    ExpectUnconnected(In());
}

// A null type is an error for ReceiveConnection, while for Connect it means that the pins should
// search for one. Connect is therefore tested here with a null peer.
TEST_F(PinConnection, NullArgumentsGetEPointer)
{
    const CMediaType mt = MakeTestType(1);
    EXPECT_EQ(E_POINTER, Out()->Connect(nullptr, nullptr));
    EXPECT_EQ(E_POINTER, In()->ReceiveConnection(nullptr, &mt));
    EXPECT_EQ(E_POINTER, In()->ReceiveConnection(Out(), nullptr));
    EXPECT_EQ(E_POINTER, Out()->ConnectedTo(nullptr));
    EXPECT_EQ(E_POINTER, Out()->ConnectionMediaType(nullptr));
    EXPECT_EQ(E_POINTER, Out()->QueryAccept(nullptr));
    EXPECT_EQ(E_POINTER, Out()->QueryPinInfo(nullptr));
    EXPECT_EQ(E_POINTER, Out()->QueryDirection(nullptr));
    EXPECT_EQ(E_POINTER, Out()->QueryId(nullptr));
    EXPECT_EQ(E_POINTER, Out()->EnumMediaTypes(nullptr));
}

// The structure is cleared even on failure, so a caller that frees it afterwards finds no stray
// pointers.
TEST_F(PinConnection, UnconnectedPinReportsNotConnectedAndZeroesTheType)
{
    AM_MEDIA_TYPE mt;
    memset(&mt, 0xcc, sizeof(mt));

    EXPECT_EQ(VFW_E_NOT_CONNECTED, In()->ConnectionMediaType(&mt));

    const AM_MEDIA_TYPE zero = {};
    EXPECT_EQ(0, memcmp(&zero, &mt, sizeof(mt)));
    ExpectUnconnected(In());
}

// S_FALSE means there was nothing to disconnect. A paused filter refuses and keeps its connection,
// so the same call succeeds once the filter is stopped.
TEST_F(PinConnection, DisconnectAnswersByState)
{
    EXPECT_EQ(S_FALSE, Out()->Disconnect());

    ASSERT_EQ(S_OK, Out()->Connect(In(), nullptr));
    ASSERT_EQ(S_OK, m_pSource->Pause());
    EXPECT_EQ(VFW_E_NOT_STOPPED, Out()->Disconnect());
    ASSERT_EQ(S_OK, m_pSource->Stop());

    EXPECT_EQ(S_OK, Out()->Disconnect());
    EXPECT_EQ(S_FALSE, Out()->Disconnect());
    ExpectUnconnected(Out());
}

struct QueryAcceptCase
{
    const char* label;
    HRESULT hrCheck;
    HRESULT expected;
};

// A refusal's error code is folded into S_FALSE. A success code other than S_OK counts as a
// refusal too, so a caller may compare with S_OK alone.
TEST_F(PinConnection, QueryAcceptAnswersExactlySOkOrSFalse)
{
    const QueryAcceptCase cases[] = {
        {"accepted", S_OK, S_OK},
        {"refused with S_FALSE", S_FALSE, S_FALSE},
        {"refused with E_FAIL", E_FAIL, S_FALSE},
        {"refused with VFW_E_TYPE_NOT_ACCEPTED", VFW_E_TYPE_NOT_ACCEPTED, S_FALSE},
        {"other success code", static_cast<HRESULT>(2), S_FALSE},
    };
    const CMediaType mt = MakeTestType(4);
    for (const QueryAcceptCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        // For a refusal the script accepts only subtype 6, so the queried type 4 is turned away
        // with the code in hrRefuse.
        Sink().accepted = {c.hrCheck == S_OK ? TestSubtype(4) : TestSubtype(6)};
        Sink().hrRefuse = c.hrCheck;
        EXPECT_EQ(c.expected, In()->QueryAccept(&mt));
    }
}

// The query methods must answer while another thread holds the filter lock, as Stop
// does while a downstream Receive calls back upstream.
struct QueryWhileLocked
{
    IPin* pPin;
    HRESULT hrConnectedTo;
    HRESULT hrMediaType;
    HRESULT hrAccept;
};

// Runs on the second thread and stores its results in the caller's structure, which must outlive
// the thread.
static DWORD WINAPI RunQueries(void* pv)
{
    QueryWhileLocked* p = static_cast<QueryWhileLocked*>(pv);
    IPin* pPeer = nullptr;
    p->hrConnectedTo = p->pPin->ConnectedTo(&pPeer);
    if (pPeer) pPeer->Release();
    // Zeroed so that FreeMediaType has nothing to free if the query fails.
    AM_MEDIA_TYPE mt = {};
    p->hrMediaType = p->pPin->ConnectionMediaType(&mt);
    FreeMediaType(mt);
    const CMediaType query = MakeTestType(1);
    p->hrAccept = p->pPin->QueryAccept(&query);
    return 0;
}

TEST_F(PinConnection, QueryMethodsDoNotWaitForTheFilterLock)
{
    ASSERT_EQ(S_OK, Out()->Connect(In(), nullptr));
    // The results start as failures, so a query that did not run cannot pass for a success.
    QueryWhileLocked queries = {Out(), E_FAIL, E_FAIL, E_FAIL};

    m_pSource->Lock()->Lock();
    // The queries need a thread of their own, because a Win32 critical section lets its owning
    // thread enter again and would hide a wait.
    HANDLE hThread = CreateThread(nullptr, 0, RunQueries, &queries, 0, nullptr);
    ASSERT_NE(nullptr, hThread);
    const DWORD dwWait = WaitForSingleObject(hThread, 10000);
    // Released before the second wait. If a query is blocked on this lock, the thread could not
    // finish while it is held.
    m_pSource->Lock()->Unlock();
    // The thread writes to a local variable of this test, so the test must not return before it
    // ends. dwWait keeps the timeout, and the check below still fails.
    if (dwWait != WAIT_OBJECT_0) WaitForSingleObject(hThread, INFINITE);
    CloseHandle(hThread);

    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), dwWait);
    EXPECT_EQ(S_OK, queries.hrConnectedTo);
    EXPECT_EQ(S_OK, queries.hrMediaType);
    EXPECT_EQ(S_OK, queries.hrAccept);
}

TEST_F(PinConnection, PinInfoNamesTheFilterAndDirection)
{
    PIN_INFO info;
    memset(&info, 0xcc, sizeof(info));
    const ULONG cRef = RefCount(m_pSource->Pin());

    ASSERT_EQ(S_OK, Out()->QueryPinInfo(&info));

    EXPECT_EQ(static_cast<IBaseFilter*>(m_pSource), info.pFilter);
    // The filter pointer in PIN_INFO carries a reference that the caller has to release.
    EXPECT_EQ(cRef + 1, RefCount(m_pSource->Pin()));
    EXPECT_STREQ(L"Out", info.achName);
    EXPECT_EQ(PINDIR_OUTPUT, info.dir);
    info.pFilter->Release();

    // Set to the opposite direction first, so that the check proves QueryDirection wrote it.
    PIN_DIRECTION dir = PINDIR_OUTPUT;
    EXPECT_EQ(S_OK, In()->QueryDirection(&dir));
    EXPECT_EQ(PINDIR_INPUT, dir);
    LPWSTR pId = nullptr;
    ASSERT_EQ(S_OK, In()->QueryId(&pId));
    EXPECT_STREQ(L"In", pId);
    // QueryId allocates the string with the COM task allocator, and the caller frees it.
    CoTaskMemFree(pId);
}

// A pin has no count of its own. The three successful queries raise the filter's count by 3, while
// the refused IBaseFilter query adds nothing and clears its pointer.
TEST_F(PinConnection, PinReferencesAreCountedOnTheFilter)
{
    const ULONG cRef = RefCount(m_pSource->Pin());
    EXPECT_EQ(cRef, RefCount(static_cast<IBaseFilter*>(m_pSource)));

    IPin* pPin = nullptr;
    ASSERT_EQ(S_OK, Out()->QueryInterface(IID_IPin, reinterpret_cast<void**>(&pPin)));
    EXPECT_EQ(cRef + 1, RefCount(static_cast<IBaseFilter*>(m_pSource)));
    IUnknown* pUnk = nullptr;
    ASSERT_EQ(S_OK, Out()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnk)));
    IQualityControl* pQuality = nullptr;
    ASSERT_EQ(S_OK,
              Out()->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&pQuality)));
    IBaseFilter* pNotAPin = reinterpret_cast<IBaseFilter*>(0xdeadbeef);
    EXPECT_EQ(E_NOINTERFACE,
              Out()->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pNotAPin)));
    EXPECT_EQ(nullptr, pNotAPin);
    EXPECT_EQ(cRef + 3, RefCount(static_cast<IBaseFilter*>(m_pSource)));
    pQuality->Release();
    pUnk->Release();
    pPin->Release();
    EXPECT_EQ(cRef, RefCount(static_cast<IBaseFilter*>(m_pSource)));
}

TEST_F(PinConnection, MediaTypeEnumeratorListsThePinsTypes)
{
    IEnumMediaTypes* pEnum = nullptr;
    ASSERT_EQ(S_OK, Out()->EnumMediaTypes(&pEnum));

    AM_MEDIA_TYPE* types[3] = {};
    ULONG cFetched = 99;
    // Asking for three when two remain delivers both with S_FALSE, so the count and not the result
    // tells how many entries are valid.
    EXPECT_EQ(S_FALSE, pEnum->Next(3, types, &cFetched));
    ASSERT_EQ(2u, cFetched);
    EXPECT_TRUE(CMediaType(*types[0]) == MakeTestType(1));
    EXPECT_TRUE(CMediaType(*types[1]) == MakeTestType(2));
    // Next hands over allocated types, so each one fetched is deleted by the caller.
    DeleteMediaType(types[0]);
    DeleteMediaType(types[1]);

    EXPECT_EQ(S_OK, pEnum->Reset());
    EXPECT_EQ(S_OK, pEnum->Skip(1));
    IEnumMediaTypes* pClone = nullptr;
    // The clone takes over the position. After Reset and Skip(1) it stands at the second entry, so
    // its first Next gives type 2.
    ASSERT_EQ(S_OK, pEnum->Clone(&pClone));
    EXPECT_EQ(S_OK, pClone->Next(1, types, nullptr));
    EXPECT_TRUE(CMediaType(*types[0]) == MakeTestType(2));
    DeleteMediaType(types[0]);
    EXPECT_EQ(S_FALSE, pClone->Skip(1));
    // A null count is allowed for a request of one entry. For two, the caller could not learn how
    // many came back.
    EXPECT_EQ(E_INVALIDARG, pClone->Next(2, types, nullptr));

    // A changed type version makes the enumerator stale: Next fails and reports 0 fetched until
    // Reset brings it up to date.
    m_pSource->OutputPin()->IncrementTypeVersion();
    EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, pEnum->Next(1, types, &cFetched));
    EXPECT_EQ(0u, cFetched);
    EXPECT_EQ(S_OK, pEnum->Reset());
    EXPECT_EQ(S_OK, pEnum->Next(1, types, &cFetched));
    DeleteMediaType(types[0]);

    EXPECT_EQ(0u, pClone->Release());
    EXPECT_EQ(0u, pEnum->Release());
}

}  // namespace
