// Encoding and validation of the gain plug-in's state block.
#include "GainState.h"

#include <cmath>
#include <cstring>

#include "GainControl.h"

namespace
{
// Packs the gain into a fixed-size block and reads it back: these four bytes, the version at
// offset 4 and the raw double at offset 8. Decoding checks size, tag, version and range in turn
// and writes the result only when all pass.
const BYTE kMagic[4] = {'G', 'A', 'I', 'N'};
}

void EncodeGainState(double dGainDb, BYTE* pState)
{
    std::memcpy(pState, kMagic, sizeof(kMagic));
    std::memcpy(pState + 4, &kGainStateVersion, sizeof(kGainStateVersion));
    std::memcpy(pState + 8, &dGainDb, sizeof(dGainDb));
}

bool DecodeGainState(const BYTE* pState, LONG cbState, double* pdGainDb)
{
    if (pState == nullptr || pdGainDb == nullptr || cbState != kGainStateSize)
    {
        return false;
    }
    if (std::memcmp(pState, kMagic, sizeof(kMagic)) != 0)
    {
        return false;
    }
    DWORD dwVersion = 0;
    // Copied bytewise because pState need not be aligned.
    std::memcpy(&dwVersion, pState + 4, sizeof(dwVersion));
    if (dwVersion != kGainStateVersion)
    {
        return false;
    }
    double dGainDb = 0.0;
    std::memcpy(&dGainDb, pState + 8, sizeof(dGainDb));
    // Written so that NaN is refused as well.
    if (!(dGainDb >= kGainDbMin && dGainDb <= kGainDbMax))
    {
        return false;
    }
    *pdGainDb = dGainDb;
    return true;
}
