// Sample encoding and channel mapping between stream buffers and float frames.
#include "FrameConversion.h"

#include <cstring>

namespace
{
// One frame of nIn float values to nOut, by the mapping rule.
inline void MapFrame(const float* pIn, WORD nIn, float* pOut, WORD nOut)
{
    // Unequal counts must be 1 to 2 or 2 to 1, as CanMapChannels accepts: the other branches use
    // fixed indices and do not look at nOut.
    if (nIn == nOut)
    {
        for (WORD c = 0; c < nIn; ++c)
        {
            pOut[c] = pIn[c];
        }
    }
    else if (nIn == 1)
    {
        pOut[0] = pIn[0];
        pOut[1] = pIn[0];
    }
    else
    {
        // Halving keeps the result in full scale: 1.0 and 1.0 give 1.0, not 2.0.
        pOut[0] = 0.5f * (pIn[0] + pIn[1]);
    }
}
}  // namespace

bool CanMapChannels(WORD nFrom, WORD nTo)
{
    // Equal counts pass at any size from 1, so 6 to 6 is accepted while 6 to 2 is refused.
    return nFrom >= 1 && nTo >= 1 && (nFrom == nTo || (nFrom <= 2 && nTo <= 2));
}

void ReadFrames(const BYTE* pIn, ESampleFormat eFormat, WORD nInChannels, LONG cFrames, float* pOut,
                WORD nOutChannels)
{
    float aFrame[8];
    // aFrame has room for eight channels; a larger count leaves pOut untouched.
    if (nInChannels > 8)
    {
        return;
    }
    if (eFormat == SampleFormatFloat32 && nInChannels == nOutChannels)
    {
        std::memcpy(pOut, pIn, sizeof(float) * static_cast<size_t>(cFrames) * nInChannels);
        return;
    }
    for (LONG i = 0; i < cFrames; ++i)
    {
        if (eFormat == SampleFormatPcm16)
        {
            SHORT aSamples[8];
            // pIn is a byte pointer with no promise of SHORT alignment, so the frame is copied out
            // before it is read.
            std::memcpy(aSamples, pIn + static_cast<size_t>(i) * nInChannels * sizeof(SHORT),
                        nInChannels * sizeof(SHORT));
            for (WORD c = 0; c < nInChannels; ++c)
            {
                // -32768 becomes exactly -1.0, while 32767 becomes about 0.99997.
                aFrame[c] = static_cast<float>(aSamples[c]) * (1.0f / 32768.0f);
            }
        }
        else
        {
            std::memcpy(aFrame, pIn + static_cast<size_t>(i) * nInChannels * sizeof(float),
                        nInChannels * sizeof(float));
        }
        MapFrame(aFrame, nInChannels, pOut + static_cast<size_t>(i) * nOutChannels, nOutChannels);
    }
}

void WriteFrames(const float* pIn, WORD nInChannels, LONG cFrames, BYTE* pOut,
                 ESampleFormat eFormat, WORD nOutChannels)
{
    if (nOutChannels > 8)
    {
        return;
    }
    // With the same encoding and layout the frames go out as one block, so values beyond full
    // scale survive.
    if (eFormat == SampleFormatFloat32 && nInChannels == nOutChannels)
    {
        std::memcpy(pOut, pIn, sizeof(float) * static_cast<size_t>(cFrames) * nInChannels);
        return;
    }
    float aFrame[8];
    for (LONG i = 0; i < cFrames; ++i)
    {
        // Mapping comes before encoding, so a stereo pair is averaged in float and rounded once.
        MapFrame(pIn + static_cast<size_t>(i) * nInChannels, nInChannels, aFrame, nOutChannels);
        if (eFormat == SampleFormatPcm16)
        {
            SHORT aSamples[8];
            for (WORD c = 0; c < nOutChannels; ++c)
            {
                // A sample of 1.0 scales to 32768, one above the largest SHORT, so a plain cast
                // would not do here.
                aSamples[c] = SaturateToPcm16(aFrame[c] * 32768.0f);
            }
            std::memcpy(pOut + static_cast<size_t>(i) * nOutChannels * sizeof(SHORT), aSamples,
                        nOutChannels * sizeof(SHORT));
        }
        else
        {
            std::memcpy(pOut + static_cast<size_t>(i) * nOutChannels * sizeof(float), aFrame,
                        nOutChannels * sizeof(float));
        }
    }
}
