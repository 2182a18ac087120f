// The gain plug-in's persistent state block: 16 bytes, little-endian.
//   offset 0  4 bytes  magic "GAIN"
//   offset 4  4 bytes  layout version, 1
//   offset 8  8 bytes  gain in decibels, IEEE 754 double
// Later layouts keep the size and raise the version; a reader refuses versions it does
// not know.
#pragma once

#include <windows.h>

static const LONG kGainStateSize = 16;
static const DWORD kGainStateVersion = 1;

// Writes the block for dGainDb into pState (kGainStateSize bytes).
void EncodeGainState(double dGainDb, BYTE* pState);

// true with the gain when pState is a block of this layout: right size, magic and
// version, and a gain inside the control interface's range. false leaves *pdGainDb alone.
bool DecodeGainState(const BYTE* pState, LONG cbState, double* pdGainDb);
