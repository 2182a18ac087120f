// Measures the in-place filter path against its floors, the contenders interleaved in
// rounds, and prints "ratio NAME VALUE" lines (medians over the rounds) each followed
// by the nanoseconds per buffer behind it. Options: --rounds N, --graph-rounds N,
// --graph-buffers N, --fresh-rounds N and --fresh-buffers N (the graphs again with
// every buffer from the allocator; 0 rounds skips them), --breakdown (single steps).
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "streams.h"
#include "platformguids.h"

#include "ActiveMovieManager.h"
#include "InPlaceFilter.h"

#include "bareinplacefilter.h"
#include "benchclock.h"
#include "benchfactory.h"
#include "benchgraph.h"
#include "receiverig.h"

namespace {

typedef std::function<HRESULT(LONG cBuffers, LONGLONG* pllTicks)> FnContender;

struct SOptions
{
    int cRounds = 601;
    int cGraphRounds = 61;
    LONG cGraphBuffers = 5000;
    int cFreshRounds = 15;
    LONG cFreshBuffers = 500;
    bool bBreakdown = false;
};

// One printed figure: the ratio with the two absolute figures behind it.
struct SFigure
{
    const char* pName;
    double dRatio;
    double dNsOurs;
    double dNsFloor;
    double dGoal;
    bool bAtMost;     // the goal is an upper bound (else a lower bound)
    bool bHasGoal;    // FALSE for figures printed for information only
};

// Short batches in many rounds: a preemption spoils few rounds, and the median drops them.
const double g_dNsPerBatch = 5e5;

std::vector<SFigure> g_Figures;
int g_cFailures = 0;

void Fail(const char* pWhat, HRESULT hr)
{
    std::printf("# error %s: 0x%08lX\n", pWhat, static_cast<unsigned long>(hr));
    ++g_cFailures;
}

// A CInPlaceFilter around the factory's processor, with a reference for the caller.
HRESULT CreateWrapper(CBenchFactory* pFactory, IBaseFilter** ppFilter)
{
    HRESULT hr = S_OK;
    CInPlaceFilter* pFilter = new (std::nothrow) CInPlaceFilter(pFactory, nullptr, &hr);
    if (pFilter == nullptr)
        return E_OUTOFMEMORY;
    if (FAILED(hr))
    {
        delete pFilter;
        return hr;
    }
    IBaseFilter* pBase = pFilter;
    pBase->AddRef();
    *ppFilter = pBase;
    return S_OK;
}

HRESULT CreateBare(IBaseFilter** ppFilter)
{
    HRESULT hr = S_OK;
    CBareInPlaceFilter* pFilter = new (std::nothrow) CBareInPlaceFilter(&hr);
    if (pFilter == nullptr)
        return E_OUTOFMEMORY;
    if (FAILED(hr))
    {
        delete pFilter;
        return hr;
    }
    IBaseFilter* pBase = pFilter;
    pBase->AddRef();
    *ppFilter = pBase;
    return S_OK;
}

HRESULT CreateGrabber(IBaseFilter** ppFilter)
{
    return CoCreateInstance(CLSID_DspSampleGrabber, nullptr, CLSCTX_INPROC_SERVER,
                            IID_IBaseFilter, reinterpret_cast<void**>(ppFilter));
}

// Buffers per batch so that one batch of fn lasts about dNsTarget.
LONG CalibrateBatch(const FnContender& fn, double dNsTarget)
{
    LONGLONG llTicks = 0;
    const LONG cTrial = 200;
    if (FAILED(fn(cTrial, &llTicks)) || FAILED(fn(cTrial, &llTicks)) || llTicks <= 0)
        return cTrial;
    const double dNsPerBuffer = TicksToNs(llTicks) / cTrial;
    double dBatch = dNsTarget / dNsPerBuffer;
    if (dBatch < 50)
        dBatch = 50;
    if (dBatch > 200000)
        dBatch = 200000;
    return static_cast<LONG>(dBatch);
}

// cRounds rounds of every contender, one batch of cBatch buffers each, in an order
// rotated every round; (*pNs)[c][r] is contender c's nanoseconds per buffer in round r.
HRESULT RunRounds(const std::vector<FnContender>& contenders, LONG cBatch, int cRounds,
                  std::vector<std::vector<double>>* pNs)
{
    const size_t n = contenders.size();
    pNs->assign(n, std::vector<double>());
    for (const FnContender& fn : contenders)
    {
        LONGLONG llTicks = 0;
        const HRESULT hr = fn(cBatch, &llTicks);   // warm-up
        if (FAILED(hr))
            return hr;
    }
    for (int r = 0; r < cRounds; ++r)
    {
        for (size_t i = 0; i < n; ++i)
        {
            const size_t c = (i + static_cast<size_t>(r)) % n;
            LONGLONG llTicks = 0;
            const HRESULT hr = contenders[c](cBatch, &llTicks);
            if (FAILED(hr))
                return hr;
            (*pNs)[c].push_back(TicksToNs(llTicks) / cBatch);
        }
    }
    return S_OK;
}

// Median of the per-round quotients a[r] / b[r].
double MedianRatio(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> q;
    for (size_t r = 0; r < a.size() && r < b.size(); ++r)
        if (b[r] > 0)
            q.push_back(a[r] / b[r]);
    return Median(q);
}

void AddFigure(const char* pName, double dRatio, double dNsOurs, double dNsFloor, double dGoal,
               bool bAtMost, bool bHasGoal = true)
{
    g_Figures.push_back({pName, dRatio, dNsOurs, dNsFloor, dGoal, bAtMost, bHasGoal});
    std::printf("ratio %s %.4f\n", pName, dRatio);
    std::printf("ns %s_ours %.1f\n", pName, dNsOurs);
    std::printf("ns %s_floor %.1f\n", pName, dNsFloor);
    std::fflush(stdout);
}

// Gain processor through the filter's Receive against ProcessInPlace on the same buffers.
void MeasureInPlaceVsDirect(const SOptions& opt, LONG cFrames, const char* pName, double dGoal)
{
    CBenchFactory factory(CBenchFactory::KIND_GAIN);
    IBaseFilter* pFilter = nullptr;
    HRESULT hr = CreateWrapper(&factory, &pFilter);
    if (FAILED(hr))
        return Fail("create in-place filter", hr);
    CReceiveRig rig;
    hr = rig.Init(pFilter, cFrames);
    pFilter->Release();
    if (FAILED(hr))
        return Fail("connect in-place filter", hr);
    IInPlaceProcessor* pProcessor = factory.LastProcessor();

    std::vector<FnContender> contenders = {
        [&rig](LONG c, LONGLONG* p) { return rig.TimeReceive(c, p); },
        [&rig, pProcessor](LONG c, LONGLONG* p) { return rig.TimeDirect(pProcessor, c, p); },
    };
    const LONG cBatch = CalibrateBatch(contenders[0], g_dNsPerBatch);
    std::vector<std::vector<double>> ns;
    hr = RunRounds(contenders, cBatch, opt.cRounds, &ns);
    if (FAILED(hr))
        return Fail(pName, hr);
    if (!rig.SinkSawHeldSample())
        std::printf("# note %s: the sink did not get the upstream sample (a copy?)\n", pName);
    std::vector<double> extra;
    for (size_t r = 0; r < ns[0].size(); ++r)
        extra.push_back(ns[0][r] - ns[1][r]);
    std::printf("# %s: median extra time of the filter path %.1f ns per buffer\n", pName,
                Median(extra));
    AddFigure(pName, MedianRatio(ns[0], ns[1]), Median(ns[0]), Median(ns[1]), dGoal, true);
}

// Extra time of a Receive with the load meter on, against two counter reads.
void MeasureMeterCost(const SOptions& opt)
{
    const char* pName = "meter_cost_vs_two_counter_reads";
    CBenchFactory factory(CBenchFactory::KIND_NULL);
    IBaseFilter* pFilter = nullptr;
    HRESULT hr = CreateWrapper(&factory, &pFilter);
    if (FAILED(hr))
        return Fail("create in-place filter", hr);
    IPerformanceMonitor* pMonitor = nullptr;
    hr = pFilter->QueryInterface(IID_IPerformanceMonitor, reinterpret_cast<void**>(&pMonitor));
    if (FAILED(hr))
    {
        pFilter->Release();
        return Fail("query IPerformanceMonitor", hr);
    }
    CReceiveRig rig;
    hr = rig.Init(pFilter, 441);
    pFilter->Release();
    if (FAILED(hr))
    {
        pMonitor->Release();
        return Fail("connect in-place filter", hr);
    }
    BOOL bOn = TRUE;
    std::vector<FnContender> contenders = {
        [&rig, pMonitor](LONG c, LONGLONG* p) {
            pMonitor->Enable(FALSE);
            return rig.TimeReceive(c, p);
        },
        [&rig, pMonitor, &bOn](LONG c, LONGLONG* p) {
            if (!pMonitor->Enable(TRUE))
                bOn = FALSE;
            return rig.TimeReceive(c, p);
        },
        [](LONG c, LONGLONG* p) {
            LARGE_INTEGER li;
            const LONGLONG llStart = BenchNow();
            for (LONG i = 0; i < c; ++i)
            {
                QueryPerformanceCounter(&li);
                QueryPerformanceCounter(&li);
            }
            *p = BenchNow() - llStart;
            return S_OK;
        },
    };
    const LONG cBatch = CalibrateBatch(contenders[0], g_dNsPerBatch);
    std::vector<std::vector<double>> ns;
    hr = RunRounds(contenders, cBatch, opt.cRounds, &ns);
    pMonitor->Enable(FALSE);
    const float fLoad = pMonitor->GetLoad();
    pMonitor->Release();
    if (FAILED(hr))
        return Fail(pName, hr);
    if (!bOn)
        std::printf("# note %s: Enable(TRUE) returned FALSE\n", pName);
    std::printf("# meter load after the runs: %g\n", static_cast<double>(fLoad));
    std::vector<double> extra;
    for (size_t r = 0; r < ns[0].size(); ++r)
        extra.push_back(ns[1][r] - ns[0][r]);
    AddFigure(pName, MedianRatio(extra, ns[2]), Median(extra), Median(ns[2]), 1.2, true);
}

// Whole graphs: our filter with a null processor, the Sample Grabber, a bare filter.
// With bReuse the sources re-send unkept samples (see CBenchSourcePin), so that the
// allocator's cost does not swamp the filters'; without it every buffer comes from the
// allocator, as in most real graphs.
void MeasureGraphs(bool bReuse, LONG cBuffers, int cRounds, const char* pVsPlatform,
                   const char* pVsBare, bool bHasGoals)
{
    const int kGraphs = 4;   // ours, Sample Grabber, bare, nothing between source and sink
    CBenchFactory factory(CBenchFactory::KIND_NULL);
    IBaseFilter* apMiddle[kGraphs] = {};
    const char* apWhat[kGraphs] = {"in-place filter", "Sample Grabber", "bare in-place filter",
                                   "source-to-sink"};
    HRESULT ahr[kGraphs] = {CreateWrapper(&factory, &apMiddle[0]), CreateGrabber(&apMiddle[1]),
                            CreateBare(&apMiddle[2]), S_OK};
    CBenchGraph aGraph[kGraphs];
    bool bOk = true;
    for (int i = 0; i < kGraphs; ++i)
    {
        if (SUCCEEDED(ahr[i]))
            ahr[i] = aGraph[i].Init(apMiddle[i], 441, cBuffers, bReuse ? TRUE : FALSE);
        if (apMiddle[i] != nullptr)
            apMiddle[i]->Release();
        if (FAILED(ahr[i]))
        {
            Fail(apWhat[i], ahr[i]);
            bOk = false;
        }
    }
    if (!bOk)
        return;
    std::vector<FnContender> contenders;
    for (int i = 0; i < kGraphs; ++i)
    {
        CBenchGraph* pGraph = &aGraph[i];
        contenders.push_back([pGraph](LONG, LONGLONG* p) { return pGraph->RunOnce(p); });
    }
    std::vector<std::vector<double>> ns;
    const HRESULT hr = RunRounds(contenders, cBuffers, cRounds, &ns);
    if (FAILED(hr))
        return Fail("graph run", hr);
    for (int i = 0; i < kGraphs; ++i)
    {
        std::vector<double> own;
        for (size_t r = 0; r < ns[i].size(); ++r)
            own.push_back(ns[i][r] - ns[3][r]);
        std::printf("# %s graph: %.1f ns per buffer, %.1f ns more than source-to-sink; "
                    "%ld of %ld buffers from the allocator in the last run\n",
                    apWhat[i], Median(ns[i]), Median(own),
                    static_cast<long>(aGraph[i].LastFetched()), static_cast<long>(cBuffers));
    }
    // Frames per second are inversely proportional to the time per buffer.
    AddFigure(pVsPlatform, MedianRatio(ns[1], ns[0]), Median(ns[0]), Median(ns[1]), 1.0, false,
              bHasGoals);
    AddFigure(pVsBare, MedianRatio(ns[2], ns[0]), Median(ns[0]), Median(ns[2]), 0.95, false,
              bHasGoals);
}

void PrintBreakdownLine(const char* pName, const std::vector<double>& ns)
{
    std::printf("ns breakdown_%s %.1f\n", pName, Median(ns));
}

// Costs of the steps of the path at 441 frames, each measured as its own contender.
void MeasureBreakdown(const SOptions& opt)
{
    CBenchFactory factory(CBenchFactory::KIND_NULL);
    IBaseFilter* pOurs = nullptr;
    IBaseFilter* pBare = nullptr;
    IBaseFilter* pOursLarge = nullptr;
    HRESULT hr = CreateWrapper(&factory, &pOurs);
    if (SUCCEEDED(hr))
        hr = CreateWrapper(&factory, &pOursLarge);
    if (SUCCEEDED(hr))
        hr = CreateBare(&pBare);
    CReceiveRig rigOurs, rigBare, rigOursLarge;
    if (SUCCEEDED(hr))
        hr = rigOurs.Init(pOurs, 441);
    if (SUCCEEDED(hr))
        hr = rigOursLarge.Init(pOursLarge, 4096);
    if (SUCCEEDED(hr))
        hr = rigBare.Init(pBare, 441);
    if (pOurs != nullptr)
        pOurs->Release();
    if (pOursLarge != nullptr)
        pOursLarge->Release();
    if (pBare != nullptr)
        pBare->Release();
    if (FAILED(hr))
        return Fail("breakdown set-up", hr);
    IMemAllocator* pAlloc = nullptr;
    hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                          IID_IMemAllocator, reinterpret_cast<void**>(&pAlloc));
    if (FAILED(hr))
        return Fail("create memory allocator", hr);
    ALLOCATOR_PROPERTIES want = {4, 441 * 4, 16, 0}, got = {};
    hr = pAlloc->SetProperties(&want, &got);
    if (SUCCEEDED(hr))
        hr = pAlloc->Commit();
    if (FAILED(hr))
    {
        pAlloc->Release();
        return Fail("commit memory allocator", hr);
    }
    IMediaSample* pSample = rigOurs.HeldSample(0);
    CInPlaceFilter* pOursFilter = static_cast<CInPlaceFilter*>(rigOurs.Filter());
    CBareInPlaceFilter* pBareFilter = static_cast<CBareInPlaceFilter*>(rigBare.Filter());
    CCritSec cs;
    volatile LONG lSink = 0;
    std::vector<FnContender> contenders = {
        [pOursFilter, pSample](LONG c, LONGLONG* p) {
            HRESULT hrAll = S_OK;
            const LONGLONG llStart = BenchNow();
            for (LONG i = 0; i < c; ++i)
                hrAll |= pOursFilter->Transform(pSample);
            *p = BenchNow() - llStart;
            return hrAll;
        },
        [pBareFilter, pSample](LONG c, LONGLONG* p) {
            HRESULT hrAll = S_OK;
            const LONGLONG llStart = BenchNow();
            for (LONG i = 0; i < c; ++i)
                hrAll |= pBareFilter->Transform(pSample);
            *p = BenchNow() - llStart;
            return hrAll;
        },
        [&rigOurs](LONG c, LONGLONG* p) { return rigOurs.TimeReceive(c, p); },
        [&rigOursLarge](LONG c, LONGLONG* p) { return rigOursLarge.TimeReceive(c, p); },
        [&rigBare](LONG c, LONGLONG* p) { return rigBare.TimeReceive(c, p); },
        [&rigOurs](LONG c, LONGLONG* p) { return rigOurs.TimeSinkReceive(c, p); },
        [pSample, &lSink](LONG c, LONGLONG* p) {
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
        [pSample, &lSink](LONG c, LONGLONG* p) {
            const LONGLONG llStart = BenchNow();
            for (LONG i = 0; i < c; ++i)
            {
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
        [pSample, &lSink](LONG c, LONGLONG* p) {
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
        [pSample, &lSink](LONG c, LONGLONG* p) {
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
        [&lSink](LONG c, LONGLONG* p) {
            volatile LONG lDivisor = 4;
            LONG lDividend = 1764;
            const LONGLONG llStart = BenchNow();
            for (LONG i = 0; i < c; ++i)
            {
                lDividend = lDividend / lDivisor + 1764;
            }
            *p = BenchNow() - llStart;
            lSink = lSink + lDividend;
            return S_OK;
        },
        [pSample, &lSink](LONG c, LONGLONG* p) {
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
        [&cs](LONG c, LONGLONG* p) {
            const LONGLONG llStart = BenchNow();
            for (LONG i = 0; i < c; ++i)
            {
                cs.Lock();
                cs.Unlock();
            }
            *p = BenchNow() - llStart;
            return S_OK;
        },
        [](LONG c, LONGLONG* p) {
            LARGE_INTEGER li;
            const LONGLONG llStart = BenchNow();
            for (LONG i = 0; i < c; ++i)
                QueryPerformanceCounter(&li);
            *p = BenchNow() - llStart;
            return S_OK;
        },
        // Far slower than the rest: a fraction of the batch, scaled up.
        [pAlloc](LONG c, LONGLONG* p) {
            const LONG n = c / 256 > 8 ? c / 256 : 8;
            const LONGLONG llStart = BenchNow();
            for (LONG i = 0; i < n; ++i)
            {
                IMediaSample* pBuffer = nullptr;
                if (FAILED(pAlloc->GetBuffer(&pBuffer, nullptr, nullptr, 0)))
                    return E_FAIL;
                pBuffer->Release();
            }
            *p = (BenchNow() - llStart) * c / n;
            return S_OK;
        },
    };
    const LONG cBatch = CalibrateBatch(contenders[2], g_dNsPerBatch);
    std::vector<std::vector<double>> ns;
    hr = RunRounds(contenders, cBatch, opt.cRounds, &ns);
    pAlloc->Decommit();
    pAlloc->Release();
    if (FAILED(hr))
        return Fail("breakdown", hr);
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
}

void PrintGoals()
{
    for (const SFigure& f : g_Figures)
    {
        if (!f.bHasGoal)
            continue;
        const bool bMet = f.bAtMost ? f.dRatio <= f.dGoal : f.dRatio >= f.dGoal;
        std::printf("# goal %s %s %.2f: %s\n", f.pName, f.bAtMost ? "<=" : ">=", f.dGoal,
                    bMet ? "met" : "missed");
    }
}

bool ParseOptions(int argc, char** argv, SOptions* pOpt)
{
    for (int i = 1; i < argc; ++i)
    {
        const bool bHasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--breakdown") == 0)
            pOpt->bBreakdown = true;
        else if (std::strcmp(argv[i], "--fresh-rounds") == 0 && bHasValue)
            pOpt->cFreshRounds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--fresh-buffers") == 0 && bHasValue)
            pOpt->cFreshBuffers = std::atol(argv[++i]);
        else if (std::strcmp(argv[i], "--rounds") == 0 && bHasValue)
            pOpt->cRounds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--graph-rounds") == 0 && bHasValue)
            pOpt->cGraphRounds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--graph-buffers") == 0 && bHasValue)
            pOpt->cGraphBuffers = std::atol(argv[++i]);
        else
            return false;
    }
    return pOpt->cRounds > 0 && pOpt->cGraphRounds > 0 && pOpt->cGraphBuffers > 0 &&
           pOpt->cFreshRounds >= 0 && pOpt->cFreshBuffers > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    SOptions opt;
    if (!ParseOptions(argc, argv, &opt))
    {
        std::fprintf(stderr,
                     "usage: inplace_bench [--rounds N] [--graph-rounds N] [--graph-buffers N] "
                     "[--fresh-rounds N] [--fresh-buffers N] [--breakdown]\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        return 1;
    MeasureInPlaceVsDirect(opt, 441, "inplace_vs_direct_441", 1.15);
    MeasureInPlaceVsDirect(opt, 4096, "inplace_vs_direct_4096", 1.02);
    MeasureGraphs(true, opt.cGraphBuffers, opt.cGraphRounds, "graph_vs_platform_inplace",
                  "wrapper_vs_bare_filter", true);
    if (opt.cFreshRounds > 0)
        MeasureGraphs(false, opt.cFreshBuffers, opt.cFreshRounds,
                      "fresh_buffers_graph_vs_platform_inplace",
                      "fresh_buffers_wrapper_vs_bare_filter", false);
    MeasureMeterCost(opt);
    if (opt.bBreakdown)
        MeasureBreakdown(opt);
    PrintGoals();
    CoUninitialize();
    return g_cFailures == 0 ? 0 : 1;
}
