// The benchmarks' picture: panels of curves of nanoseconds per buffer against frames per
// buffer, both on log scales, written as a plain SVG file.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// One curve. adNs holds one value per size of the plot; values <= 0 are left out.
struct SPlotCurve
{
    const char* pLabel;
    const char* pColour;  // SVG colour
    bool bDashed;
    char cMarker;  // 'o' circle, 's' square, 'd' diamond, 0 none
    std::vector<double> adNs;
};

// One panel per filter kind; every panel has the same curve labels in the same order,
// which the legend below the panels names once. Earlier curves are drawn over later ones.
struct SPlotPanel
{
    const char* pTitle;
    std::vector<SPlotCurve> curves;
};

struct SPlot
{
    const char* pTitle;
    std::vector<std::string> aSubtitles;  // one line each, under the title
    std::vector<long> aFrames;            // ascending, > 0
    std::vector<SPlotPanel> panels;
};

// Writes the picture to pPath, the y range shared by all panels; E_INVALIDARG for a plot
// without sizes, panels or positive values, or with a curve of another length.
HRESULT WritePlotSvg(const char* pPath, const SPlot& plot);
