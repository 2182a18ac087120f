// Measures the buffer-to-buffer and asynchronous filters with a stereo 16-bit gain against
// the platform's DMO Wrapper Filter around a DMO doing the same arithmetic, each in the
// same real graph (bench source -> filter -> null sink, no clock), the contenders
// interleaved in rounds. The source's buffers come from the platform's memory allocator;
// our filter's output buffers from our own allocator, which the null sink takes, and the
// wrapper's from the sink's, the platform's: the graphs a user builds. Also our
// allocator's GetBuffer/Release pair against the platform's. Prints "ratio NAME VALUE"
// (median of per-round ratios) and the nanoseconds per buffer behind it.
// Options: --rounds N, --buffers N, --frames N.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "streams.h"

#include "ComScope.h"
#include "benchclock.h"
#include "benchgraph.h"
#include "benchreport.h"
#include "benchrounds.h"
#include "convertingcreate.h"
#include "convertprocessors.h"
#include "dmopeer.h"

namespace
{

struct SOptions
{
    int cRounds = 31;
    LONG cBuffers = 500;
    LONG cFrames = 441;
};

// GetBuffer and Release on a committed memory allocator of four buffers of cbBuffer
// bytes, the platform's or ours: the pair every buffer of these graphs costs once per
// allocator.
class CAllocatorPairs
{
public:
    HRESULT Init(LONG cbBuffer, bool bOurs = false)
    {
        HRESULT hr =
            bOurs ? CMemAllocator::Create(&m_pAllocator)
                  : CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IMemAllocator, reinterpret_cast<void**>(&m_pAllocator));
        if (FAILED(hr)) return hr;
        ALLOCATOR_PROPERTIES request = {4, cbBuffer, 1, 0};
        ALLOCATOR_PROPERTIES actual = {};
        hr = m_pAllocator->SetProperties(&request, &actual);
        return SUCCEEDED(hr) ? m_pAllocator->Commit() : hr;
    }
    ~CAllocatorPairs()
    {
        if (!m_pAllocator) return;
        m_pAllocator->Decommit();
        m_pAllocator->Release();
    }
    HRESULT Time(LONG cPairs, LONGLONG* pllTicks)
    {
        const LONGLONG llStart = BenchNow();
        for (LONG i = 0; i < cPairs; ++i)
        {
            IMediaSample* pSample = nullptr;
            const HRESULT hr = m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0);
            if (FAILED(hr)) return hr;
            pSample->Release();
        }
        *pllTicks = BenchNow() - llStart;
        return S_OK;
    }

private:
    IMemAllocator* m_pAllocator = nullptr;
};

// Our filter (already created, or the failure that stopped it) against the DMO Wrapper,
// each graph run to EC_COMPLETE once per round, in rotated order. A third graph with
// nothing between source and sink runs in the same rounds: its cost per buffer is the
// source's allocator pair plus the ends, so ours and the wrapper's minus it is what each
// filter adds (its output buffer's allocator pair, the copy, the calls). Two more
// contenders time bare pairs of the platform's allocator and of ours: what each filter
// adds beyond one pair of the allocator its output uses is its own path.
void MeasureAgainstDmoWrapper(const SOptions& opt, IBaseFilter* pOurs, HRESULT hrOurs,
                              const char* pWhat, const char* pName, double dGoal)
{
    IBaseFilter* apMiddle[3] = {pOurs, nullptr, nullptr};
    const char* apWhat[3] = {pWhat, "DMO Wrapper Filter", "source and sink alone"};
    HRESULT ahr[3] = {hrOurs, CreateDmoWrapper(&apMiddle[1]), S_OK};
    CBenchGraph aGraph[3];
    bool bOk = true;
    for (int i = 0; i < 3; ++i)
    {
        if (SUCCEEDED(ahr[i]))
            ahr[i] = aGraph[i].Init(apMiddle[i], opt.cFrames, opt.cBuffers, FALSE);
        if (apMiddle[i] != nullptr) apMiddle[i]->Release();
        if (FAILED(ahr[i]))
        {
            Fail(apWhat[i], ahr[i]);
            bOk = false;
        }
    }
    if (!bOk) return;
    CAllocatorPairs pairs;
    HRESULT hrPairs = pairs.Init(opt.cFrames * 4);
    if (FAILED(hrPairs)) return Fail("platform allocator", hrPairs);
    CAllocatorPairs ourPairs;
    hrPairs = ourPairs.Init(opt.cFrames * 4, true);
    if (FAILED(hrPairs)) return Fail("our allocator", hrPairs);
    std::vector<FnContender> contenders;
    for (int i = 0; i < 3; ++i)
    {
        CBenchGraph* pGraph = &aGraph[i];
        contenders.push_back([pGraph](LONG, LONGLONG* p) { return pGraph->RunOnce(p); });
    }
    contenders.push_back([&pairs](LONG c, LONGLONG* p) { return pairs.Time(c, p); });
    contenders.push_back([&ourPairs](LONG c, LONGLONG* p) { return ourPairs.Time(c, p); });
    std::vector<std::vector<double>> ns;
    const HRESULT hr = RunRounds(contenders, opt.cBuffers, opt.cRounds, &ns);
    if (FAILED(hr)) return Fail(pName, hr);
    std::printf(
        "# %s: %ld-frame buffers, ours %.1f ns, the DMO Wrapper %.1f ns, source and sink "
        "alone %.1f ns per buffer; added by ours %.1f ns, by the wrapper %.1f ns\n",
        pName, static_cast<long>(opt.cFrames), Median(ns[0]), Median(ns[1]), Median(ns[2]),
        MedianDifference(ns[0], ns[2]), MedianDifference(ns[1], ns[2]));
    std::printf(
        "# %s: one GetBuffer/Release pair of the platform allocator %.1f ns, of ours %.1f "
        "ns; beyond one pair of its output's allocator ours adds %.1f ns, the wrapper %.1f "
        "ns\n",
        pName, Median(ns[3]), Median(ns[4]), MedianDifference(ns[0], ns[2]) - Median(ns[4]),
        MedianDifference(ns[1], ns[2]) - Median(ns[3]));
    AddFigure(pName, MedianRatio(ns[0], ns[1]), Median(ns[0]), Median(ns[1]), dGoal, true);
}

// Our allocator's GetBuffer/Release pair against the platform's, interleaved in rounds.
// The batch is longer than a graph run's, so that our pairs (no kernel object) still
// span many timer ticks.
void MeasureOurAllocator(const SOptions& opt)
{
    const LONG cPairs = 4 * opt.cBuffers;
    CAllocatorPairs platform;
    CAllocatorPairs ours;
    HRESULT hr = platform.Init(opt.cFrames * 4);
    if (FAILED(hr)) return Fail("platform allocator", hr);
    hr = ours.Init(opt.cFrames * 4, true);
    if (FAILED(hr)) return Fail("our allocator", hr);
    std::vector<FnContender> contenders;
    contenders.push_back([&ours](LONG c, LONGLONG* p) { return ours.Time(c, p); });
    contenders.push_back([&platform](LONG c, LONGLONG* p) { return platform.Time(c, p); });
    std::vector<std::vector<double>> ns;
    hr = RunRounds(contenders, cPairs, opt.cRounds, &ns);
    if (FAILED(hr)) return Fail("our_allocator_vs_platform", hr);
    AddFigure("our_allocator_vs_platform", MedianRatio(ns[0], ns[1]), Median(ns[0]), Median(ns[1]),
              0.05, true);
}

bool ParseOptions(int argc, char** argv, SOptions* pOpt)
{
    for (int i = 1; i < argc; ++i)
    {
        const bool bHasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--rounds") == 0 && bHasValue)
            pOpt->cRounds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--buffers") == 0 && bHasValue)
            pOpt->cBuffers = std::atol(argv[++i]);
        else if (std::strcmp(argv[i], "--frames") == 0 && bHasValue)
            pOpt->cFrames = std::atol(argv[++i]);
        else
            return false;
    }
    return pOpt->cRounds > 0 && pOpt->cBuffers > 0 && pOpt->cFrames > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    SOptions opt;
    if (!ParseOptions(argc, argv, &opt))
    {
        std::fprintf(stderr,
                     "usage: converting_dmo_bench [--rounds N] [--buffers N] [--frames N]\n");
        return 2;
    }
    CComScope com;
    if (FAILED(com.Result())) return 1;
    MeasureOurAllocator(opt);
    const HRESULT hrDmo = RegisterGainDmo();
    if (FAILED(hrDmo))
    {
        Fail("register the gain DMO", hrDmo);
    }
    else
    {
        CBenchBufToBufFactory bufToBuf;
        IBaseFilter* pFilter = nullptr;
        HRESULT hr = CreateBufToBufFilter(&bufToBuf, &pFilter);
        MeasureAgainstDmoWrapper(opt, pFilter, hr, "buffer-to-buffer filter",
                                 "buftobuf_vs_dmo_wrapper", 0.5);
        CBenchAsyncFactory async;
        pFilter = nullptr;
        hr = CreateAsyncFilter(&async, &pFilter);
        MeasureAgainstDmoWrapper(opt, pFilter, hr, "asynchronous filter", "async_vs_dmo_wrapper",
                                 0.6);
        UnregisterGainDmo();
    }
    PrintGoals();
    return FailureCount() == 0 ? 0 : 1;
}
