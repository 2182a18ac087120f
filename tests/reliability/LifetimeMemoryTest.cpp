// Memory per filter lifetime: whole graphs with the gain example's filter, built, run,
// stopped and released, cost no more committed memory per cycle than the same graphs
// with the platform's Sample Grabber in its place.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>
#include <evcode.h>

#include <algorithm>
#include <cstdio>

#include "GainControl.h"
#include "PushSourcePin.h"
#include "RecordingSinkPin.h"
#include "platformguids.h"
#include "ReliabilityGraph.h"

namespace
{
const int kBlocks = 5;  // interleaved blocks of each kind
const int kCyclesPerBlock = 100;
// Busy heap bytes are exact: a block left per lifetime shows in full (an injected 600-byte
// leak read 896 against the control's 296). Committed pages grow in steps of 64 KiB or
// more, about 130 bytes a cycle each over 500 cycles, and the runtime's own growth
// (about 300 bytes a cycle in both graphs) makes some five steps that land on either
// kind: that bound allows them and still catches a leak of pages.
const double kHeapBoundBytesPerCycle = 32.0;
const double kCommittedBoundBytesPerCycle = 768.0;

typedef HRESULT(STDAPICALLTYPE* PFNDllGetClassObject)(REFCLSID, REFIID, void**);
typedef HRESULT(STDAPICALLTYPE* PFNDllCanUnloadNow)();

// Committed private pages of the address space.
SIZE_T CommittedBytes()
{
    SIZE_T cb = 0;
    MEMORY_BASIC_INFORMATION info = {};
    const BYTE* p = nullptr;
    while (VirtualQuery(p, &info, sizeof(info)) == sizeof(info))
    {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) cb += info.RegionSize;
        p = static_cast<const BYTE*>(info.BaseAddress) + info.RegionSize;
    }
    return cb;
}

// Bytes in busy blocks of every heap of the process (the C runtime keeps its own).
SIZE_T HeapBusyBytes()
{
    HANDLE ahHeaps[64];
    const DWORD cHeaps = std::min<DWORD>(GetProcessHeaps(64, ahHeaps), 64);
    SIZE_T cb = 0;
    for (DWORD i = 0; i < cHeaps; ++i)
    {
        if (!HeapLock(ahHeaps[i])) continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(ahHeaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) cb += entry.cbData;
        HeapUnlock(ahHeaps[i]);
    }
    return cb;
}

class LifetimeMemoryTest : public ReliabilityTest
{
protected:
    void SetUp() override
    {
        ReliabilityTest::SetUp();
        m_hGain = LoadLibraryW(L"ExampleGain.dll");
        ASSERT_NE(nullptr, m_hGain);
        auto pfn = reinterpret_cast<PFNDllGetClassObject>(
            reinterpret_cast<void*>(GetProcAddress(m_hGain, "DllGetClassObject")));
        ASSERT_NE(nullptr, pfn);
        m_pfnCanUnloadNow = reinterpret_cast<PFNDllCanUnloadNow>(
            reinterpret_cast<void*>(GetProcAddress(m_hGain, "DllCanUnloadNow")));
        ASSERT_NE(nullptr, m_pfnCanUnloadNow);
        ASSERT_EQ(S_OK, pfn(CLSID_GainExample, IID_IClassFactory,
                            reinterpret_cast<void**>(&m_pGainClass)));
    }
    void TearDown() override
    {
        if (m_pGainClass) m_pGainClass->Release();
        m_pGainClass = nullptr;
        ReliabilityTest::TearDown();
    }

    // One graph without a clock: source -> middle -> the platform's Null Renderer, run to
    // EC_COMPLETE, stopped and released. bGain picks the gain filter, otherwise the
    // Sample Grabber. The renderer asks the middle's output pin for IMediaSeeking.
    void OneLifetime(bool bGain)
    {
        IBaseFilter* pMiddle = nullptr;
        if (bGain)
            ASSERT_EQ(S_OK, m_pGainClass->CreateInstance(nullptr, IID_IBaseFilter,
                                                         reinterpret_cast<void**>(&pMiddle)));
        else
            ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DspSampleGrabber, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_IBaseFilter, reinterpret_cast<void**>(&pMiddle)));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, reinterpret_cast<void**>(&m_pGraph)));
        ASSERT_EQ(S_OK, m_pGraph->QueryInterface(IID_IMediaControl,
                                                 reinterpret_cast<void**>(&m_pControl)));
        ASSERT_EQ(S_OK, CPushSource::Create(m_SourceConfig, &m_pSource));
        IBaseFilter* pRenderer = nullptr;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DspNullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IBaseFilter, reinterpret_cast<void**>(&pRenderer)));
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSource, L"source"));
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(pMiddle, L"middle"));
        ASSERT_EQ(S_OK, m_pGraph->AddFilter(pRenderer, L"sink"));
        IPin* pRendererIn = nullptr;
        ASSERT_EQ(S_OK, pRenderer->FindPin(L"In", &pRendererIn));
        pRenderer->Release();
        IPin* pIn = nullptr;
        IPin* pOut = nullptr;
        ASSERT_EQ(S_OK, pMiddle->FindPin(L"In", &pIn));
        ASSERT_EQ(S_OK, pMiddle->FindPin(L"Out", &pOut));
        ASSERT_EQ(S_OK, m_pGraph->ConnectDirect(m_pSource->OutputPin(), pIn, nullptr));
        ASSERT_EQ(S_OK, m_pGraph->ConnectDirect(pOut, pRendererIn, nullptr));
        pRendererIn->Release();
        pIn->Release();
        pOut->Release();
        pMiddle->Release();
        IMediaFilter* pMediaFilter = nullptr;
        ASSERT_EQ(S_OK, m_pGraph->QueryInterface(IID_IMediaFilter,
                                                 reinterpret_cast<void**>(&pMediaFilter)));
        EXPECT_EQ(S_OK, pMediaFilter->SetSyncSource(nullptr));  // as fast as it goes
        pMediaFilter->Release();
        ASSERT_TRUE(SUCCEEDED(ChangeState(State_Running)));
        ASSERT_EQ(S_OK,
                  m_pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&m_pEvents)));
        LONG lCode = 0;
        CallWithin("the run to its end",
                   [&] { EXPECT_EQ(S_OK, m_pEvents->WaitForCompletion(kWatchdogMs, &lCode)); });
        EXPECT_EQ(EC_COMPLETE, lCode);
        ASSERT_EQ(S_OK, ChangeState(State_Stopped));
        ReleaseGraph();
    }

    HMODULE m_hGain = nullptr;
    IClassFactory* m_pGainClass = nullptr;
    PFNDllCanUnloadNow m_pfnCanUnloadNow = nullptr;
};
}  // namespace

TEST_F(LifetimeMemoryTest, GainFilterLifetimesCostNoMoreCommittedMemoryThanSampleGrabberLifetimes)
{
    for (int i = 0; i < 20; ++i)
    {  // warm both roads up: first-use allocations of the runtime
        OneLifetime(true);
        ASSERT_FALSE(HasFatalFailure());
        OneLifetime(false);
        ASSERT_FALSE(HasFatalFailure());
    }
    double aGrowth[2] = {0, 0};
    double aHeap[2] = {0, 0};
    for (int b = 0; b < kBlocks; ++b)
    {
        for (int k = 0; k < 2; ++k)
        {
            const bool bGain = k == 0;
            const SIZE_T cbBefore = CommittedBytes();
            const SIZE_T cbHeapBefore = HeapBusyBytes();
            for (int i = 0; i < kCyclesPerBlock; ++i)
            {
                OneLifetime(bGain);
                ASSERT_FALSE(HasFatalFailure()) << "cycle " << i << (bGain ? " gain" : " grabber");
            }
            aGrowth[k] += static_cast<double>(CommittedBytes()) - static_cast<double>(cbBefore);
            aHeap[k] += static_cast<double>(HeapBusyBytes()) - static_cast<double>(cbHeapBefore);
        }
    }
    const double cCycles = kBlocks * kCyclesPerBlock;
    std::printf(
        "%d lifetimes of each kind; committed per cycle: gain %.1f B, grabber %.1f B; heap busy "
        "per cycle: gain %.1f B, grabber %.1f B\n",
        kBlocks * kCyclesPerBlock, aGrowth[0] / cCycles, aGrowth[1] / cCycles, aHeap[0] / cCycles,
        aHeap[1] / cCycles);
    EXPECT_LE((aHeap[0] - aHeap[1]) / cCycles, kHeapBoundBytesPerCycle);
    EXPECT_LE((aGrowth[0] - aGrowth[1]) / cCycles, kCommittedBoundBytesPerCycle);
    m_pGainClass->Release();
    m_pGainClass = nullptr;
    EXPECT_EQ(S_OK, m_pfnCanUnloadNow());
}
