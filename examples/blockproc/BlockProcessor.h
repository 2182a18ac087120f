// Public facts of the block processor example, for hosts and tests: its class
// identifier and the blocks it delivers.
#pragma once

#include <windows.h>

// {04568E0F-7F82-40E8-AE1B-921C9C5E6ACD}
static const CLSID CLSID_BlockProcessorExample = {
    0x04568E0F, 0x7F82, 0x40E8, {0xAE, 0x1B, 0x92, 0x1C, 0x9C, 0x5E, 0x6A, 0xCD}};

// The output is the input at half its rate (band-limited), same channels and encoding,
// in blocks of this many frames; only the last block of a stream may be shorter.
static const LONG kBlockFrames = 1024;
// Input it takes: 16-bit PCM or 32-bit float, 1 to 8 channels, an even rate in this range.
static const DWORD kBlockMinRate = 16000;
static const DWORD kBlockMaxRate = 192000;
