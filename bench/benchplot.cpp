// WritePlotSvg: panels side by side, decades of nanoseconds on the y axis, the sizes on
// the x axis, one legend for all panels.
#include "benchplot.h"

#include <cmath>
#include <cstdio>

namespace
{

// Geometry in SVG user units (pixels).
const double g_dLeft = 92;        // left edge of the first panel's plot area
const double g_dTitleTop = 24;    // base line of the title
const double g_dLineHeight = 17;  // of the subtitle lines
const double g_dPanelWidth = 280;
const double g_dPanelHeight = 300;
const double g_dPanelGap = 34;
const double g_dLegendRow = 20;
const double g_dPad = 0.35;  // log2 units of room either side of the first and last size

// "N ns", "N µs" or "N ms" for a power of ten of nanoseconds.
void FormatNs(double dNs, char* psz, size_t cch)
{
    // The text goes into an XML file, so the micro sign is written as a character reference. A
    // value on a limit takes the larger unit: 1e3 gives 1 µs and 1e4 gives 10 µs.
    if (dNs < 1e3)
        std::snprintf(psz, cch, "%g ns", dNs);
    else if (dNs < 1e6)
        std::snprintf(psz, cch, "%g &#181;s", dNs / 1e3);
    else
        std::snprintf(psz, cch, "%g ms", dNs / 1e6);
}

// Draws one plot into a file that the caller opens and closes; both the file and the plot are
// borrowed and must outlive the object. ComputeRange has to succeed before Write, because X, Y and
// the vertical layout rest on the ranges and on m_dTop that it sets.
class CSvgPlot
{
public:
    CSvgPlot(FILE* pFile, const SPlot& plot) : m_pFile(pFile), m_Plot(plot) {}

    bool ComputeRange();
    void Write();

private:
    double X(int iPanel, double dFrames) const;
    double Y(double dNs) const;
    double PanelLeft(int iPanel) const;
    void WriteFrame(int iPanel);
    void WriteCurve(int iPanel, const SPlotCurve& curve);
    void WriteMarker(char cMarker, double dX, double dY, const char* pColour);
    void WriteLegend(double dTop);

    FILE* m_pFile;
    const SPlot& m_Plot;
    // Whole powers of ten that bound the y axis, so 2 and 5 stand for 100 ns to 100 µs.
    double m_dLogMin = 0;
    double m_dLogMax = 0;
    // The x axis in log2 of frames, with g_dPad already included at both ends.
    double m_dLog2Min = 0;
    double m_dLog2Max = 0;
    double m_dTop = 0;  // of the plot areas
};

// Finds one y range for all panels, so that their curves can be compared by height. Returns false
// when a curve does not have one value per size or when no value is positive.
bool CSvgPlot::ComputeRange()
{
    double dMin = 0, dMax = 0;
    for (const SPlotPanel& panel : m_Plot.panels)
        for (const SPlotCurve& curve : panel.curves)
        {
            // WriteCurve uses the index of a value to look up its size, so the two lengths must
            // agree.
            if (curve.adNs.size() != m_Plot.aFrames.size()) return false;
            for (double d : curve.adNs)
            {
                // Written as a negation so that a NaN is skipped along with zero and negative
                // values.
                if (!(d > 0)) continue;
                // A dMin of 0 means that no positive value has been seen yet; taking the minimum
                // with it would keep it at 0.
                dMin = dMin > 0 ? std::fmin(dMin, d) : d;
                dMax = std::fmax(dMax, d);
            }
        }
    if (dMax <= 0) return false;
    // Widens the range to full decades: values from 340 to 52000 ns have logarithms of about 2.53
    // and 4.72, which gives 2 and 5.
    m_dLogMin = std::floor(std::log10(dMin));
    m_dLogMax = std::ceil(std::log10(dMax));
    // When the only value is a power of ten, such as 1000, floor and ceil both give 3. The extra
    // decade keeps Y from dividing by zero.
    if (m_dLogMax <= m_dLogMin) m_dLogMax = m_dLogMin + 1;
    // The first and last sizes are the extremes because WritePlotSvg accepts only ascending sizes.
    // The padding also leaves a range of 0.7 when there is a single size, so X does not divide by
    // zero.
    m_dLog2Min = std::log2(static_cast<double>(m_Plot.aFrames.front())) - g_dPad;
    m_dLog2Max = std::log2(static_cast<double>(m_Plot.aFrames.back())) + g_dPad;
    // The 44 units hold the panel titles, which stand 10 above the plot areas. Two subtitles give
    // 24 + 34 + 44 = 102.
    m_dTop = g_dTitleTop + g_dLineHeight * static_cast<double>(m_Plot.aSubtitles.size()) + 44;
    return true;
}

double CSvgPlot::PanelLeft(int iPanel) const
{
    // Panels repeat every 314 units, so the first three begin at 92, 406 and 720. An index one
    // past the last panel is valid too, and Write uses it to get the width.
    return g_dLeft + iPanel * (g_dPanelWidth + g_dPanelGap);
}

double CSvgPlot::X(int iPanel, double dFrames) const
{
    // Equal ratios of sizes get equal distances. For sizes 64 to 4096 the range is 5.65 to 12.35,
    // so 64 lies 280 * 0.35 / 6.7, about 14.6 units, right of the panel's edge.
    return PanelLeft(iPanel) +
           g_dPanelWidth * (std::log2(dFrames) - m_dLog2Min) / (m_dLog2Max - m_dLog2Min);
}

double CSvgPlot::Y(double dNs) const
{
    // SVG's y grows downwards, so the distance is taken from the upper limit. With a range of 2 to
    // 5, 1000 ns lies 300 * (5 - 3) / 3 = 200 units below the top. dNs must be positive.
    return m_dTop + g_dPanelHeight * (m_dLogMax - std::log10(dNs)) / (m_dLogMax - m_dLogMin);
}

void CSvgPlot::WriteFrame(int iPanel)
{
    const double dLeft = PanelLeft(iPanel);
    const double dRight = dLeft + g_dPanelWidth;
    const double dBottom = m_dTop + g_dPanelHeight;
    std::fprintf(m_pFile,
                 "<text x=\"%g\" y=\"%g\" text-anchor=\"middle\" font-weight=\"bold\">%s</text>\n",
                 dLeft + g_dPanelWidth / 2, m_dTop - 10, m_Plot.panels[iPanel].pTitle);
    // Decades with labels, 2 and 5 times each decade as fainter lines.
    for (double dLog = m_dLogMin; dLog <= m_dLogMax; dLog += 1.0)
    {
        // The exponents are whole numbers, which a double holds exactly, so the loop does reach
        // the top decade.
        const double dDecade = std::pow(10.0, dLog);
        // Above the top decade these lines would fall outside the frame, hence the test below.
        for (double dStep : {2.0, 5.0})
            if (dLog < m_dLogMax)
                std::fprintf(
                    m_pFile,
                    "<line x1=\"%g\" y1=\"%.1f\" x2=\"%g\" y2=\"%.1f\" stroke=\"#eee\"/>\n", dLeft,
                    Y(dDecade * dStep), dRight, Y(dDecade * dStep));
        std::fprintf(m_pFile,
                     "<line x1=\"%g\" y1=\"%.1f\" x2=\"%g\" y2=\"%.1f\" stroke=\"#ccc\"/>\n", dLeft,
                     Y(dDecade), dRight, Y(dDecade));
        // The y range is shared, so only the first panel carries the labels.
        if (iPanel != 0) continue;
        char szLabel[32];
        FormatNs(dDecade, szLabel, sizeof(szLabel));
        std::fprintf(m_pFile, "<text x=\"%g\" y=\"%.1f\" text-anchor=\"end\">%s</text>\n",
                     dLeft - 6, Y(dDecade) + 4, szLabel);
    }
    // A tick at every size, a label at every other one from the first.
    const size_t cSizes = m_Plot.aFrames.size();
    for (size_t i = 0; i < cSizes; ++i)
    {
        const double dX = X(iPanel, static_cast<double>(m_Plot.aFrames[i]));
        std::fprintf(m_pFile,
                     "<line x1=\"%.1f\" y1=\"%g\" x2=\"%.1f\" y2=\"%g\" stroke=\"#444\"/>\n", dX,
                     dBottom, dX, dBottom + 4);
        // Up to six sizes are all labelled; seven get labels at indices 0, 2, 4 and 6.
        if (cSizes > 6 && i % 2 != 0) continue;
        std::fprintf(m_pFile, "<text x=\"%.1f\" y=\"%g\" text-anchor=\"middle\">%ld</text>\n", dX,
                     dBottom + 17, m_Plot.aFrames[i]);
    }
    std::fprintf(m_pFile,
                 "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"none\" "
                 "stroke=\"#444\"/>\n",
                 dLeft, m_dTop, g_dPanelWidth, g_dPanelHeight);
    std::fprintf(m_pFile,
                 "<text x=\"%g\" y=\"%g\" text-anchor=\"middle\">frames per buffer (log scale)"
                 "</text>\n",
                 dLeft + g_dPanelWidth / 2, dBottom + 34);
}

void CSvgPlot::WriteMarker(char cMarker, double dX, double dY, const char* pColour)
{
    // The shapes are centred on the point. A marker character other than the three handled here
    // draws nothing.
    if (cMarker == 'o')
        std::fprintf(m_pFile, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3.5\" fill=\"%s\"/>\n", dX, dY,
                     pColour);
    else if (cMarker == 's')
        std::fprintf(m_pFile,
                     "<rect x=\"%.1f\" y=\"%.1f\" width=\"7\" height=\"7\" fill=\"%s\"/>\n",
                     dX - 3.5, dY - 3.5, pColour);
    else if (cMarker == 'd')
        std::fprintf(m_pFile,
                     "<polygon points=\"%.1f,%.1f %.1f,%.1f %.1f,%.1f %.1f,%.1f\" fill=\"%s\"/>\n",
                     dX, dY - 4.5, dX + 4.5, dY, dX, dY + 4.5, dX - 4.5, dY, pColour);
}

// Values that are not positive have no place on a log scale and leave a gap: 120, 0, 300, 310
// gives one polyline with a single point and one with two. A single point shows no line, only its
// marker.
void CSvgPlot::WriteCurve(int iPanel, const SPlotCurve& curve)
{
    // A polyline for every run of positive values.
    bool bOpen = false;
    for (size_t i = 0; i < curve.adNs.size(); ++i)
    {
        const double d = curve.adNs[i];
        if (!(d > 0))
        {
            // Ends the points attribute and the element, which stay open while a run of values is
            // being written.
            if (bOpen) std::fprintf(m_pFile, "\"/>\n");
            bOpen = false;
            continue;
        }
        if (!bOpen)
            std::fprintf(m_pFile,
                         "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"2\"%s points=\"",
                         curve.pColour, curve.bDashed ? " stroke-dasharray=\"6,4\"" : "");
        bOpen = true;
        std::fprintf(m_pFile, "%.1f,%.1f ", X(iPanel, static_cast<double>(m_Plot.aFrames[i])),
                     Y(d));
    }
    // A run that reaches the last size has not been closed by the loop.
    if (bOpen) std::fprintf(m_pFile, "\"/>\n");
    // Markers need a pass of their own, since no element can be written inside an open points
    // attribute. Coming later, they also lie on top of the line.
    for (size_t i = 0; i < curve.adNs.size(); ++i)
        if (curve.adNs[i] > 0)
            WriteMarker(curve.cMarker, X(iPanel, static_cast<double>(m_Plot.aFrames[i])),
                        Y(curve.adNs[i]), curve.pColour);
}

void CSvgPlot::WriteLegend(double dTop)
{
    // Labels and styles are taken from the first panel alone, so the other panels must use the
    // same curves in the same order.
    const std::vector<SPlotCurve>& curves = m_Plot.panels.front().curves;
    const double dColumn = (3 * g_dPanelWidth + 2 * g_dPanelGap) / 2;
    for (size_t i = 0; i < curves.size(); ++i)
    {
        // Entries fill two columns row by row: curve 3 goes to the second column of the second
        // row.
        const double dX = g_dLeft + (i % 2) * dColumn;
        const double dY = dTop + (i / 2) * g_dLegendRow;
        std::fprintf(m_pFile,
                     "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"%s\" "
                     "stroke-width=\"2\"%s/>\n",
                     dX, dY, dX + 30, dY, curves[i].pColour,
                     curves[i].bDashed ? " stroke-dasharray=\"6,4\"" : "");
        WriteMarker(curves[i].cMarker, dX + 15, dY, curves[i].pColour);
        std::fprintf(m_pFile, "<text x=\"%g\" y=\"%g\">%s</text>\n", dX + 38, dY + 4,
                     curves[i].pLabel);
    }
}

void CSvgPlot::Write()
{
    const int cPanels = static_cast<int>(m_Plot.panels.size());
    // Takes the place where a further panel would begin, drops the gap before it and adds a margin
    // of 20. Three panels give 1034 - 34 + 20 = 1020.
    const double dWidth = PanelLeft(cPanels) - g_dPanelGap + 20;
    // Rounds up, so five curves take three rows.
    const size_t cRows = (m_Plot.panels.front().curves.size() + 1) / 2;
    // Leaves room for the size labels and the axis caption, which stand 17 and 34 below the plot
    // areas.
    const double dLegendTop = m_dTop + g_dPanelHeight + 62;
    const double dHeight = dLegendTop + cRows * g_dLegendRow + 6;
    // Titles, subtitles and labels are written as given, so they must already be valid XML text.
    std::fprintf(m_pFile,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" "
                 "viewBox=\"0 0 %g %g\" font-family=\"DejaVu Sans, Arial, sans-serif\" "
                 "font-size=\"12\">\n"
                 "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n"
                 "<text x=\"%g\" y=\"%g\" font-size=\"16\" font-weight=\"bold\">%s</text>\n",
                 dWidth, dHeight, dWidth, dHeight, g_dLeft, g_dTitleTop, m_Plot.pTitle);
    double dLine = g_dTitleTop;
    for (const std::string& line : m_Plot.aSubtitles)
    {
        dLine += g_dLineHeight;
        std::fprintf(m_pFile, "<text x=\"%g\" y=\"%g\" fill=\"#444\">%s</text>\n", g_dLeft, dLine,
                     line.c_str());
    }
    std::fprintf(m_pFile,
                 "<text transform=\"translate(22 %g) rotate(-90)\" text-anchor=\"middle\">"
                 "time per buffer (log scale)</text>\n",
                 m_dTop + g_dPanelHeight / 2);
    for (int i = 0; i < cPanels; ++i)
    {
        WriteFrame(i);
        // The first curve last, on top of the others.
        const std::vector<SPlotCurve>& curves = m_Plot.panels[i].curves;
        // Tests before it decrements, so the unsigned index runs 2, 1, 0 for three curves and
        // stops without wrapping into the loop body.
        for (size_t c = curves.size(); c-- > 0;) WriteCurve(i, curves[c]);
    }
    WriteLegend(dLegendTop);
    std::fprintf(m_pFile, "</svg>\n");
}

}  // namespace

HRESULT WritePlotSvg(const char* pPath, const SPlot& plot)
{
    if (pPath == nullptr || plot.aFrames.empty() || plot.panels.empty()) return E_INVALIDARG;
    // Sizes must be positive for log2 and strictly ascending, because ComputeRange takes the first
    // and last as the limits; a duplicate is refused as well.
    for (size_t i = 0; i < plot.aFrames.size(); ++i)
        if (plot.aFrames[i] <= 0 || (i > 0 && plot.aFrames[i] <= plot.aFrames[i - 1]))
            return E_INVALIDARG;
    FILE* pFile = std::fopen(pPath, "wb");  // LF line ends on every system
    if (pFile == nullptr) return HRESULT_FROM_WIN32(ERROR_CANNOT_MAKE);
    CSvgPlot svg(pFile, plot);
    const bool bOk = svg.ComputeRange();
    if (bOk) svg.Write();
    // Closing writes out what is still buffered, so a full disk may show only here. It also has to
    // come before the removal below, as Windows does not delete a file that is still open this
    // way.
    const bool bClosed = std::fclose(pFile) == 0;
    if (!bOk)
    {
        std::remove(pPath);
        return E_INVALIDARG;
    }
    return bClosed ? S_OK : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
}
