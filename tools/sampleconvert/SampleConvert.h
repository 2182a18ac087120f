// Conversion of interleaved samples between the encodings of SampleType.h: pure
// functions over caller-owned buffers, no allocation, any thread.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "SampleType.h"

// Triangular (TPDF) dither of +-1 least significant bit for reductions to 8 or 16 bits:
// a deterministic generator, so that the same seed gives the same noise. One state per
// stream; not shared between threads.
struct SDither
{
    explicit SDither(uint32_t uSeed = 0x9E3779B9u) : m_uState(uSeed ? uSeed : 1u) {}
    // The next value, uniform in [0, 1).
    double NextUniform();
    uint32_t m_uState;
};

// The encoding a plug-in is offered instead of the file's own, in order of preference,
// the lossless ones first: 8-bit to 16-bit, 16-bit to 32-bit float, 24-bit to 32-bit
// float, 32-bit integer to 64-bit and 32-bit float, 64-bit float to 32-bit float. Writes
// up to cMax types and returns how many there are.
int AdaptedSampleTypes(ESampleType eFile, ESampleType* pTypes, int cMax);

// True when every value of eFrom is carried exactly by eTo.
bool IsLosslessConversion(ESampleType eFrom, ESampleType eTo);

// Converts cSamples interleaved samples from pSrc (eFrom) to pDst (eTo); the buffers do
// not overlap unless they are the same buffer and eTo is no wider than eFrom.
//
// Integers map to floats as value / 2^(bits-1), 8-bit after removing its offset of 128.
// Floats and wider integers map to integers rounded to the nearest step (halves away
// from zero) and saturated to the range, NaN to 0. With pDither, a reduction to 8 or
// 16 bits adds TPDF dither to each sample that falls between two steps of the target;
// samples already on a step are written exactly, so a signal that came from the target
// width goes back bit for bit. Float64 to float32 rounds to nearest. Returns false (and
// writes nothing) when either type is SampleNone.
bool ConvertSamples(ESampleType eFrom, const void* pSrc, ESampleType eTo, void* pDst,
                    size_t cSamples, SDither* pDither);

// As ConvertSamples, to an integer encoding whose samples carry wValidBits (0: all) in
// the container's top bits: rounded, saturated and dithered at that width, the low bits
// zero. Equal types are copied unchanged.
bool ConvertSamplesToValidBits(ESampleType eFrom, const void* pSrc, ESampleType eTo,
                               WORD wValidBits, void* pDst, size_t cSamples, SDither* pDither);
