// Measures the in-place filter path against its floors, the contenders interleaved in
// rounds, and prints "ratio NAME VALUE" lines (medians over the rounds) each followed
// by the nanoseconds per buffer behind it. Options: --rounds N, --graph-rounds N and
// --graph-buffers N (the graphs, every buffer from the allocator), --path-rounds N and
// --path-buffers N (the graphs again with re-sent samples; 0 rounds skips them),
// --breakdown (single steps).
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "streams.h"

#include "ActiveMovieManager.h"

#include "ComScope.h"
#include "benchbreakdown.h"
#include "benchclock.h"
#include "benchcreate.h"
#include "benchfactory.h"
#include "benchgraph.h"
#include "benchreport.h"
#include "benchrounds.h"
#include "dmopeer.h"
#include "receiverig.h"
#include "stateprocessor.h"

namespace
{

struct SOptions
{
    int cRounds = 601;
    int cGraphRounds = 31;
    LONG cGraphBuffers = 500;
    int cPathRounds = 61;
    LONG cPathBuffers = 5000;
    int cPersistRounds = 101;
    bool bBreakdown = false;
};

// Gain processor through the filter's Receive against ProcessInPlace on the same buffers.
void MeasureInPlaceVsDirect(const SOptions& opt, LONG cFrames, const char* pName, double dGoal)
{
    CBenchFactory factory(CBenchFactory::KIND_GAIN);
    IBaseFilter* pFilter = nullptr;
    HRESULT hr = CreateWrapper(&factory, &pFilter);
    if (FAILED(hr)) return Fail("create in-place filter", hr);
    CReceiveRig rig;
    hr = rig.Init(pFilter, cFrames);
    pFilter->Release();
    if (FAILED(hr)) return Fail("connect in-place filter", hr);
    IInPlaceProcessor* pProcessor = factory.LastProcessor();

    std::vector<FnContender> contenders = {
        [&rig](LONG c, LONGLONG* p) { return rig.TimeReceive(c, p); },
        [&rig, pProcessor](LONG c, LONGLONG* p) { return rig.TimeDirect(pProcessor, c, p); },
    };
    const LONG cBatch = CalibrateBatch(contenders[0], g_dNsPerBatch);
    std::vector<std::vector<double>> ns;
    hr = RunRounds(contenders, cBatch, opt.cRounds, &ns);
    if (FAILED(hr)) return Fail(pName, hr);
    if (!rig.SinkSawHeldSample())
        std::printf("# note %s: the sink did not get the upstream sample (a copy?)\n", pName);
    std::printf("# %s: median extra time of the filter path %.1f ns per buffer\n", pName,
                MedianDifference(ns[0], ns[1]));
    AddFigure(pName, MedianRatio(ns[0], ns[1]), Median(ns[0]), Median(ns[1]), dGoal, true);
}

// Extra time of a Receive with the load meter on, against two counter reads.
void MeasureMeterCost(const SOptions& opt)
{
    const char* pName = "meter_cost_vs_two_counter_reads";
    CBenchFactory factory(CBenchFactory::KIND_NULL);
    IBaseFilter* pFilter = nullptr;
    HRESULT hr = CreateWrapper(&factory, &pFilter);
    if (FAILED(hr)) return Fail("create in-place filter", hr);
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
        [&rig, pMonitor](LONG c, LONGLONG* p)
        {
            pMonitor->Enable(FALSE);
            return rig.TimeReceive(c, p);
        },
        [&rig, pMonitor, &bOn](LONG c, LONGLONG* p)
        {
            if (!pMonitor->Enable(TRUE)) bOn = FALSE;
            return rig.TimeReceive(c, p);
        },
        [](LONG c, LONGLONG* p)
        {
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
    if (FAILED(hr)) return Fail(pName, hr);
    if (!bOn) std::printf("# note %s: Enable(TRUE) returned FALSE\n", pName);
    std::printf("# meter load after the runs: %g\n", static_cast<double>(fLoad));
    std::vector<double> extra;
    for (size_t r = 0; r < ns[0].size(); ++r) extra.push_back(ns[1][r] - ns[0][r]);
    AddFigure(pName, MedianRatio(extra, ns[2]), Median(extra), Median(ns[2]), 1.2, true);
}

// Whole graphs: our filter with a null processor, the Sample Grabber, a bare filter.
// Without bReuse every buffer comes from the allocator, as a source in a real graph
// takes it: these are the frames per second that the goals judge. With bReuse the
// sources re-send unkept samples (see CBenchSourcePin), which keeps the allocator's
// cost, far above the filters' on Wine, out of the figures: the path alone.
void MeasureGraphs(bool bReuse, LONG cBuffers, int cRounds, const char* pVsPlatform,
                   const char* pVsBare, bool bHasGoals)
{
    const int kGraphs = 4;  // ours, Sample Grabber, bare, nothing between source and sink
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
        if (apMiddle[i] != nullptr) apMiddle[i]->Release();
        if (FAILED(ahr[i]))
        {
            Fail(apWhat[i], ahr[i]);
            bOk = false;
        }
    }
    if (!bOk) return;
    std::vector<FnContender> contenders;
    for (int i = 0; i < kGraphs; ++i)
    {
        CBenchGraph* pGraph = &aGraph[i];
        contenders.push_back([pGraph](LONG, LONGLONG* p) { return pGraph->RunOnce(p); });
    }
    std::vector<std::vector<double>> ns;
    const HRESULT hr = RunRounds(contenders, cBuffers, cRounds, &ns);
    if (FAILED(hr)) return Fail("graph run", hr);
    for (int i = 0; i < kGraphs; ++i)
    {
        std::vector<double> own;
        for (size_t r = 0; r < ns[i].size(); ++r) own.push_back(ns[i][r] - ns[3][r]);
        std::printf(
            "# %s graph: %.1f ns per buffer, %.1f ns more than source-to-sink; "
            "%ld of %ld buffers from the allocator in the last run\n",
            apWhat[i], Median(ns[i]), Median(own), static_cast<long>(aGraph[i].LastFetched()),
            static_cast<long>(cBuffers));
    }
    // Frames per second are inversely proportional to the time per buffer.
    AddFigure(pVsPlatform, MedianRatio(ns[1], ns[0]), Median(ns[0]), Median(ns[1]), 1.0, false,
              bHasGoals);
    AddFigure(pVsBare, MedianRatio(ns[2], ns[0]), Median(ns[0]), Median(ns[2]), 0.95, false,
              bHasGoals);
}

// Our in-place filter with the gain processor against the platform's DMO Wrapper Filter
// around a DMO doing the same arithmetic, in the same graph shape. Without bReuse every
// buffer comes from the allocator; with it the source re-sends one sample, and what is
// left is the filters' own cost (the wrapper still takes a downstream buffer each time).
void MeasureDmoPeer(bool bReuse, LONG cFrames, LONG cBuffers, int cRounds, const char* pName,
                    double dGoal)
{
    CBenchFactory factory(CBenchFactory::KIND_GAIN);
    IBaseFilter* apMiddle[2] = {};
    const char* apWhat[2] = {"in-place filter", "DMO Wrapper Filter"};
    HRESULT ahr[2] = {CreateWrapper(&factory, &apMiddle[0]), CreateDmoWrapper(&apMiddle[1])};
    CBenchGraph aGraph[2];
    bool bOk = true;
    for (int i = 0; i < 2; ++i)
    {
        if (SUCCEEDED(ahr[i]))
            ahr[i] = aGraph[i].Init(apMiddle[i], cFrames, cBuffers, bReuse ? TRUE : FALSE);
        if (apMiddle[i] != nullptr) apMiddle[i]->Release();
        if (FAILED(ahr[i]))
        {
            Fail(apWhat[i], ahr[i]);
            bOk = false;
        }
    }
    if (!bOk) return;
    std::vector<FnContender> contenders;
    for (int i = 0; i < 2; ++i)
    {
        CBenchGraph* pGraph = &aGraph[i];
        contenders.push_back([pGraph](LONG, LONGLONG* p) { return pGraph->RunOnce(p); });
    }
    std::vector<std::vector<double>> ns;
    const HRESULT hr = RunRounds(contenders, cBuffers, cRounds, &ns);
    if (FAILED(hr)) return Fail(pName, hr);
    std::printf("# %s: %ld-frame buffers, ours %.1f ns, the DMO Wrapper %.1f ns per buffer\n",
                pName, static_cast<long>(cFrames), Median(ns[0]), Median(ns[1]));
    AddFigure(pName, MedianRatio(ns[0], ns[1]), Median(ns[0]), Median(ns[1]), dGoal, true);
}

// Save and Load of the 1 MiB state through the platform's memory stream, against one
// memcpy of 1 MiB. The plug-in's own GetState and SetState copy the block once each.
void MeasurePersistence(const SOptions& opt)
{
    const char* pName = "persist_1mib_vs_memcpy";
    CBenchFactory factory(CBenchFactory::KIND_STATE);
    IBaseFilter* pFilter = nullptr;
    HRESULT hr = CreateWrapper(&factory, &pFilter);
    if (FAILED(hr)) return Fail("create in-place filter", hr);
    IPersistStream* pPersist = nullptr;
    hr = pFilter->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&pPersist));
    pFilter->Release();
    if (FAILED(hr)) return Fail("query IPersistStream", hr);
    IStream* pStream = nullptr;
    hr = CreateStreamOnHGlobal(nullptr, TRUE, &pStream);
    if (FAILED(hr))
    {
        pPersist->Release();
        return Fail("create a memory stream", hr);
    }
    std::vector<BYTE> source(static_cast<size_t>(g_cbBenchState), 1);
    std::vector<BYTE> dest(static_cast<size_t>(g_cbBenchState));
    HRESULT hrRound = S_OK;
    std::vector<FnContender> contenders = {
        [pPersist, pStream, &hrRound](LONG c, LONGLONG* p)
        {
            const LARGE_INTEGER zero = {};
            const LONGLONG llStart = BenchNow();
            for (LONG i = 0; i < c; ++i)
            {
                pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
                HRESULT hr1 = pPersist->Save(pStream, TRUE);
                pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
                if (SUCCEEDED(hr1)) hr1 = pPersist->Load(pStream);
                if (FAILED(hr1)) hrRound = hr1;
            }
            *p = BenchNow() - llStart;
            return hrRound;
        },
        [&source, &dest](LONG c, LONGLONG* p)
        {
            const LONGLONG llStart = BenchNow();
            for (LONG i = 0; i < c; ++i)
            {
                source[static_cast<size_t>(i) % source.size()] ^= 1;
                std::memcpy(dest.data(), source.data(), source.size());
            }
            *p = BenchNow() - llStart;
            return dest[0] == 0xFF ? S_FALSE : S_OK;
        },
    };
    std::vector<std::vector<double>> ns;
    hr = RunRounds(contenders, 4, opt.cPersistRounds, &ns);
    pStream->Release();
    pPersist->Release();
    if (FAILED(hr)) return Fail(pName, hr);
    AddFigure(pName, MedianRatio(ns[0], ns[1]), Median(ns[0]), Median(ns[1]), 2.0, true);
}

bool ParseOptions(int argc, char** argv, SOptions* pOpt)
{
    for (int i = 1; i < argc; ++i)
    {
        const bool bHasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--breakdown") == 0)
            pOpt->bBreakdown = true;
        else if (std::strcmp(argv[i], "--path-rounds") == 0 && bHasValue)
            pOpt->cPathRounds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--path-buffers") == 0 && bHasValue)
            pOpt->cPathBuffers = std::atol(argv[++i]);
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
           pOpt->cPathRounds >= 0 && pOpt->cPathBuffers > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    SOptions opt;
    if (!ParseOptions(argc, argv, &opt))
    {
        std::fprintf(stderr,
                     "usage: inplace_bench [--rounds N] [--graph-rounds N] [--graph-buffers N] "
                     "[--path-rounds N] [--path-buffers N] [--breakdown]\n");
        return 2;
    }
    CComScope com;
    if (FAILED(com.Result())) return 1;
    MeasureInPlaceVsDirect(opt, 441, "inplace_vs_direct_441", 1.15);
    MeasureInPlaceVsDirect(opt, 4096, "inplace_vs_direct_4096", 1.02);
    MeasureGraphs(false, opt.cGraphBuffers, opt.cGraphRounds, "graph_vs_platform_inplace",
                  "wrapper_vs_bare_filter", true);
    if (opt.cPathRounds > 0)
        MeasureGraphs(true, opt.cPathBuffers, opt.cPathRounds,
                      "path_only_graph_vs_platform_inplace", "path_only_wrapper_vs_bare_filter",
                      false);
    const HRESULT hrDmo = RegisterGainDmo();
    if (FAILED(hrDmo))
    {
        Fail("register the gain DMO", hrDmo);
    }
    else
    {
        MeasureDmoPeer(false, 441, opt.cGraphBuffers, opt.cGraphRounds,
                       "inplace_vs_dmo_wrapper_441", 0.5);
        MeasureDmoPeer(false, 4096, opt.cGraphBuffers, opt.cGraphRounds,
                       "inplace_vs_dmo_wrapper_4096", 0.5);
        if (opt.cPathRounds > 0)
            MeasureDmoPeer(true, 441, opt.cPathBuffers, opt.cPathRounds,
                           "path_only_inplace_vs_dmo_wrapper", 0.05);
        UnregisterGainDmo();
    }
    MeasureMeterCost(opt);
    MeasurePersistence(opt);
    if (opt.bBreakdown) MeasureBreakdown(opt.cRounds);
    PrintGoals();
    return FailureCount() == 0 ? 0 : 1;
}
