// What every filter kind shows of its pins, in the order a conformance run asks: pin
// enumeration, pin info, media-type enumeration and QueryAccept while unconnected, the
// types offered once connected, and state changes while unconnected.
#include <gtest/gtest.h>

#include <vfwmsgs.h>

#include "FilterTestSupport.h"

namespace
{
class PinShapeTest : public WrapperTest
{
protected:
    // The types a pin enumerates, read one at a time to the end; empty when it offers
    // none (an enumerator that yields nothing, or none at all).
    static std::vector<CMediaType> EnumeratedTypes(IPin* pPin)
    {
        std::vector<CMediaType> types;
        // Poisoned so that a failing EnumMediaTypes must set the output to null itself to pass the
        // check below.
        IEnumMediaTypes* pEnum = static_cast<IEnumMediaTypes*>(kPoisonPtr);
        if (FAILED(pPin->EnumMediaTypes(&pEnum)))
        {
            EXPECT_EQ(nullptr, pEnum);
            return types;
        }
        AM_MEDIA_TYPE* pmt = nullptr;
        ULONG cFetched = 0;
        while (pEnum->Next(1, &pmt, &cFetched) == S_OK)
        {
            EXPECT_EQ(1u, cFetched);
            // CMediaType copies the format block too, so the enumerator's structure can be deleted
            // at once.
            types.emplace_back(*pmt);
            DeleteMediaType(pmt);
            // Stops after 65 types, so that an enumerator without an end fails a test instead of
            // hanging it.
            if (types.size() > 64) break;
        }
        pEnum->Release();
        return types;
    }
};

TEST_P(PinShapeTest, EnumPinsListsTheInputThenTheOutputAndNothingMore)
{
    IEnumPins* pEnum = static_cast<IEnumPins*>(kPoisonPtr);
    ASSERT_EQ(S_OK, m_pFilter->EnumPins(&pEnum));
    IPin* apPins[3] = {static_cast<IPin*>(kPoisonPtr), static_cast<IPin*>(kPoisonPtr),
                       static_cast<IPin*>(kPoisonPtr)};
    ULONG cFetched = 99;
    // Three are asked for and two exist: S_FALSE with a count of 2 shows both the pins and the end
    // of the list.
    EXPECT_EQ(S_FALSE, pEnum->Next(3, apPins, &cFetched));
    ASSERT_EQ(2u, cFetched);
    // Not a valid direction, so an answer that was not written cannot match.
    PIN_DIRECTION dir = static_cast<PIN_DIRECTION>(-1);
    EXPECT_EQ(S_OK, apPins[0]->QueryDirection(&dir));
    EXPECT_EQ(PINDIR_INPUT, dir);
    EXPECT_EQ(S_OK, apPins[1]->QueryDirection(&dir));
    EXPECT_EQ(PINDIR_OUTPUT, dir);
    EXPECT_EQ(S_FALSE, pEnum->Next(1, &apPins[2], &cFetched));
    EXPECT_EQ(0u, cFetched);

    EXPECT_EQ(S_OK, pEnum->Reset());
    EXPECT_EQ(S_OK, pEnum->Skip(1));
    IEnumPins* pClone = nullptr;
    // Cloned after one pin was skipped. The clone must take over that position: its first pin is
    // the output, and after it nothing is left to skip.
    ASSERT_EQ(S_OK, pEnum->Clone(&pClone));
    IPin* pSecond = nullptr;
    EXPECT_EQ(S_OK, pClone->Next(1, &pSecond, nullptr));
    EXPECT_EQ(apPins[1], pSecond);
    EXPECT_EQ(S_FALSE, pClone->Skip(1));
    if (pSecond) pSecond->Release();
    pClone->Release();
    // The enumerator can go first, because the pins it handed out carry references of their own.
    EXPECT_EQ(0u, pEnum->Release());
    apPins[0]->Release();
    apPins[1]->Release();
}

TEST_P(PinShapeTest, PinsReportTheirNamesDirectionsIdentifiersAndFilter)
{
    // The transform pins' identifiers are "In" and "Out", as QueryId gives them and FindPin
    // takes them; their names are the kind's own.
    const struct
    {
        const WCHAR* m_pFindId;
        const WCHAR* m_pName;
        PIN_DIRECTION m_eDirection;
    } pins[] = {{L"In", GetParam().m_pInputName, PINDIR_INPUT},
                {L"Out", GetParam().m_pOutputName, PINDIR_OUTPUT}};
    for (const auto& expected : pins)
    {
        IPin* pPin = nullptr;
        ASSERT_EQ(S_OK, m_pFilter->FindPin(expected.m_pFindId, &pPin));
        PIN_INFO info;
        // Filled with junk, so that the name, direction and filter have to come from the call.
        memset(&info, 0xCC, sizeof(info));
        ASSERT_EQ(S_OK, pPin->QueryPinInfo(&info));
        EXPECT_STREQ(expected.m_pName, info.achName);
        EXPECT_EQ(expected.m_eDirection, info.dir);
        // The cast picks the IBaseFilter base, the pointer type that PIN_INFO carries.
        EXPECT_EQ(static_cast<IBaseFilter*>(m_pFilter), info.pFilter);
        // QueryPinInfo adds a reference to the filter it returns, and the caller has to give it
        // back.
        if (info.pFilter) info.pFilter->Release();
        LPWSTR pId = nullptr;
        ASSERT_EQ(S_OK, pPin->QueryId(&pId));
        EXPECT_STREQ(expected.m_pFindId, pId);
        CoTaskMemFree(pId);
        IPin* pPeer = static_cast<IPin*>(kPoisonPtr);
        EXPECT_EQ(VFW_E_NOT_CONNECTED, pPin->ConnectedTo(&pPeer));
        EXPECT_EQ(nullptr, pPeer);
        pPin->Release();
    }
    IPin* pNone = static_cast<IPin*>(kPoisonPtr);
    // FindPin matches identifiers, so the input pin's displayed name finds nothing and the output
    // is set to null.
    EXPECT_EQ(VFW_E_NOT_FOUND, m_pFilter->FindPin(GetParam().m_pInputName, &pNone));
    EXPECT_EQ(nullptr, pNone);
}

TEST_P(PinShapeTest, UnconnectedPinsOfferNoTypesAndOnlyTheInputAcceptsAudio)
{
    IPin* pInput = FilterPin(false);
    IPin* pOutput = FilterPin(true);
    ASSERT_NE(nullptr, pInput);
    ASSERT_NE(nullptr, pOutput);
    EXPECT_TRUE(EnumeratedTypes(pInput).empty());
    EXPECT_TRUE(EnumeratedTypes(pOutput).empty());

    const CMediaType pcm = AudioType(PcmFormat(2, 44100, 16));
    CMediaType video;
    video.SetType(&MEDIATYPE_Video);
    EXPECT_EQ(S_OK, pInput->QueryAccept(&pcm));
    EXPECT_EQ(S_FALSE, pInput->QueryAccept(&video));
    // The converting kinds judge an output type only against a connected input.
    if (IsConverting())
    {
        // The other kinds are left out here, since their output pin judges audio without a
        // connection.
        EXPECT_EQ(S_FALSE, pOutput->QueryAccept(&pcm));
    }
    EXPECT_EQ(S_FALSE, pOutput->QueryAccept(&video));
    pInput->Release();
    pOutput->Release();
}

TEST_P(PinShapeTest, ConnectedOutputsOfferTypesOfTheInputsKindOfAudio)
{
    CPushSource::Config source;
    // No frames are needed: connecting settles the types without any data being streamed.
    source.m_llTotalFrames = 0;
    CDirectChain chain(m_pFilter, source, CRecordingSink::Config());
    ASSERT_EQ(S_OK, chain.Connect());
    const std::vector<CMediaType> types = EnumeratedTypes(chain.FilterOutput());
    ASSERT_FALSE(types.empty());
    for (const CMediaType& mt : types)
    {
        EXPECT_EQ(MEDIATYPE_Audio, *mt.Type());
        EXPECT_EQ(FORMAT_WaveFormatEx, *mt.FormatType());
        // A type the pin offers must also pass that pin's own check.
        EXPECT_EQ(S_OK, chain.FilterOutput()->QueryAccept(&mt));
    }
    AM_MEDIA_TYPE connected = {};
    ASSERT_EQ(S_OK, chain.FilterOutput()->ConnectionMediaType(&connected));
    // The copy has to be made before the next line frees the original's format block.
    const CMediaType mtConnected(connected);
    FreeMediaType(connected);
    // CMediaType's comparison covers the format block as well as the identifiers, so the agreed
    // type must be offered byte for byte.
    EXPECT_NE(types.end(), std::find(types.begin(), types.end(), mtConnected));
}

TEST_P(PinShapeTest, UnconnectedFilterChangesStateWithoutStartingTheProcessor)
{
    m_pProcessor->ClearCalls();
    const struct
    {
        const char* m_pLabel;
        // The steps capture nothing, which is what lets the lambdas convert to plain function
        // pointers.
        HRESULT (*m_pfnStep)(IBaseFilter*);
        FILTER_STATE m_eState;
    } steps[] = {
        {"pause", [](IBaseFilter* p) { return p->Pause(); }, State_Paused},
        {"run", [](IBaseFilter* p) { return p->Run(0); }, State_Running},
        {"stop", [](IBaseFilter* p) { return p->Stop(); }, State_Stopped},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.m_pLabel);
        // S_OK, not S_FALSE: without connections there is no data to wait for, so the change is
        // complete on return.
        EXPECT_EQ(S_OK, step.m_pfnStep(m_pFilter));
        FILTER_STATE state = static_cast<FILTER_STATE>(-1);
        EXPECT_EQ(S_OK, m_pFilter->GetState(0, &state));
        EXPECT_EQ(step.m_eState, state);
    }
    // Counted once after the whole round of pause, run and stop, so a start in one of the states
    // would still be seen.
    EXPECT_EQ(0u, m_pProcessor->CountOf(SlotStartProcessing));
    EXPECT_EQ(0u, m_pProcessor->CountOf(SlotStopProcessing));
}

INSTANTIATE_FOR_EVERY_WRAPPER(PinShapeTest);
}  // namespace
