// Shared fixtures of the filter tests: a filter subclass that exposes its stream fields,
// and a fixture that checks nothing leaks (PCM types from PcmTypes.h).
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <uuids.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

#include "AsyncFilter.h"
#include "BufToBufFilter.h"
#include "FactoryDouble.h"
#include "InPlaceFilter.h"
#include "DirectChain.h"
#include "PcmTypes.h"
#include "mediatype.h"

const CLSID kClsidTestFilter = {
    0x5E6A0C41, 0x7D2B, 0x4C1E, {0x9F, 0x30, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};
const CLSID kClsidOtherFilter = {
    0x5E6A0C42, 0x7D2B, 0x4C1E, {0x9F, 0x30, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};
const HRESULT kPoisonHr = static_cast<HRESULT>(0xDEADBEEF);
void* const kPoisonPtr = reinterpret_cast<void*>(static_cast<UINT_PTR>(0xDEADBEEF));

// A wrapper's protected stream state, readable whatever its kind.
class CWrapperProbe
{
public:
    // The DirectShow side (the CUnknown the class object hands out is its base) and the
    // plug-in side of the same object.
    virtual CTransformFilter* Filter() = 0;
    virtual CPlugInFilter* PlugIn() = 0;
    virtual LONG BlockAlign() const = 0;
    virtual IPlugInProcessor* Processor() const = 0;

protected:
    ~CWrapperProbe() = default;
};

template <class TFilter>
class TFilterProbe : public TFilter, public CWrapperProbe
{
public:
    using TFilter::TFilter;

    CTransformFilter* Filter() override { return this; }
    CPlugInFilter* PlugIn() override { return this; }
    LONG BlockAlign() const override { return this->m_nBlockAlign; }
    IPlugInProcessor* Processor() const override { return this->m_pProcessor; }

    // When set, Stop signals this event once it holds the filter-state lock, then runs
    // the filter's own Stop with the lock still held.
    HANDLE m_hStopHoldsFilterLock = nullptr;
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        CAutoLock lock(&this->m_csFilter);
        if (m_hStopHoldsFilterLock) SetEvent(m_hStopHoldsFilterLock);
        return TFilter::Stop();
    }
};

typedef TFilterProbe<CInPlaceFilter> CInPlaceFilterProbe;
typedef TFilterProbe<CBufToBufFilter> CBufToBufFilterProbe;
typedef TFilterProbe<CAsyncFilter> CAsyncFilterProbe;

// COM for the test's thread, and the live-object counts checked at the end of each test.
class FilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        m_cObjectsBefore = CBaseObject::ObjectsActive();
        m_cProcessorsBefore = CProcessorDouble::Live();
    }
    void TearDown() override
    {
        EXPECT_EQ(m_cObjectsBefore, CBaseObject::ObjectsActive());
        EXPECT_EQ(m_cProcessorsBefore, CProcessorDouble::Live());
        CoUninitialize();
    }

    // A filter around the factory's next object, with one reference held through its
    // non-delegating unknown. Null when construction failed (*phr tells why).
    template <class TFilter = CInPlaceFilter>
    static TFilterProbe<TFilter>* NewFilter(IFilterFactory* pFactory, HRESULT* phr,
                                            LPUNKNOWN pUnkOuter = nullptr)
    {
        *phr = kPoisonHr;
        TFilterProbe<TFilter>* pFilter = new TFilterProbe<TFilter>(pFactory, pUnkOuter, phr);
        if (FAILED(*phr))
        {
            delete pFilter;
            return nullptr;
        }
        pFilter->NonDelegatingAddRef();
        return pFilter;
    }

    LONG m_cObjectsBefore = 0;
    LONG m_cProcessorsBefore = 0;
};

// Samples of a committed platform memory allocator, for calling Transform directly.
class CSamplePool
{
public:
    CSamplePool(LONG cbBuffer, LONG cBuffers = 2)
    {
        if (FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IMemAllocator, reinterpret_cast<void**>(&m_pAllocator))))
            return;
        ALLOCATOR_PROPERTIES request = {cBuffers, cbBuffer, 1, 0};
        ALLOCATOR_PROPERTIES actual = {};
        if (FAILED(m_pAllocator->SetProperties(&request, &actual)) ||
            FAILED(m_pAllocator->Commit()))
        {
            m_pAllocator->Release();
            m_pAllocator = nullptr;
        }
    }
    ~CSamplePool()
    {
        if (!m_pAllocator) return;
        m_pAllocator->Decommit();
        m_pAllocator->Release();
    }
    CSamplePool(const CSamplePool&) = delete;
    CSamplePool& operator=(const CSamplePool&) = delete;

    IMemAllocator* Allocator() const { return m_pAllocator; }

    // A counted sample with the given length and times (null: none), or null.
    IMediaSample* Sample(LONG cbActual, const REFERENCE_TIME* prtStart = nullptr,
                         const REFERENCE_TIME* prtStop = nullptr)
    {
        IMediaSample* pSample = nullptr;
        if (!m_pAllocator || FAILED(m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0)))
            return nullptr;
        pSample->SetActualDataLength(cbActual);
        REFERENCE_TIME rtStart = prtStart ? *prtStart : 0;
        REFERENCE_TIME rtStop = prtStop ? *prtStop : 0;
        pSample->SetTime(prtStart ? &rtStart : nullptr, prtStop ? &rtStop : nullptr);
        return pSample;
    }

private:
    IMemAllocator* m_pAllocator = nullptr;
};

// What an asynchronous processor does to deliver: one buffer from the pin with cbData
// bytes, delivered; the results of both calls (the second kPoisonHr when no buffer came).
inline std::pair<HRESULT, HRESULT> DeliverOne(CTransformOutputPin* pPin, LONG cbData)
{
    IMediaSample* pOut = nullptr;
    const HRESULT hrBuffer = CAsyncOutput::GetDeliveryBuffer(pPin, &pOut, nullptr, nullptr, 0);
    if (FAILED(hrBuffer)) return {hrBuffer, kPoisonHr};
    pOut->SetActualDataLength(cbData);
    const HRESULT hrDeliver = CAsyncOutput::Deliver(pPin, pOut);
    pOut->Release();
    return {hrBuffer, hrDeliver};
}

// The three wrapper kinds as the shared cases see them: which processor tail the double
// offers, how a filter is made, what its pins are called.
struct WrapperKind
{
    const char* m_pLabel;
    ProcessorKind m_eProcessor;
    bool m_bConverting;  // output types from the catalogue, checked by CheckTransform
    const WCHAR* m_pInputName;
    const WCHAR* m_pOutputName;
    // A filter around pFactory with one reference held, as FilterTest::NewFilter makes it.
    CWrapperProbe* (*m_pfnMake)(IFilterFactory* pFactory, HRESULT* phr, LPUNKNOWN pUnkOuter);
};

template <class TFilter>
CWrapperProbe* MakeProbe(IFilterFactory* pFactory, HRESULT* phr, LPUNKNOWN pUnkOuter)
{
    *phr = kPoisonHr;
    TFilterProbe<TFilter>* pFilter = new TFilterProbe<TFilter>(pFactory, pUnkOuter, phr);
    if (FAILED(*phr))
    {
        delete pFilter;
        return nullptr;
    }
    pFilter->NonDelegatingAddRef();
    return pFilter;
}

inline const WrapperKind kInPlaceKind = {"InPlace", KindInPlace, false,
                                         L"Input",  L"Output",   MakeProbe<CInPlaceFilter>};
inline const WrapperKind kBufToBufKind = {"BufToBuf",  KindBufToBuf, true,
                                          L"XForm In", L"XForm Out", MakeProbe<CBufToBufFilter>};
inline const WrapperKind kAsyncKind = {"Async",     KindAsync,    true,
                                       L"XForm In", L"XForm Out", MakeProbe<CAsyncFilter>};

inline void PrintTo(const WrapperKind& kind, std::ostream* pStream)
{
    *pStream << kind.m_pLabel;
}

inline std::string KindName(const ::testing::TestParamInfo<WrapperKind>& info)
{
    return info.param.m_pLabel;
}

#define INSTANTIATE_FOR_EVERY_WRAPPER(Suite) \
    INSTANTIATE_TEST_SUITE_P(Kinds, Suite,   \
                             ::testing::Values(kInPlaceKind, kBufToBufKind, kAsyncKind), KindName)

// A filter of the parameter's kind around m_Factory's next processor, made in SetUp,
// released and checked in TearDown (last Release 0, no object or processor left).
class WrapperTest : public FilterTest, public ::testing::WithParamInterface<WrapperKind>
{
protected:
    void SetUp() override
    {
        FilterTest::SetUp();
        m_Factory.m_ProcessorOptions.m_eKind = GetParam().m_eProcessor;
        ConfigureFactory(m_Factory);
        HRESULT hr;
        m_pProbe = GetParam().m_pfnMake(&m_Factory, &hr, nullptr);
        ASSERT_NE(nullptr, m_pProbe) << hr;
        ASSERT_EQ(S_OK, hr);
        m_pFilter = m_pProbe->Filter();
        m_pPlugIn = m_pProbe->PlugIn();
        m_pProcessor = m_Factory.Last();
    }
    void TearDown() override
    {
        if (m_pFilter)
        {
            m_pFilter->JoinFilterGraph(nullptr, nullptr);
            EXPECT_EQ(0u, m_pFilter->Release());
        }
        EXPECT_EQ(0u, m_Factory.ReleaseObjects());
        FilterTest::TearDown();
    }
    // Options the fixture's factory needs before SetUp makes the filter.
    virtual void ConfigureFactory(CInPlaceFactoryDouble&) {}

    IPin* FilterPin(bool bOutput)
    {
        return FindPin(m_pFilter, bOutput ? GetParam().m_pOutputName : GetParam().m_pInputName);
    }
    bool IsConverting() const { return GetParam().m_bConverting; }

    CInPlaceFactoryDouble m_Factory{kClsidTestFilter, L"Test filter"};
    CWrapperProbe* m_pProbe = nullptr;
    CTransformFilter* m_pFilter = nullptr;
    CPlugInFilter* m_pPlugIn = nullptr;
    CProcessorDouble* m_pProcessor = nullptr;
};
