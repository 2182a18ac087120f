// What every wrapper kind shares, run for each: construction and destruction,
// interface routing, class identifier, pages, setup data, input type checks and the
// media-type hook.
#include <gtest/gtest.h>

#include <string>

#include "DirectChain.h"
#include "FilterSetup.h"
#include "FilterTestSupport.h"

namespace
{
// Adds nothing to the fixture; it gives these tests a suite of their own to instantiate.
class PlugInFilterTest : public WrapperTest
{
};

// Construction happens in the fixture; a fresh filter is made here where a test needs
// the calls of construction itself.
class PlugInConstructionTest : public FilterTest, public ::testing::WithParamInterface<WrapperKind>
{
protected:
    // The processor kind is set before the filter is made, because construction creates the
    // processor. A null factory is passed on as it is, for the failure case.
    CWrapperProbe* Make(CInPlaceFactoryDouble* pFactory, HRESULT* phr,
                        LPUNKNOWN pUnkOuter = nullptr)
    {
        if (pFactory) pFactory->m_ProcessorOptions.m_eKind = GetParam().m_eProcessor;
        return GetParam().m_pfnMake(pFactory, phr, pUnkOuter);
    }
};

TEST_P(PlugInConstructionTest, ConstructionKeepsOnlyTheReferenceTheProcessorQueryAdded)
{
    CInPlaceFactoryDouble factory(kClsidTestFilter, L"Test filter");
    // Left unset, so construction has to write the result itself, on success as well as on
    // failure.
    HRESULT hr;
    CWrapperProbe* pProbe = Make(&factory, &hr);
    ASSERT_NE(nullptr, pProbe);
    EXPECT_EQ(S_OK, hr);
    CProcessorDouble* pProcessor = factory.Last();

    // A copy, so that the calls made further down do not change the list being checked.
    const std::vector<ProcessorCall> calls = pProcessor->Calls();
    ASSERT_EQ(4u, calls.size());
    // The count follows these calls: the factory's reference is 1, AddRef makes it 2, the query 3,
    // and Release brings it back to 2. The refused parameter query adds nothing.
    EXPECT_EQ(SlotAddRef, calls[0].m_nSlot);
    EXPECT_EQ(SlotQueryInterface, calls[1].m_nSlot);
    EXPECT_TRUE(calls[1].m_iid == IID_IPlugInProcessor);
    EXPECT_EQ(SlotRelease, calls[2].m_nSlot);
    // The optional parameters, asked once; the double declares none.
    EXPECT_EQ(SlotQueryInterface, calls[3].m_nSlot);
    EXPECT_TRUE(calls[3].m_iid == IID_IPlugInParameters);
    EXPECT_EQ(E_NOINTERFACE, calls[3].m_hr);
    EXPECT_EQ(2, pProcessor->RefCount());  // the factory's and the filter's
    // Compared as untyped addresses: the filter must hold the very pointer the query returned.
    EXPECT_EQ(static_cast<void*>(pProcessor->Identity()), pProbe->Processor());
    // The class identifier is already fetched during construction, not when somebody first asks
    // for it.
    EXPECT_EQ((std::vector<FactoryCall>{CallCreateInstance, CallGetClsid}), factory.m_Calls);

    IPerformanceMonitor* pMonitor = nullptr;
    ASSERT_EQ(S_OK, pProbe->Filter()->QueryInterface(IID_IPerformanceMonitor,
                                                     reinterpret_cast<void**>(&pMonitor)));
    // Nothing has been processed yet, so the load must be exactly zero.
    EXPECT_EQ(0.0f, pMonitor->GetLoad());
    pMonitor->Release();

    EXPECT_EQ(0u, pProbe->Filter()->Release());
    // The factory's own reference keeps the processor alive past the filter, which is why its call
    // log can still be read here.
    EXPECT_EQ(1, pProcessor->RefCount());
    EXPECT_EQ(SlotRelease, pProcessor->Calls().back().m_nSlot);
    EXPECT_EQ(0u, factory.ReleaseObjects());
}

struct ConstructionFailureCase
{
    const char* m_pLabel;
    bool m_bNullFactory;
    CInPlaceFactoryDouble::Make m_eMake;
    bool m_bOffersProcessor;
    HRESULT m_hrExpected;
};

// The rows fail at successive steps: no factory, no object, no interface. The first two end as
// E_OUTOFMEMORY, while the third returns the code of the refused query.
const ConstructionFailureCase kConstructionFailures[] = {
    {"null factory", true, CInPlaceFactoryDouble::MakeProcessor, true, E_OUTOFMEMORY},
    {"factory makes nothing", false, CInPlaceFactoryDouble::MakeNothing, true, E_OUTOFMEMORY},
    {"object without IPlugInProcessor", false, CInPlaceFactoryDouble::MakeProcessor, false,
     E_NOINTERFACE},
};

TEST_P(PlugInConstructionTest, ConstructionFailsWithoutAProcessorAndLeavesNothingAlive)
{
    for (const ConstructionFailureCase& c : kConstructionFailures)
    {
        SCOPED_TRACE(c.m_pLabel);
        CInPlaceFactoryDouble factory(kClsidTestFilter, L"Test filter");
        factory.m_eMake = c.m_eMake;
        // Without the factory's reference, an object that outlives the failed construction can
        // only be one the filter left behind, and it shows in the live count.
        factory.m_bKeepObjects = false;
        factory.m_ProcessorOptions.m_bOffersProcessor = c.m_bOffersProcessor;
        HRESULT hr;
        CWrapperProbe* pProbe = Make(c.m_bNullFactory ? nullptr : &factory, &hr);
        // Failure is reported twice, by a null result and by the code, and both have to agree.
        EXPECT_EQ(nullptr, pProbe);
        EXPECT_EQ(c.m_hrExpected, hr);
        EXPECT_EQ(m_cProcessorsBefore, CProcessorDouble::Live());
    }
}

struct RoutingCase
{
    const char* m_pLabel;
    const IID* m_pIid;
};

// Answered by the filter itself; the plug-in is never asked.
const RoutingCase kFilterInterfaces[] = {
    {"IUnknown", &IID_IUnknown},
    {"IBaseFilter", &IID_IBaseFilter},
    {"IMediaFilter", &IID_IMediaFilter},
    {"IPersist", &IID_IPersist},
    {"IAMovieSetup", &IID_IAMovieSetup},
    {"IPersistStream", &IID_IPersistStream},
    {"ISpecifyPropertyPages", &IID_ISpecifyPropertyPages},
    {"IPerformanceMonitor", &IID_IPerformanceMonitor},
};

TEST_P(PlugInFilterTest, FilterInterfacesAreAnsweredByTheFilterWithAReference)
{
    m_pProcessor->ClearCalls();
    for (const RoutingCase& c : kFilterInterfaces)
    {
        SCOPED_TRACE(c.m_pLabel);
        void* pv = kPoisonPtr;
        // Fatal, since the poison value would otherwise be called as an interface.
        ASSERT_EQ(S_OK, m_pFilter->QueryInterface(*c.m_pIid, &pv));
        ASSERT_NE(nullptr, pv);
        IUnknown* pUnk = static_cast<IUnknown*>(pv);
        EXPECT_EQ(3u, pUnk->AddRef());  // ours, the query's, this one
        EXPECT_EQ(2u, pUnk->Release());
        // Every interface leads back to the same object.
        IUnknown* pIdentity = nullptr;
        ASSERT_EQ(S_OK, pUnk->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pIdentity)));
        // The filter's identity is its non-delegating unknown. The cast relies on that interface
        // having the same method layout as IUnknown.
        EXPECT_EQ(static_cast<INonDelegatingUnknown*>(m_pFilter),
                  reinterpret_cast<INonDelegatingUnknown*>(pIdentity));
        pIdentity->Release();
        EXPECT_EQ(1u, pUnk->Release());
    }
    // The log was cleared once, before the loop, so this covers all the interfaces in the table.
    EXPECT_TRUE(m_pProcessor->Calls().empty());
}

class PlugInInterfacesTest : public WrapperTest
{
protected:
    // Both options widen what the processor's QueryInterface answers. Without them the control
    // interface is refused, which another test in this suite of files relies on.
    void ConfigureFactory(CInPlaceFactoryDouble& factory) override
    {
        factory.m_ProcessorOptions.m_bOffersTimed = true;
        factory.m_ProcessorOptions.m_bOffersControl = true;
    }
};

TEST_P(PlugInInterfacesTest, EveryInterfaceOfThePlugInObjectIsReachableThroughTheFilter)
{
    struct PlugInCase
    {
        const char* m_pLabel;
        const IID* m_pIid;
        void* m_pExpected;
    };
    // Built inside the test, because the expected addresses depend on the fixture's processor.
    const PlugInCase cases[] = {
        {"IPlugInProcessor", &IID_IPlugInProcessor, m_pProcessor->Identity()},
        {"IPlugInTimedProcessor", &IID_IPlugInTimedProcessor,
         static_cast<IPlugInTimedProcessor*>(m_pProcessor)},
        {"the plug-in's control interface", &IID_ITestControl,
         static_cast<ITestControl*>(m_pProcessor)},
    };
    for (const PlugInCase& c : cases)
    {
        SCOPED_TRACE(c.m_pLabel);
        m_pProcessor->ClearCalls();
        const LONG cRefBefore = m_pProcessor->RefCount();
        void* pv = kPoisonPtr;
        ASSERT_EQ(S_OK, m_pFilter->QueryInterface(*c.m_pIid, &pv));
        EXPECT_EQ(c.m_pExpected, pv);
        EXPECT_EQ(cRefBefore + 1, m_pProcessor->RefCount());  // the plug-in's count, not ours
        const std::vector<ProcessorCall> calls = m_pProcessor->Calls();
        // One query for the wanted interface and nothing else: no extra AddRef or Release is made
        // on the way.
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(SlotQueryInterface, calls[0].m_nSlot);
        EXPECT_TRUE(calls[0].m_iid == *c.m_pIid);
        // Goes straight to the processor, so the count is level again for the next pass.
        static_cast<IUnknown*>(pv)->Release();
    }

    ITestControl* pControl = nullptr;
    ASSERT_EQ(S_OK,
              m_pFilter->QueryInterface(IID_ITestControl, reinterpret_cast<void**>(&pControl)));
    // Calling a method shows that the returned pointer really has the layout of the interface
    // asked for: 41 comes back as 42.
    EXPECT_EQ(42, pControl->Echo(41));
    pControl->Release();
}

TEST_P(PlugInFilterTest, AnInterfaceNobodyImplementsFailsWithANullOutput)
{
    m_pProcessor->ClearCalls();
    void* pv = kPoisonPtr;
    EXPECT_EQ(E_NOINTERFACE, m_pFilter->QueryInterface(IID_ITestControl, &pv));
    EXPECT_EQ(nullptr, pv);
    // The plug-in gets its chance exactly once before the query is given up.
    ASSERT_EQ(1u, m_pProcessor->CountOf(SlotQueryInterface));
    // A null output is refused even for an interface the filter has itself.
    EXPECT_EQ(E_POINTER, m_pFilter->QueryInterface(IID_IBaseFilter, nullptr));
}

// An outer unknown that records what its inner object forwards to it.
class COuterUnknown : public IUnknown
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override
    {
        // Every query is refused and counted, so an answer of E_NOINTERFACE through an inner
        // interface points to this object.
        ++m_cQueries;
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_cRef); }
    // Only counts. The object lives on the test's stack, so reaching zero must not delete it.
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--m_cRef); }

    // Starts at 1 for the test itself, which is the value expected again at the end.
    LONG m_cRef = 1;
    int m_cQueries = 0;
};

TEST_P(PlugInConstructionTest, TheFiltersOwnInterfacesForwardIUnknownToTheOuterObject)
{
    CInPlaceFactoryDouble factory(kClsidTestFilter, L"Test filter");
    COuterUnknown outer;
    HRESULT hr;
    CWrapperProbe* pProbe = Make(&factory, &hr, &outer);
    ASSERT_NE(nullptr, pProbe);
    CTransformFilter* pFilter = pProbe->Filter();

    const IID* const ownInterfaces[] = {&IID_IPersistStream, &IID_ISpecifyPropertyPages,
                                        &IID_IPerformanceMonitor};
    for (const IID* pIid : ownInterfaces)
    {
        void* pv = nullptr;
        // Asked on the non-delegating side, because the plain QueryInterface would go to the outer
        // object and be refused there.
        ASSERT_EQ(S_OK, pFilter->NonDelegatingQueryInterface(*pIid, &pv));
        EXPECT_EQ(2, outer.m_cRef);  // the query's reference went to the outer object
        IUnknown* pUnk = static_cast<IUnknown*>(pv);
        void* pOther = kPoisonPtr;
        const int cQueries = outer.m_cQueries;
        // The filter does implement IBaseFilter, so the refusal, together with the raised count,
        // shows that the outer object answered.
        EXPECT_EQ(E_NOINTERFACE, pUnk->QueryInterface(IID_IBaseFilter, &pOther));
        EXPECT_EQ(cQueries + 1, outer.m_cQueries);
        // Takes the outer count from 2 back to 1, so the next interface starts level.
        EXPECT_EQ(1u, pUnk->Release());
    }
    // The filter's own count is separate from the outer one. Only this release destroys it, and
    // the outer count must not move.
    EXPECT_EQ(0u, pFilter->NonDelegatingRelease());
    EXPECT_EQ(1, outer.m_cRef);
    EXPECT_EQ(0u, factory.ReleaseObjects());
}

TEST_P(PlugInFilterTest, GetClassIdCopiesTheFactorysIdentifierOnBothInterfaces)
{
    IPersistStream* pPersist = nullptr;
    IBaseFilter* pBase = nullptr;
    ASSERT_EQ(S_OK,
              m_pFilter->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&pPersist)));
    ASSERT_EQ(S_OK, m_pFilter->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pBase)));
    CLSID clsid;
    FillMemory(&clsid, sizeof(clsid), 0xDB);
    EXPECT_EQ(S_OK, pPersist->GetClassID(&clsid));
    EXPECT_TRUE(clsid == kClsidTestFilter);
    // Filled with junk again, so that the second call cannot pass on the first one's result.
    FillMemory(&clsid, sizeof(clsid), 0xDB);
    EXPECT_EQ(S_OK, pBase->GetClassID(&clsid));
    EXPECT_TRUE(clsid == kClsidTestFilter);
    EXPECT_EQ(E_POINTER, pPersist->GetClassID(nullptr));
    pPersist->Release();
    pBase->Release();
}

TEST_P(PlugInFilterTest, GetPagesPassesTheCallerStructureAndResultThrough)
{
    ISpecifyPropertyPages* pPages = nullptr;
    ASSERT_EQ(S_OK, m_pFilter->QueryInterface(IID_ISpecifyPropertyPages,
                                              reinterpret_cast<void**>(&pPages)));

    m_pProcessor->SetPagesAnswer(S_OK, {kClsidOtherFilter, kClsidTestFilter});
    // Junk in both fields: the count and the array pointer have to be overwritten by the plug-in's
    // answer.
    CAUUID pages = {0xDEADBEEF, static_cast<GUID*>(kPoisonPtr)};
    EXPECT_EQ(S_OK, pPages->GetPages(&pages));
    ASSERT_EQ(2u, pages.cElems);
    EXPECT_TRUE(pages.pElems[0] == kClsidOtherFilter);
    EXPECT_TRUE(pages.pElems[1] == kClsidTestFilter);
    // The array was allocated for the caller, who has to free it with the COM task allocator.
    CoTaskMemFree(pages.pElems);

    m_pProcessor->SetPagesAnswer(E_ACCESSDENIED, {});
    // The plug-in's error comes back as it is, and the count below shows that both calls reached
    // it.
    EXPECT_EQ(E_ACCESSDENIED, pPages->GetPages(&pages));
    EXPECT_EQ(2u, m_pProcessor->CountOf(SlotGetPages));
    pPages->Release();
}

TEST_P(PlugInFilterTest, SetupDataIsTheSharedRecordFilledWithTheLastFiltersClassAndName)
{
    // A second filter with another class and name makes it visible whose values the shared record
    // holds.
    CSynthFactoryDouble factoryB(kClsidOtherFilter, L"Synth B");
    factoryB.m_ProcessorOptions.m_eKind = GetParam().m_eProcessor;
    HRESULT hr;
    CWrapperProbe* pB = GetParam().m_pfnMake(&factoryB, &hr, nullptr);
    ASSERT_NE(nullptr, pB);
    // Both constructions already asked for the class identifier; clearing leaves only the calls
    // made by GetSetupData.
    m_Factory.m_Calls.clear();
    factoryB.m_Calls.clear();

    const AMOVIESETUP_FILTER* pSetupA = m_pPlugIn->GetSetupData();
    EXPECT_EQ(&g_FilterSetup, pSetupA);
    // The record points at the factory's own identifier instead of a copy, so it is valid only as
    // long as the factory is.
    EXPECT_EQ(&m_Factory.m_Clsid, pSetupA->clsID);
    EXPECT_EQ(std::wstring(L"Test filter"), pSetupA->strName);
    EXPECT_EQ((std::vector<FactoryCall>{CallGetClsid, CallGetName}), m_Factory.m_Calls);
    // The DirectShow base's slot reaches the same function.
    EXPECT_EQ(pSetupA, m_pFilter->GetSetupData());

    // From here on pSetupA shows the second filter's values too, so the checks on the first filter
    // have to come before this call.
    const AMOVIESETUP_FILTER* pSetupB = pB->PlugIn()->GetSetupData();
    EXPECT_EQ(pSetupA, pSetupB);
    EXPECT_TRUE(*pSetupB->clsID == kClsidOtherFilter);
    EXPECT_EQ(std::wstring(L"Synth B"), pSetupB->strName);

    // This merit keeps the filter from being picked when a graph is built automatically.
    EXPECT_EQ(static_cast<DWORD>(MERIT_DO_NOT_USE), pSetupB->dwMerit);
    ASSERT_EQ(2u, pSetupB->nPins);
    // These are the names in the setup record; the running pins answer to the identifiers "In" and
    // "Out".
    const WCHAR* const names[] = {L"Input", L"Output"};
    for (UINT i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const AMOVIESETUP_PIN& pin = pSetupB->lpPin[i];
        EXPECT_EQ(std::wstring(names[i]), pin.strName);
        EXPECT_FALSE(pin.bRendered);
        EXPECT_EQ(i == 1 ? TRUE : FALSE, pin.bOutput);
        EXPECT_FALSE(pin.bZero);
        EXPECT_FALSE(pin.bMany);
        EXPECT_TRUE(*pin.clsConnectsToFilter == GUID_NULL);
        EXPECT_EQ(nullptr, pin.strConnectsToPin);
        ASSERT_EQ(1u, pin.nMediaTypes);
        EXPECT_TRUE(*pin.lpMediaType->clsMajorType == MEDIATYPE_Audio);
        // A null minor type registers the pins for audio of any subtype.
        EXPECT_TRUE(*pin.lpMediaType->clsMinorType == GUID_NULL);
    }
    // Both pins share one media-type entry, so a change made for one pin would change the other.
    EXPECT_EQ(pSetupB->lpPin[0].lpMediaType, pSetupB->lpPin[1].lpMediaType);

    EXPECT_EQ(0u, pB->Filter()->Release());
    EXPECT_EQ(0u, factoryB.ReleaseObjects());
}

// Each case changes one field of a good 44.1 kHz stereo 16-bit type.
struct InputTypeCase
{
    const char* m_pLabel;
    void (*m_pfnChange)(CMediaType* pmt);
    // What the plug-in would say. It is TRUE in the rows the filter refuses by itself, so the
    // refusal cannot be the plug-in's.
    BOOL m_bPlugInAnswer;
    HRESULT m_hrExpected;
    // Whether the check gets as far as the plug-in; a type that fails earlier must not reach it.
    bool m_bPlugInAsked;
};

// Sixteen bytes are the WAVEFORMATEX fields without cbSize, so 16 is the smallest block accepted
// and 15 just misses it. The last row shows that subtype and format type are not looked at.
const InputTypeCase kInputTypes[] = {
    {"good type", [](CMediaType*) {}, TRUE, S_OK, true},
    {"non-audio major type", [](CMediaType* pmt) { pmt->SetType(&MEDIATYPE_Video); }, TRUE,
     E_INVALIDARG, false},
    {"temporal compression", [](CMediaType* pmt) { pmt->SetTemporalCompression(TRUE); }, TRUE,
     E_INVALIDARG, false},
    {"15-byte format block", [](CMediaType* pmt) { pmt->ReallocFormatBuffer(15); }, TRUE,
     E_INVALIDARG, false},
    {"16-byte format block", [](CMediaType* pmt) { pmt->ReallocFormatBuffer(16); }, TRUE, S_OK,
     true},
    {"nBlockAlign 0",
     [](CMediaType* pmt) { reinterpret_cast<WAVEFORMATEX*>(pmt->Format())->nBlockAlign = 0; }, TRUE,
     E_INVALIDARG, false},
    {"plug-in refusal", [](CMediaType*) {}, FALSE, E_INVALIDARG, true},
    {"other subtype and format type",
     [](CMediaType* pmt)
     {
         pmt->SetSubtype(&MEDIASUBTYPE_IEEE_FLOAT);
         pmt->SetFormatType(&GUID_NULL);
     },
     TRUE, S_OK, true},
};

TEST_P(PlugInFilterTest, InputTypesAreCheckedInOrderBeforeThePlugInIsAsked)
{
    IPin* pInput = FilterPin(false);
    IPin* pOutput = FilterPin(true);
    ASSERT_NE(nullptr, pInput);
    ASSERT_NE(nullptr, pOutput);

    for (const InputTypeCase& c : kInputTypes)
    {
        SCOPED_TRACE(c.m_pLabel);
        // A fresh type in every pass, so one row's change does not carry over to the next.
        CMediaType mt = AudioType(PcmFormat());
        c.m_pfnChange(&mt);
        m_pProcessor->SetAnswer(SlotCheckInputFormat, c.m_bPlugInAnswer);
        m_pProcessor->ClearCalls();

        EXPECT_EQ(c.m_hrExpected, m_pPlugIn->CheckInputType(&mt));
        const std::vector<ProcessorCall> calls = m_pProcessor->Calls();
        ASSERT_EQ(c.m_bPlugInAsked ? 1u : 0u, calls.size());
        if (c.m_bPlugInAsked)
        {
            EXPECT_EQ(SlotCheckInputFormat, calls[0].m_nSlot);
            // Only 16 bytes are compared, because in the 16-byte row the format block ends there.
            EXPECT_EQ(0, memcmp(&calls[0].m_Format, mt.Format(), 16));
        }
        // The DirectShow slot is the same function; the input pin judges with it.
        EXPECT_EQ(c.m_hrExpected, m_pFilter->CheckInputType(&mt));
        // A pin's QueryAccept gives S_FALSE for a refused type, whatever error the check returned.
        const HRESULT hrAccept = c.m_hrExpected == S_OK ? S_OK : S_FALSE;
        EXPECT_EQ(hrAccept, pInput->QueryAccept(&mt));
        // The in-place output pin judges with the same check; a converting output pin
        // refuses everything while its input is unconnected.
        EXPECT_EQ(IsConverting() ? S_FALSE : hrAccept, pOutput->QueryAccept(&mt));
    }
    pInput->Release();
    pOutput->Release();
}

TEST_P(PlugInFilterTest, SettingATypeTellsThePlugInTheInputAndARefusalRejectsIt)
{
    m_pProcessor->ClearCalls();
    const CMediaType input = AudioType(PcmFormat(2, 44100, 16));
    EXPECT_EQ(S_OK, m_pFilter->SetMediaType(PINDIR_INPUT, &input));
    ASSERT_EQ(1u, m_pProcessor->Calls().size());
    EXPECT_EQ(SlotSetInputFormat, m_pProcessor->Calls()[0].m_nSlot);
    // The plug-in is given the format itself, compared here up to the end of wBitsPerSample.
    EXPECT_EQ(0, memcmp(&m_pProcessor->Calls()[0].m_Format, input.Format(), 16));

    // The output direction tells the plug-in no input (a converting filter is told the
    // output format).
    const CMediaType output = AudioType(PcmFormat(1, 22050, 8));
    EXPECT_EQ(S_OK, m_pFilter->SetMediaType(PINDIR_OUTPUT, &output));
    // The log was not cleared in between, so both lists still begin with the call for the input
    // type.
    const std::vector<int> expected =
        IsConverting() ? std::vector<int>{SlotSetInputFormat, SlotSetOutputFormat}
                       : std::vector<int>{SlotSetInputFormat};
    EXPECT_EQ(expected, m_pProcessor->Slots());

    // A refusal rejects the type.
    m_pProcessor->SetAnswer(SlotSetInputFormat, FALSE);
    const CMediaType refused = AudioType(PcmFormat(6, 96000, 24));
    // The plug-in's FALSE turns into E_INVALIDARG, as it does when a type is only being checked.
    EXPECT_EQ(E_INVALIDARG, m_pFilter->SetMediaType(PINDIR_INPUT, &refused));
}

TEST_P(PlugInFilterTest, AnOutputTypeTheInputCannotTakeMakesTheGraphReconnectTheInputPin)
{
    CDirectChain chain(m_pFilter, CPushSource::Config(), CRecordingSink::Config());
    ASSERT_EQ(S_OK, chain.Connect());
    AM_MEDIA_TYPE connected = {};
    ASSERT_EQ(S_OK, chain.FilterInput()->ConnectionMediaType(&connected));
    // Copied before the original's format block is freed on the next line.
    const CMediaType input(connected);
    FreeMediaType(connected);
    // Taken as a baseline, so that requests made while the chain was connecting are not counted
    // against the steps below.
    const size_t cReconnectsBefore = chain.Graph().Reconnects().size();
    const LONG cGraphRefs = chain.Graph().RefCount();

    // The output gets the type the input already has, so there is nothing to reconnect.
    EXPECT_EQ(S_OK, m_pFilter->SetMediaType(PINDIR_OUTPUT, &input));
    EXPECT_EQ(cReconnectsBefore, chain.Graph().Reconnects().size());

    const CMediaType other = AudioType(PcmFormat(2, 48000, 16));
    if (IsConverting())
    {
        // A converting filter's input still pairs with the new output type: the input
        // stays as the host connected it.
        EXPECT_EQ(S_OK, m_pFilter->SetMediaType(PINDIR_OUTPUT, &other));
        EXPECT_EQ(cReconnectsBefore, chain.Graph().Reconnects().size());
        // With the pair refused, the converting kinds reach the state the others are in at once:
        // the connected input no longer fits the output type.
        m_pProcessor->SetAnswer(SlotCheckFormatPair, FALSE);
    }
    EXPECT_EQ(S_OK, m_pFilter->SetMediaType(PINDIR_OUTPUT, &other));
    const std::vector<IPin*> reconnects = chain.Graph().Reconnects();
    // Exactly one request, and the next line checks that it names the input pin and not the output
    // whose type was set.
    ASSERT_EQ(cReconnectsBefore + 1, reconnects.size());
    EXPECT_EQ(chain.FilterInput(), reconnects.back());
    EXPECT_EQ(cGraphRefs, chain.Graph().RefCount());  // the graph reference was released

    // An input type never reconnects anything.
    EXPECT_EQ(S_OK, m_pFilter->SetMediaType(PINDIR_INPUT, &other));
    EXPECT_EQ(cReconnectsBefore + 1, chain.Graph().Reconnects().size());
}

TEST_P(PlugInFilterTest, WithAPinUnconnectedNoReconnectionIsAsked)
{
    CFakeGraph graph;
    // The filter is given a graph, so the empty list below is due to the missing connections and
    // not to having nobody to ask.
    ASSERT_EQ(S_OK, m_pFilter->JoinFilterGraph(&graph, L"filter"));
    const CMediaType other = AudioType(PcmFormat(2, 48000, 16));
    EXPECT_EQ(S_OK, m_pFilter->SetMediaType(PINDIR_OUTPUT, &other));
    EXPECT_TRUE(graph.Reconnects().empty());
    // The graph is a local object that ends before the fixture's filter does, so the filter has to
    // leave it here.
    EXPECT_EQ(S_OK, m_pFilter->JoinFilterGraph(nullptr, nullptr));
}

// The suites are instantiated one by one, since parameters given to one fixture do not reach the
// others.
INSTANTIATE_FOR_EVERY_WRAPPER(PlugInFilterTest);
INSTANTIATE_FOR_EVERY_WRAPPER(PlugInInterfacesTest);
INSTANTIATE_FOR_EVERY_WRAPPER(PlugInConstructionTest);
}  // namespace
