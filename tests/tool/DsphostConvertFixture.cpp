// The tool tests' converting fixture: reading dsphost stats --fundamental.
#include "DsphostConvertFixture.h"

#include <cstdio>
#include <sstream>

// Scans the text line by line and keeps one fit, in text order, per line that yields all four
// numbers; with none, the vector is empty.
std::vector<SChannelFit> ParseFits(const std::string& text)
{
    std::vector<SChannelFit> fits;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        unsigned nChannel = 0;
        SChannelFit fit;
        // The channel number counts towards the 4 but is not stored, so callers know a channel
        // only by its position.
        if (std::sscanf(line.c_str(), "  channel %u: sine %lf Hz at %lf dBFS RMS, THD+N %lf dB",
                        &nChannel, &fit.m_dHz, &fit.m_dLevelDb, &fit.m_dThdNDb) == 4)
        {
            fits.push_back(fit);
        }
    }
    return fits;
}
