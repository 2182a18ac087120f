// Encoding and validation of the converter's settings block.
#include "ConverterState.h"

#include <cstring>

#include "Converter.h"
#include "SincResampler.h"

namespace
{
// Packs the settings into a fixed-size block behind a tag and a version, and unpacks a block only
// once its size, tag, version and values have passed their checks. Fields move by memcpy, so the
// byte pointer needs no alignment.
const BYTE kMagic[4] = {'C', 'O', 'N', 'V'};
}

SConverterSettings DefaultConverterSettings()
{
    SConverterSettings settings;
    settings.m_dwQuality = ResampleQualityStandard;
    settings.m_dwOfferedOutputs = kAllCatalogueOutputs;
    return settings;
}

void EncodeConverterState(const SConverterSettings& settings, BYTE* pState)
{
    std::memcpy(pState, kMagic, sizeof(kMagic));
    std::memcpy(pState + 4, &kConverterStateVersion, 4);
    std::memcpy(pState + 8, &settings.m_dwQuality, 4);
    std::memcpy(pState + 12, &settings.m_dwOfferedOutputs, 4);
}

bool DecodeConverterState(const BYTE* pState, LONG cbState, SConverterSettings* pSettings)
{
    // The size is compared before the tag, so memcmp does not run on a shorter block.
    if (pState == nullptr || pSettings == nullptr || cbState != kConverterStateSize ||
        std::memcmp(pState, kMagic, sizeof(kMagic)) != 0)
    {
        return false;
    }
    DWORD dwVersion = 0;
    SConverterSettings settings;
    std::memcpy(&dwVersion, pState + 4, 4);
    std::memcpy(&settings.m_dwQuality, pState + 8, 4);
    std::memcpy(&settings.m_dwOfferedOutputs, pState + 12, 4);
    // Zero needs its own test, because an empty mask has no bit outside the catalogue and would
    // pass the last one.
    if (dwVersion != kConverterStateVersion ||
        settings.m_dwQuality >= static_cast<DWORD>(kResampleQualityCount) ||
        settings.m_dwOfferedOutputs == 0 ||
        (settings.m_dwOfferedOutputs & ~kAllCatalogueOutputs) != 0)
    {
        return false;
    }
    *pSettings = settings;
    return true;
}
