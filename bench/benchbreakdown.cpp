// Step costs of the in-place path.
#include "benchbreakdown.h"

#include <cstdio>
#include <vector>

#include "streams.h"

#include "InPlaceFilter.h"

#include "bareinplacefilter.h"
#include "benchclock.h"
#include "benchcreate.h"
#include "benchfactory.h"
#include "benchreport.h"
#include "benchrounds.h"
#include "receiverig.h"

namespace
{

// Times each step of the in-place path as a separate contender and prints the median of its
// rounds. MeasureBreakdown builds three rigs and one allocator, runs all contenders with one
// shared batch size, then hands the first rig to MeasureThreadSteps for a second set of rounds.
// Each contender takes an iteration count, stores elapsed ticks and returns an HRESULT. Results
// are matched to their names purely by position.
void PrintBreakdownLine(const char* pName, const std::vector<double>& ns)
{
    std::printf("ns breakdown_%s %.1f\n", pName, Median(ns));
}

// One batch of the rig's Receive calls on a thread started for it, as a graph's source
// starts its streaming thread on every run; only the calls are timed.
struct SThreadBatch
{
    CReceiveRig* m_pRig;
    LONG m_cBuffers;
    LONGLONG m_llTicks;
    HRESULT m_hr;
};

// The exit code carries nothing; the result and the ticks travel back in the batch, which the
// starting thread reads after its wait.
DWORD WINAPI RunThreadBatch(void* pv)
{
    SThreadBatch* pBatch = static_cast<SThreadBatch*>(pv);
    pBatch->m_hr = pBatch->m_pRig->TimeReceive(pBatch->m_cBuffers, &pBatch->m_llTicks);
    return 0;
}

HRESULT TimeReceiveOnNewThread(CReceiveRig* pRig, LONG cBuffers, LONGLONG* pllTicks)
{
    // E_FAIL stands until the thread stores its own result.
    SThreadBatch batch = {pRig, cBuffers, 0, E_FAIL};
    HANDLE hThread = CreateThread(nullptr, 0, RunThreadBatch, &batch, 0, nullptr);
    if (hThread == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    // The batch lives in this stack frame and the thread writes to it, so the function must not
    // return before the thread has ended.
    WaitForSingleObject(hThread, INFINITE);
    CloseHandle(hThread);
    *pllTicks = batch.m_llTicks;
    return batch.m_hr;
}

// The same Receive on this thread and on a new thread per batch, in rounds of their own
// so that the thread starts do not disturb the steps above.
void MeasureThreadSteps(CReceiveRig* pRig, int cRounds)
{
    std::vector<FnContender> contenders = {
        [pRig](LONG c, LONGLONG* p) { return pRig->TimeReceive(c, p); },
        [pRig](LONG c, LONGLONG* p) { return TimeReceiveOnNewThread(pRig, c, p); },
    };
    // Calibrated on the direct call; both contenders then run the same number of calls, which
    // keeps the two figures comparable.
    const LONG cBatch = CalibrateBatch(contenders[0], g_dNsPerBatch);
    std::vector<std::vector<double>> ns;
    const HRESULT hr = RunRounds(contenders, cBatch, cRounds, &ns);
    if (FAILED(hr)) return Fail("breakdown on a new thread", hr);
    PrintBreakdownLine("receive_ours_null_processor_this_thread", ns[0]);
    PrintBreakdownLine("receive_ours_null_processor_new_thread", ns[1]);
}

}  // namespace

void MeasureBreakdown(int cRounds)
{
    CBenchFactory factory(CBenchFactory::KIND_NULL);
    IBaseFilter* pOurs = nullptr;
    IBaseFilter* pBare = nullptr;
    IBaseFilter* pOursLarge = nullptr;
    HRESULT hr = CreateWrapper(&factory, &pOurs);
    if (SUCCEEDED(hr)) hr = CreateWrapper(&factory, &pOursLarge);
    if (SUCCEEDED(hr)) hr = CreateBare(&pBare);
    // Declared after the factory, so the rigs are destroyed before it, and the wrappers were given
    // a pointer to that factory.
    CReceiveRig rigOurs, rigBare, rigOursLarge;
    if (SUCCEEDED(hr)) hr = rigOurs.Init(pOurs, 441);
    if (SUCCEEDED(hr)) hr = rigOursLarge.Init(pOursLarge, 4096);
    if (SUCCEEDED(hr)) hr = rigBare.Init(pBare, 441);
    // The creation references end here whether or not set-up succeeded. A filter that was not
    // created is still null. The code below reaches the filters through the rigs, so it depends on
    // those keeping them alive.
    if (pOurs != nullptr) pOurs->Release();
    if (pOursLarge != nullptr) pOursLarge->Release();
    if (pBare != nullptr) pBare->Release();
    if (FAILED(hr)) return Fail("breakdown set-up", hr);
    IMemAllocator* pAlloc = nullptr;
    hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                          reinterpret_cast<void**>(&pAlloc));
    if (FAILED(hr)) return Fail("create memory allocator", hr);
    // Four buffers of 1764 bytes, 441 frames of 4 bytes, aligned to 16 with no prefix.
    ALLOCATOR_PROPERTIES want = {4, 441 * 4, 16, 0}, got = {};
    hr = pAlloc->SetProperties(&want, &got);
    if (SUCCEEDED(hr)) hr = pAlloc->Commit();
    if (FAILED(hr))
    {
        pAlloc->Release();
        return Fail("commit memory allocator", hr);
    }
    // Borrowed from the rig, so it is not released here. The contenders that work on a single
    // sample all use this one.
    IMediaSample* pSample = rigOurs.HeldSample(0);
    // The downcasts hold because rigOurs was initialised with CreateWrapper's filter and rigBare
    // with CreateBare's.
    CInPlaceFilter* pOursFilter = static_cast<CInPlaceFilter*>(rigOurs.Filter());
    CBareInPlaceFilter* pBareFilter = static_cast<CBareInPlaceFilter*>(rigBare.Filter());
    CCritSec cs;
    // Results are added to this volatile so that the compiler has to keep the work that produced
    // them.
    volatile LONG lSink = 0;
    std::vector<FnContender> contenders = {
        [pOursFilter, pSample](LONG c, LONGLONG* p)
        {
            HRESULT hrAll = S_OK;
            const LONGLONG llStart = BenchNow();
            // S_OK is zero and a failure code has its top bit set, so one failing call leaves the
            // combined value failing, at less cost inside the timed loop than a branch per call.
            for (LONG i = 0; i < c; ++i) hrAll |= pOursFilter->Transform(pSample);
            *p = BenchNow() - llStart;
            return hrAll;
        },
        [pBareFilter, pSample](LONG c, LONGLONG* p)
        {
            HRESULT hrAll = S_OK;
            const LONGLONG llStart = BenchNow();
            for (LONG i = 0; i < c; ++i) hrAll |= pBareFilter->Transform(pSample);
            *p = BenchNow() - llStart;
            return hrAll;
        },
        [&rigOurs](LONG c, LONGLONG* p) { return rigOurs.TimeReceive(c, p); },
        [&rigOursLarge](LONG c, LONGLONG* p) { return rigOursLarge.TimeReceive(c, p); },
        [&rigBare](LONG c, LONGLONG* p) { return rigBare.TimeReceive(c, p); },
        [&rigOurs](LONG c, LONGLONG* p) { return rigOurs.TimeSinkReceive(c, p); },
        [pSample, &lSink](LONG c, LONGLONG* p)
        {
            const LONGLONG llStart = BenchNow();
            for (LONG i = 0; i < c; ++i)
            {
                BYTE* pb = nullptr;
                pSample->GetPointer(&pb);
                lSink = lSink + pSample->GetActualDataLength() + (pb != nullptr ? 1 : 0);
            }
            *p = BenchNow() - llStart;
            return S_OK;
        },
        [pSample, &lSink](LONG c, LONGLONG* p)
        {
            const LONGLONG llStart = BenchNow();
            for (LONG i = 0; i < c; ++i)
            {
                // This contender queries, reads the properties and releases. The next two time the
                // query with release and the property read separately, so the parts can be set
                // against the whole.
                IMediaSample2* pSample2 = nullptr;
                if (SUCCEEDED(pSample->QueryInterface(IID_IMediaSample2,
                                                      reinterpret_cast<void**>(&pSample2))))
                {
                    AM_SAMPLE2_PROPERTIES props = {};
                    pSample2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props));
                    lSink = lSink + props.lActual;
                    pSample2->Release();
                }
            }
            *p = BenchNow() - llStart;
            return S_OK;
        },
        [pSample, &lSink](LONG c, LONGLONG* p)
        {
            const LONGLONG llStart = BenchNow();
            for (LONG i = 0; i < c; ++i)
            {
                IMediaSample2* pSample2 = nullptr;
                if (SUCCEEDED(pSample->QueryInterface(IID_IMediaSample2,
                                                      reinterpret_cast<void**>(&pSample2))))
                {
                    lSink = lSink + 1;
                    pSample2->Release();
                }
            }
            *p = BenchNow() - llStart;
            return S_OK;
        },
        [pSample, &lSink](LONG c, LONGLONG* p)
        {
            // The interface is fetched before the clock starts and released after it stops,
            // leaving only GetProperties in the interval. On failure *p stays unwritten and the
            // error is what the caller gets.
            IMediaSample2* pSample2 = nullptr;
            if (FAILED(pSample->QueryInterface(IID_IMediaSample2,
                                               reinterpret_cast<void**>(&pSample2))))
                return E_NOINTERFACE;
            const LONGLONG llStart = BenchNow();
            for (LONG i = 0; i < c; ++i)
            {
                AM_SAMPLE2_PROPERTIES props = {};
                pSample2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props));
                lSink = lSink + props.lActual;
            }
            *p = BenchNow() - llStart;
            pSample2->Release();
            return S_OK;
        },
        [&lSink](LONG c, LONGLONG* p)
        {
            // Volatile hides the value 4 from the compiler, which would otherwise replace the
            // division with a shift.
            volatile LONG lDivisor = 4;
            LONG lDividend = 1764;
            const LONGLONG llStart = BenchNow();
            for (LONG i = 0; i < c; ++i)
            {
                // Each quotient feeds the next dividend, so the divisions cannot overlap and the
                // figure is their latency. The values run 1764, 2205, 2315, 2342, 2349, 2351 and
                // then stay at 2351, so the operand size hardly changes.
                lDividend = lDividend / lDivisor + 1764;
            }
            *p = BenchNow() - llStart;
            lSink = lSink + lDividend;
            return S_OK;
        },
        [pSample, &lSink](LONG c, LONGLONG* p)
        {
            const LONGLONG llStart = BenchNow();
            for (LONG i = 0; i < c; ++i)
            {
                REFERENCE_TIME tStart = 0, tStop = 0;
                lSink = lSink + (pSample->GetTime(&tStart, &tStop) == S_OK ? 1 : 0);
                lSink = lSink + (pSample->IsDiscontinuity() == S_OK ? 1 : 0);
            }
            *p = BenchNow() - llStart;
            return S_OK;
        },
        [&cs](LONG c, LONGLONG* p)
        {
            const LONGLONG llStart = BenchNow();
            for (LONG i = 0; i < c; ++i)
            {
                // No other thread uses this lock, so the cost is that of an uncontended enter and
                // leave.
                cs.Lock();
                cs.Unlock();
            }
            *p = BenchNow() - llStart;
            return S_OK;
        },
        [](LONG c, LONGLONG* p)
        {
            LARGE_INTEGER li;
            const LONGLONG llStart = BenchNow();
            for (LONG i = 0; i < c; ++i) QueryPerformanceCounter(&li);
            *p = BenchNow() - llStart;
            return S_OK;
        },
        // Far slower than the rest: a fraction of the batch, scaled up.
        [pAlloc](LONG c, LONGLONG* p)
        {
            // With c = 10240, n is 40; with c = 1000, c / 256 is only 3 and the floor of 8
            // applies, which also keeps n from being zero.
            const LONG n = c / 256 > 8 ? c / 256 : 8;
            const LONGLONG llStart = BenchNow();
            for (LONG i = 0; i < n; ++i)
            {
                IMediaSample* pBuffer = nullptr;
                if (FAILED(pAlloc->GetBuffer(&pBuffer, nullptr, nullptr, 0))) return E_FAIL;
                pBuffer->Release();
            }
            *p = (BenchNow() - llStart) * c / n;
            return S_OK;
        },
    };
    // Index 2 is Receive on the 441-frame wrapper. Its batch size is used for every contender, so
    // cheaper steps run for a shorter time per batch.
    const LONG cBatch = CalibrateBatch(contenders[2], g_dNsPerBatch);
    std::vector<std::vector<double>> ns;
    hr = RunRounds(contenders, cBatch, cRounds, &ns);
    // The allocator is finished with before the result is checked, so a failed run releases it
    // too.
    pAlloc->Decommit();
    pAlloc->Release();
    if (FAILED(hr)) return Fail("breakdown", hr);
    // Same order as the contenders above: inserting, removing or moving one there needs the same
    // change here, or figures print under the wrong name.
    const char* apNames[] = {"transform_ours_null_processor",
                             "transform_bare_filter",
                             "receive_ours_null_processor",
                             "receive_ours_null_processor_4096",
                             "receive_bare_filter",
                             "receive_sink_alone",
                             "sample_pointer_and_length",
                             "sample_query_properties_release",
                             "sample_query_release",
                             "sample_properties",
                             "divide_32bit",
                             "sample_time_and_discontinuity",
                             "critical_section_enter_leave",
                             "one_counter_read",
                             "allocator_get_and_release"};
    for (size_t i = 0; i < ns.size() && i < sizeof(apNames) / sizeof(apNames[0]); ++i)
        PrintBreakdownLine(apNames[i], ns[i]);
    MeasureThreadSteps(&rigOurs, cRounds);
}
