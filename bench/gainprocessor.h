// Stereo gain on 16-bit PCM in Q15 fixed point, rounded and saturated: the plug-in work
// whose direct call is the floor of the in-place path.
#pragma once

#include "benchprocessor.h"

class CGainProcessor : public CBenchProcessor
{
public:
    // Gains in Q15: 32768 is unity.
    CGainProcessor(LONG lGainLeft, LONG lGainRight);

    // Processes interleaved frames; formats other than stereo get the left gain on all.
    BOOL STDMETHODCALLTYPE ProcessInPlace(BYTE* pBuffer, LONG cFrames) override;

private:
    LONG m_lGainLeft;
    LONG m_lGainRight;
};
