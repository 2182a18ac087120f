// The converter's persistent settings block: 16 bytes, little-endian.
//   offset 0   4 bytes  magic "CONV"
//   offset 4   4 bytes  layout version, 1
//   offset 8   4 bytes  resampling quality: 0 draft, 1 standard, 2 high
//   offset 12  4 bytes  offered-outputs mask: bit p offers catalogue position p; not 0
// Later layouts keep the size and raise the version; a reader refuses versions it does
// not know.
#pragma once

#include <windows.h>

static const LONG kConverterStateSize = 16;
static const DWORD kConverterStateVersion = 1;

struct SConverterSettings
{
    DWORD m_dwQuality;         // an EResampleQuality
    DWORD m_dwOfferedOutputs;  // low 16 bits
};

// The settings of a new converter: standard quality, every catalogue output offered.
SConverterSettings DefaultConverterSettings();

// Writes the block for the settings into pState (kConverterStateSize bytes).
void EncodeConverterState(const SConverterSettings& settings, BYTE* pState);

// true with the settings when pState is a block of this layout with values in range;
// false leaves *pSettings alone.
bool DecodeConverterState(const BYTE* pState, LONG cbState, SConverterSettings* pSettings);
