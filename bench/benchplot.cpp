// WritePlot: the three costs per buffer size, interleaved in rounds, drawn on log axes.
#include "benchplot.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "benchclock.h"
#include "benchcreate.h"
#include "benchfactory.h"
#include "benchgraph.h"
#include "benchreport.h"
#include "benchrounds.h"
#include "dmopeer.h"
#include "gainprocessor.h"

namespace
{

// Up to the gain DMO's largest output buffer, so that each input gives one output.
const long g_aFrames[] = {64, 256, 1024, 4096, 16384};
const int g_cSizes = sizeof(g_aFrames) / sizeof(g_aFrames[0]);

struct SPoint
{
    double dFrames;
    double adNs[3];  // ours, peer, floor
};

// ns per buffer of ours, the peer and the floor at one size; false on failure.
bool MeasureSize(long cFrames, int cRounds, long cBuffers, SPoint* pPoint)
{
    CBenchFactory factory(CBenchFactory::KIND_GAIN);
    IBaseFilter* apMiddle[2] = {};
    HRESULT ahr[2] = {CreateWrapper(&factory, &apMiddle[0]), CreateDmoWrapper(&apMiddle[1])};
    CBenchGraph aGraph[2];
    for (int i = 0; i < 2; ++i)
    {
        if (SUCCEEDED(ahr[i])) ahr[i] = aGraph[i].Init(apMiddle[i], cFrames, cBuffers, FALSE);
        if (apMiddle[i] != nullptr) apMiddle[i]->Release();
        if (FAILED(ahr[i]))
        {
            Fail("plot graph", ahr[i]);
            return false;
        }
    }
    CGainProcessor direct(32700, 32000);
    std::vector<BYTE> buffer(static_cast<size_t>(cFrames) * 4, 1);
    std::vector<FnContender> contenders = {
        [&aGraph](LONG, LONGLONG* p) { return aGraph[0].RunOnce(p); },
        [&aGraph](LONG, LONGLONG* p) { return aGraph[1].RunOnce(p); },
        [&direct, &buffer, cFrames](LONG c, LONGLONG* p)
        {
            const LONGLONG llStart = BenchNow();
            for (LONG i = 0; i < c; ++i) direct.ProcessInPlace(buffer.data(), cFrames);
            *p = BenchNow() - llStart;
            return S_OK;
        },
    };
    std::vector<std::vector<double>> ns;
    const HRESULT hr = RunRounds(contenders, cBuffers, cRounds, &ns);
    if (FAILED(hr))
    {
        Fail("plot rounds", hr);
        return false;
    }
    pPoint->dFrames = static_cast<double>(cFrames);
    for (int i = 0; i < 3; ++i) pPoint->adNs[i] = Median(ns[static_cast<size_t>(i)]);
    return true;
}

void WriteSvg(FILE* pFile, const std::vector<SPoint>& points)
{
    const double dLeft = 80, dTop = 30, dWidth = 560, dHeight = 360;
    double dMin = 1e300, dMax = 0;
    for (const SPoint& p : points)
        for (double d : p.adNs)
        {
            dMin = std::fmin(dMin, d);
            dMax = std::fmax(dMax, d);
        }
    const double dLogMin = std::floor(std::log10(std::fmax(dMin, 1.0)));
    const double dLogMax = std::ceil(std::log10(std::fmax(dMax, 10.0)));
    auto x = [&](double dFrames) { return dLeft + dWidth * (std::log2(dFrames) - 6.0) / 8.0; };
    auto y = [&](double dNs)
    { return dTop + dHeight * (dLogMax - std::log10(std::fmax(dNs, 1.0))) / (dLogMax - dLogMin); };
    std::fprintf(pFile,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"760\" height=\"450\" "
                 "font-family=\"sans-serif\" font-size=\"12\">\n"
                 "<rect width=\"760\" height=\"450\" fill=\"white\"/>\n"
                 "<text x=\"%g\" y=\"18\">In-place gain, stereo 16-bit: time per buffer</text>\n",
                 dLeft);
    for (double d = dLogMin; d <= dLogMax; d += 1.0)
        std::fprintf(pFile,
                     "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"#ddd\"/>"
                     "<text x=\"%g\" y=\"%g\" text-anchor=\"end\">1e%g ns</text>\n",
                     dLeft, y(std::pow(10.0, d)), dLeft + dWidth, y(std::pow(10.0, d)), dLeft - 6,
                     y(std::pow(10.0, d)) + 4, d);
    for (int i = 0; i < g_cSizes; ++i)
        std::fprintf(pFile, "<text x=\"%g\" y=\"%g\" text-anchor=\"middle\">%ld</text>\n",
                     x(static_cast<double>(g_aFrames[i])), dTop + dHeight + 18, g_aFrames[i]);
    std::fprintf(pFile, "<text x=\"%g\" y=\"%g\" text-anchor=\"middle\">frames per buffer</text>\n",
                 dLeft + dWidth / 2, dTop + dHeight + 36);
    const char* apColour[3] = {"#1f77b4", "#d62728", "#2ca02c"};
    const char* apLabel[3] = {"our in-place filter (graph)", "DMO Wrapper Filter (graph)",
                              "ProcessInPlace called directly"};
    for (int c = 0; c < 3; ++c)
    {
        std::fprintf(pFile, "<polyline fill=\"none\" stroke-width=\"2\" stroke=\"%s\" points=\"",
                     apColour[c]);
        for (const SPoint& p : points) std::fprintf(pFile, "%g,%g ", x(p.dFrames), y(p.adNs[c]));
        std::fprintf(pFile, "\"/>\n<text x=\"%g\" y=\"%g\" fill=\"%s\">%s</text>\n",
                     dLeft + dWidth + 4 - 560 + 10, dTop + 16.0 * (c + 1), apColour[c], apLabel[c]);
    }
    std::fprintf(pFile, "</svg>\n");
}

}  // namespace

bool WritePlot(const char* pPath, int cRounds, long cBuffers)
{
    std::vector<SPoint> points;
    for (int i = 0; i < g_cSizes; ++i)
    {
        SPoint point = {};
        if (!MeasureSize(g_aFrames[i], cRounds, cBuffers, &point)) return false;
        std::printf("# plot %ld %.1f %.1f %.1f\n", g_aFrames[i], point.adNs[0], point.adNs[1],
                    point.adNs[2]);
        points.push_back(point);
    }
    FILE* pFile = std::fopen(pPath, "w");
    if (pFile == nullptr)
    {
        Fail("open the plot file", E_FAIL);
        return false;
    }
    WriteSvg(pFile, points);
    std::fclose(pFile);
    return true;
}
