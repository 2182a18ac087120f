// Misbehaving in-place plug-ins: factories that give no processor, null names and class
// identifiers, a processor answering zero to every call, a tail that never ends. Each
// gets a clear HRESULT, and every object and processor goes with its last reference.
#include <gtest/gtest.h>

#include <evcode.h>

#include "PushSourcePin.h"
#include "RecordingSinkPin.h"
#include "ReliabilityGraph.h"
#include "TestStream.h"

namespace
{
// A factory without a class identifier.
class CNoClsidFactory : public CInPlaceFactoryDouble
{
public:
    CNoClsidFactory() : CInPlaceFactoryDouble(kClsidTestFilter, L"No class identifier") {}
    const CLSID* STDMETHODCALLTYPE GetClsid() override { return nullptr; }
};

HRESULT RegisterThroughSetup(IUnknown* pFilter)
{
    IAMovieSetup* pSetup = nullptr;
    HRESULT hr = pFilter->QueryInterface(IID_IAMovieSetup, reinterpret_cast<void**>(&pSetup));
    if (FAILED(hr)) return hr;
    hr = pSetup->Register();
    pSetup->Release();
    return hr;
}

const int kBoolSlots[] = {SlotGetState,       SlotSetState,        SlotCheckInputFormat,
                          SlotSetInputFormat, SlotStartProcessing, SlotRenderTail,
                          SlotStopProcessing, SlotProcessInPlace,  SlotProcessInPlaceAt};
}  // namespace

TEST_F(ReliabilityTest, FactoriesThatGiveNoProcessorAreRefusedWithAClearResult)
{
    struct NoProcessorCase
    {
        const char* m_pLabel;
        bool m_bMakeNothing;
        HRESULT m_hrExpected;
    };
    const NoProcessorCase cases[] = {
        {"CreateInstance returns null", true, E_OUTOFMEMORY},
        {"the object has no processor interface", false, E_NOINTERFACE},
    };
    for (const NoProcessorCase& c : cases)
    {
        SCOPED_TRACE(c.m_pLabel);
        CInPlaceFactoryDouble factory(kClsidTestFilter, L"No processor");
        factory.m_bKeepObjects = false;
        factory.m_eMake = c.m_bMakeNothing ? CInPlaceFactoryDouble::MakeNothing
                                           : CInPlaceFactoryDouble::MakeProcessor;
        factory.m_ProcessorOptions.m_bOffersProcessor = false;
        HRESULT hr = S_OK;
        EXPECT_EQ(nullptr, NewFilter(&factory, &hr));
        EXPECT_EQ(c.m_hrExpected, hr);
        EXPECT_EQ(m_cObjectsBefore, CBaseObject::ObjectsActive());
        EXPECT_EQ(m_cProcessorsBefore, CProcessorDouble::Live());
    }
}

TEST_F(ReliabilityTest, NullNamesAndClassIdentifiersLeaveFiltersThatStreamButCannotRegister)
{
    CNoClsidFactory noClsid;
    noClsid.m_bKeepObjects = false;
    HRESULT hr = kPoisonHr;
    CInPlaceFilterProbe* pFilter = NewFilter(&noClsid, &hr);
    ASSERT_NE(nullptr, pFilter);
    CLSID clsid = kClsidOtherFilter;
    EXPECT_EQ(S_OK, static_cast<IBaseFilter*>(pFilter)->GetClassID(&clsid));  // the base filter's
    EXPECT_EQ(GUID_NULL, clsid);
    IPersistStream* pPersist = nullptr;
    ASSERT_EQ(S_OK,
              pFilter->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&pPersist)));
    clsid = kClsidOtherFilter;
    EXPECT_EQ(E_FAIL, pPersist->GetClassID(&clsid));
    EXPECT_EQ(kClsidOtherFilter, clsid);
    pPersist->Release();
    EXPECT_EQ(E_NOTIMPL, RegisterThroughSetup(static_cast<IBaseFilter*>(pFilter)));
    EXPECT_EQ(0u, pFilter->Release());

    m_Factory.m_pName = nullptr;
    BuildGraph();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(S_OK, static_cast<IBaseFilter*>(m_pFilter)->GetClassID(&clsid));
    EXPECT_EQ(kClsidTestFilter, clsid);
    EXPECT_EQ(E_NOTIMPL, RegisterThroughSetup(static_cast<IBaseFilter*>(m_pFilter)));
    ASSERT_TRUE(SUCCEEDED(ChangeState(State_Running)));
    EXPECT_EQ(S_OK, m_pSink->WaitForEndOfStream(kWatchdogMs));
    EXPECT_EQ(S_OK, ChangeState(State_Stopped));
    ReleaseGraph();
    EXPECT_EQ(m_cObjectsBefore, CBaseObject::ObjectsActive());
    EXPECT_EQ(m_cProcessorsBefore, CProcessorDouble::Live());
}

TEST_F(ReliabilityTest, AProcessorAnsweringZeroEverywhereIsRefusedAtEachStepWithAClearResult)
{
    // Formats first: with CheckInputFormat answering zero nothing connects.
    HRESULT hr = kPoisonHr;
    CInPlaceFilterProbe* pLone = NewFilter(&m_Factory, &hr);
    ASSERT_NE(nullptr, pLone);
    CProcessorDouble* pLoneProcessor = m_Factory.Last();
    for (int nSlot : kBoolSlots) pLoneProcessor->SetAnswer(nSlot, FALSE);
    pLoneProcessor->SetStateSize(4);
    const CMediaType pcm = AudioType(PcmFormat());
    EXPECT_EQ(S_FALSE, pLone->GetPin(0)->QueryAccept(&pcm));
    IPersistStream* pPersist = nullptr;
    ASSERT_EQ(S_OK, pLone->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&pPersist)));
    CTestStream saved;
    EXPECT_EQ(E_FAIL, pPersist->Save(&saved, TRUE));
    std::vector<BYTE> stream = saved.Bytes();
    stream.insert(stream.end(), {1, 2, 3, 4});
    CTestStream loading(stream);
    EXPECT_EQ(E_FAIL, pPersist->Load(&loading));
    pPersist->Release();
    EXPECT_EQ(0u, pLone->Release());

    // A start answering zero fails the run with E_FAIL and EC_ERRORABORT. The platform's
    // graph then leaves the filters that did pause paused, and its release would remove
    // them for ever (their pins refuse to disconnect): the host stops each filter itself.
    BuildGraph();
    ASSERT_FALSE(HasFatalFailure());
    m_pProcessor->SetAnswer(SlotStartProcessing, FALSE);
    EXPECT_EQ(E_FAIL, ChangeState(State_Running));
    EXPECT_LE(1, DrainErrors());
    EXPECT_EQ(1u, m_pProcessor->CountOf(SlotStartProcessing));
    CallWithin("Stop of each filter",
               [this]
               {
                   EXPECT_EQ(S_OK, m_pSink->Stop());
                   EXPECT_EQ(S_OK, static_cast<IBaseFilter*>(m_pFilter)->Stop());
                   EXPECT_EQ(S_OK, m_pSource->Stop());
               });
    ReleaseGraph();

    // Then a connected filter whose processor answers zero to everything but the formats,
    // the start and the stop: every buffer fails and is reported, nothing goes downstream.
    BuildGraph();
    ASSERT_FALSE(HasFatalFailure());
    for (int nSlot : kBoolSlots)
        if (nSlot != SlotCheckInputFormat && nSlot != SlotSetInputFormat &&
            nSlot != SlotStartProcessing && nSlot != SlotStopProcessing)
            m_pProcessor->SetAnswer(nSlot, FALSE);
    ASSERT_TRUE(SUCCEEDED(ChangeState(State_Running)));
    // The source gives up at the first refused buffer, as a source does.
    for (DWORD dwWaited = 0;
         m_pProcessor->CountOf(SlotProcessInPlace) == 0 && dwWaited < kWatchdogMs; dwWaited += 10)
        Sleep(10);
    EXPECT_EQ(S_OK, ChangeState(State_Stopped));
    EXPECT_EQ(0, m_pSink->Count(CRecordingSink::EventSample));  // every buffer refused
    EXPECT_LE(1u, m_pProcessor->CountOf(SlotProcessInPlace));
    EXPECT_LE(1, DrainErrors());
    ReleaseGraph();
    EXPECT_EQ(m_cObjectsBefore, CBaseObject::ObjectsActive());
    EXPECT_EQ(m_cProcessorsBefore, CProcessorDouble::Live());
}

TEST_F(ReliabilityTest, ATailThatNeverEndsStopsWithTheGraph)
{
    BuildGraph();
    ASSERT_FALSE(HasFatalFailure());
    TailStep endless;
    m_pProcessor->SetEndlessTail(endless);
    ASSERT_TRUE(SUCCEEDED(ChangeState(State_Running)));
    // Ten buffers from the source, then tail buffers for as long as the graph runs.
    ASSERT_EQ(S_OK, m_pSink->WaitForSamples(60, kWatchdogMs));
    EXPECT_EQ(S_OK, ChangeState(State_Stopped));
    ReleaseGraph();
    EXPECT_EQ(m_cObjectsBefore, CBaseObject::ObjectsActive());
    EXPECT_EQ(m_cProcessorsBefore, CProcessorDouble::Live());
}
