// Shared fixtures of the filter tests: a filter subclass that exposes its stream and
// meter fields, and a fixture that checks nothing leaks (PCM types from PcmTypes.h).
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <uuids.h>

#include <gtest/gtest.h>

#include "FactoryDouble.h"
#include "InPlaceFilter.h"
#include "PcmTypes.h"
#include "mediatype.h"

const CLSID kClsidTestFilter = {
    0x5E6A0C41, 0x7D2B, 0x4C1E, {0x9F, 0x30, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};
const CLSID kClsidOtherFilter = {
    0x5E6A0C42, 0x7D2B, 0x4C1E, {0x9F, 0x30, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};
const HRESULT kPoisonHr = static_cast<HRESULT>(0xDEADBEEF);
void* const kPoisonPtr = reinterpret_cast<void*>(static_cast<UINT_PTR>(0xDEADBEEF));

// CInPlaceFilter with its protected state readable and the meter totals settable.
class CInPlaceFilterProbe : public CInPlaceFilter
{
public:
    using CInPlaceFilter::CInPlaceFilter;

    LONG BlockAlign() const { return m_nBlockAlign; }
    LONG SamplesPerSec() const { return m_nSamplesPerSec; }
    LONGLONG Frequency() const { return m_llFrequency; }
    LONGLONG Ticks() const { return m_llTicks; }
    LONGLONG Frames() const { return m_llFrames; }
    IPlugInProcessor* Processor() const { return m_pProcessor; }
    void SetMeter(LONGLONG llFrequency, LONGLONG llTicks, LONGLONG llFrames, LONG nSamplesPerSec)
    {
        m_llFrequency = llFrequency;
        m_llTicks = llTicks;
        m_llFrames = llFrames;
        m_nSamplesPerSec = nSamplesPerSec;
    }
    DWORD FileVersion() const { return mPS_dwFileVersion; }

    // When set, Stop signals this event once it holds the filter-state lock, then runs
    // the filter's own Stop with the lock still held.
    HANDLE m_hStopHoldsFilterLock = nullptr;
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        CAutoLock lock(&m_csFilter);
        if (m_hStopHoldsFilterLock) SetEvent(m_hStopHoldsFilterLock);
        return CInPlaceFilter::Stop();
    }
};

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
    static CInPlaceFilterProbe* NewFilter(IFilterFactory* pFactory, HRESULT* phr,
                                          LPUNKNOWN pUnkOuter = nullptr)
    {
        *phr = kPoisonHr;
        CInPlaceFilterProbe* pFilter = new CInPlaceFilterProbe(pFactory, pUnkOuter, phr);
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
