// Draws the cost per buffer of the three filter kinds against buffer size into an SVG
// file. Our in-place, buffer-to-buffer and asynchronous filters with a stereo 16-bit gain,
// the platform's DMO Wrapper Filter around a DMO with the same gain, and nothing, each in
// a real graph (bench source -> filter -> null sink, no clock, every buffer from the
// platform's memory allocator), and each kind's processor work called directly on
// buffers of the same size and number: every contender of every size runs once per
// round, in an order rotated every round, so that a change of the machine's speed during
// the run touches all sizes alike. Prints the medians as "# plot ..." lines.
// Options: --out FILE.svg, --rounds N, --buffers N.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ComScope.h"
#include "benchclock.h"
#include "benchplot.h"
#include "benchreport.h"
#include "benchrounds.h"
#include "dmopeer.h"
#include "plotsizerig.h"

namespace
{

struct SOptions
{
    const char* pOut = nullptr;
    int cRounds = 31;
    LONG cBuffers = 200;
};

const long g_aFrames[] = {64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536};
const int g_cSizes = sizeof(g_aFrames) / sizeof(g_aFrames[0]);
const int g_cKinds = CPlotSizeRig::kKinds;

// Medians in ns per buffer at one size.
struct SSizeResult
{
    double adOurs[g_cKinds];
    double adOwn[g_cKinds];
    double adOursMinusOwn[g_cKinds];  // median of the per-round differences
    double dPeer;
    double dEnds;
};

// ns[c] of one size's contenders, c from CPlotSizeRig::EContender.
SSizeResult Summarise(const std::vector<double>* pNs)
{
    SSizeResult r = {};
    for (int k = 0; k < g_cKinds; ++k)
    {
        const std::vector<double>& ours = pNs[CPlotSizeRig::OURS_INPLACE + k];
        const std::vector<double>& own = pNs[CPlotSizeRig::OWN_INPLACE + k];
        r.adOurs[k] = Median(ours);
        r.adOwn[k] = Median(own);
        r.adOursMinusOwn[k] = MedianDifference(ours, own);
    }
    r.dPeer = Median(pNs[CPlotSizeRig::PEER]);
    r.dEnds = Median(pNs[CPlotSizeRig::ENDS]);
    return r;
}

// Every size's contenders in the same rounds; false after reporting a failure.
bool MeasureAll(const SOptions& opt, std::vector<SSizeResult>* pResults)
{
    std::vector<std::unique_ptr<CPlotSizeRig>> rigs;
    std::vector<FnContender> contenders;
    for (long cFrames : g_aFrames)
    {
        std::unique_ptr<CPlotSizeRig> rig(new (std::nothrow) CPlotSizeRig());
        if (!rig)
        {
            Fail("plot rig", E_OUTOFMEMORY);
            return false;
        }
        if (FAILED(rig->Init(cFrames, opt.cBuffers))) return false;
        rig->AddContenders(&contenders);
        rigs.push_back(std::move(rig));
    }
    std::vector<std::vector<double>> ns;
    const HRESULT hr = RunRounds(contenders, opt.cBuffers, opt.cRounds, &ns);
    if (FAILED(hr))
    {
        Fail("plot rounds", hr);
        return false;
    }
    for (int i = 0; i < g_cSizes; ++i)
    {
        rigs[static_cast<size_t>(i)]->ReportSplits();
        pResults->push_back(Summarise(&ns[static_cast<size_t>(i) * CPlotSizeRig::CONTENDER_COUNT]));
    }
    return true;
}

SPlot BuildPlot(const SOptions& opt, const std::vector<SSizeResult>& results)
{
    char szRounds[200];
    std::snprintf(szRounds, sizeof(szRounds),
                  "Medians of %d rounds of %ld buffers, every contender of every size in each "
                  "round; the DMO Wrapper Filter's graph is one, drawn in every panel.",
                  opt.cRounds, static_cast<long>(opt.cBuffers));
    SPlot plot = {"Cost per buffer against buffer size",
                  {"Stereo 16-bit gain at 44.1 kHz. Graphs: bench source &#8594; filter &#8594; "
                   "null sink, no clock; the source's buffers from the platform's allocator.",
                   "Output buffers from the allocator each filter negotiates: ours for our "
                   "converting filters, the sink's platform allocator for the DMO Wrapper Filter.",
                   szRounds},
                  {},
                  {}};
    for (long cFrames : g_aFrames) plot.aFrames.push_back(cFrames);
    const char* apKind[g_cKinds] = {"In-place", "Buffer-to-buffer", "Asynchronous"};
    for (int k = 0; k < g_cKinds; ++k)
    {
        SPlotPanel panel = {apKind[k], {}};
        panel.curves = {
            {"our filter (graph)", "#1f77b4", false, 'o', {}},
            {"DMO Wrapper Filter around the gain DMO (graph)", "#d62728", false, 's', {}},
            {"processor's own work, called directly", "#2ca02c", false, 'd', {}},
            {"our filter minus the processor's own work", "#9467bd", true, 0, {}},
            {"source and sink alone, nothing between (graph)", "#888888", true, 0, {}},
        };
        for (const SSizeResult& r : results)
        {
            panel.curves[0].adNs.push_back(r.adOurs[k]);
            panel.curves[1].adNs.push_back(r.dPeer);
            panel.curves[2].adNs.push_back(r.adOwn[k]);
            panel.curves[3].adNs.push_back(r.adOursMinusOwn[k]);
            panel.curves[4].adNs.push_back(r.dEnds);
        }
        plot.panels.push_back(panel);
    }
    return plot;
}

bool ParseOptions(int argc, char** argv, SOptions* pOpt)
{
    for (int i = 1; i < argc; ++i)
    {
        const bool bHasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--out") == 0 && bHasValue)
            pOpt->pOut = argv[++i];
        else if (std::strcmp(argv[i], "--rounds") == 0 && bHasValue)
            pOpt->cRounds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--buffers") == 0 && bHasValue)
            pOpt->cBuffers = std::atol(argv[++i]);
        else
            return false;
    }
    return pOpt->pOut != nullptr && pOpt->cRounds > 0 && pOpt->cBuffers > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    SOptions opt;
    if (!ParseOptions(argc, argv, &opt))
    {
        std::fprintf(stderr, "usage: plot_bench --out FILE.svg [--rounds N] [--buffers N]\n");
        return 2;
    }
    CComScope com;
    if (FAILED(com.Result())) return 1;
    const HRESULT hrDmo = RegisterGainDmo();
    if (FAILED(hrDmo))
    {
        Fail("register the gain DMO", hrDmo);
        return 1;
    }
    std::vector<SSizeResult> results;
    const bool bMeasured = MeasureAll(opt, &results);
    UnregisterGainDmo();
    if (!bMeasured) return 1;
    std::printf("# plot FRAMES KIND OURS PEER OWN OURS_MINUS_OWN ENDS (ns per buffer)\n");
    const char* apKind[g_cKinds] = {"inplace", "buftobuf", "async"};
    for (int i = 0; i < g_cSizes; ++i)
        for (int k = 0; k < g_cKinds; ++k)
        {
            const SSizeResult& r = results[static_cast<size_t>(i)];
            std::printf("# plot %ld %s %.1f %.1f %.1f %.1f %.1f\n", g_aFrames[i], apKind[k],
                        r.adOurs[k], r.dPeer, r.adOwn[k], r.adOursMinusOwn[k], r.dEnds);
        }
    const HRESULT hr = WritePlotSvg(opt.pOut, BuildPlot(opt, results));
    if (FAILED(hr)) Fail("write the plot", hr);
    return FailureCount() == 0 ? 0 : 1;
}
