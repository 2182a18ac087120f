// Sample conversion through double precision, which carries every encoding here except
// 64-bit float exactly.
#include "SampleConvert.h"

#include <cmath>
#include <cstring>

namespace
{

// Converts runs of audio samples by decoding each one to a full-scale double and encoding that
// double for the target type. ConvertSamplesToValidBits is the way in: it copies equal types,
// sends full-width conversions between 24-bit PCM and 32-bit float to their own loops, and
// otherwise picks a ConvertRun instance through two switches, source type first, target type
// second. A run works out one SIntegerTarget and uses it for each of its samples. The only state
// that outlives a call is the caller's SDither, which advances as samples are dithered.
int32_t ReadInt24(const BYTE* p)
{
    const uint32_t u = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    // The left shift moves the sign bit, bit 23, up to bit 31, and the signed right shift copies
    // it back down: bytes FF FF FF become 0xFFFFFF00 and then -1.
    return static_cast<int32_t>(u << 8) >> 8;
}

// Keeps the low 24 bits and drops the top byte, so v has to be saturated to the 24-bit range
// beforehand.
void WriteInt24(BYTE* p, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    p[0] = static_cast<BYTE>(u);
    p[1] = static_cast<BYTE>(u >> 8);
    p[2] = static_cast<BYTE>(u >> 16);
}

// Goes through memcpy because a sample in a byte buffer need not be aligned for T.
template <typename T>
T Load(const BYTE* p)
{
    T v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

template <typename T>
void Store(BYTE* p, T v)
{
    std::memcpy(p, &v, sizeof(v));
}

// Sample i of the source in full scale; integers exact.
double Decode(ESampleType eType, const BYTE* p)
{
    switch (eType)
    {
        case SamplePcm8:
            // Byte 0 gives -1.0, 128 gives 0.0 and 255 gives 0.9921875; the positive end stops one
            // step short of 1.0, as it does for the other integer types.
            return (static_cast<int>(*p) - 128) / 128.0;
        case SamplePcm16:
            return Load<int16_t>(p) / 32768.0;
        case SamplePcm24:
            return ReadInt24(p) / 8388608.0;
        case SamplePcm32:
            return Load<int32_t>(p) / 2147483648.0;
        case SampleFloat32:
            return Load<float>(p);
        case SampleFloat64:
            return Load<double>(p);
        default:
            return 0.0;
    }
}

// Rounds x (in steps of the target) to the nearest step, halves away from zero, and
// saturates to [lo, hi]. Within the range |x| < 2^32, so adding a half is exact.
int64_t RoundSaturate(double x, int64_t lo, int64_t hi)
{
    if (!(x == x)) return 0;  // NaN
    // Both ends are tested before the cast, so infinities and oversized values never reach the
    // conversion to int64_t, where they would be undefined.
    if (x <= static_cast<double>(lo)) return lo;
    if (x >= static_cast<double>(hi)) return hi;
    // The cast truncates toward zero, so the half is added away from zero: 2.5 becomes 3.0 and
    // gives 3, -2.5 becomes -3.0 and gives -3.
    return static_cast<int64_t>(x >= 0.0 ? x + 0.5 : x - 0.5);
}

// The steps of an integer target: nValidBits (1 to the container's; 0 means all) sets
// the step. A value is rounded and saturated at that width and then shifted into the
// container's top bits, the low bits zero.
struct SIntegerTarget
{
    // For 20 valid bits in a 24-bit container the scale is 524288, the range -524288 to 524287 and
    // the multiplier 16. A width of 0, or one at or above the container's, gives the whole
    // container and a multiplier of 1.
    SIntegerTarget(ESampleType eType, int nValidBits)
    {
        const int nContainer = SampleBytes(eType) * 8;
        m_nBits = nValidBits > 0 && nValidBits < nContainer ? nValidBits : nContainer;
        m_dScale = std::ldexp(1.0, m_nBits - 1);
        m_hi = (int64_t(1) << (m_nBits - 1)) - 1;
        m_lo = -(int64_t(1) << (m_nBits - 1));
        m_nMultiplier = int64_t(1) << (nContainer - m_nBits);
    }
    int m_nBits;
    double m_dScale;
    int64_t m_hi;
    int64_t m_lo;
    int64_t m_nMultiplier;
};

// eType is a template argument, so its tests are constant within an instance. Float targets return
// early and use neither the dither nor the target's steps; their values are not clamped to full
// scale.
template <ESampleType eType>
void Encode(double dValue, BYTE* p, SDither* pDither, const SIntegerTarget& target)
{
    if (eType == SampleFloat32)
    {
        Store<float>(p, static_cast<float>(dValue));
        return;
    }
    if (eType == SampleFloat64)
    {
        Store<double>(p, dValue);
        return;
    }
    double x = dValue * target.m_dScale;
    // The limit is on valid bits, not on the container, so 16 valid bits in a 24-bit container are
    // dithered too. The generator advances only for samples that lie between steps, which makes
    // the noise sequence depend on the signal as well as the seed.
    if (pDither && target.m_nBits <= 16 && x != std::floor(x))
    {
        // Two uniform values less 1 give a triangular distribution over [-1, 1) centred on 0. It
        // is added before rounding, and RoundSaturate then catches sums pushed past the range.
        x += pDither->NextUniform() + pDither->NextUniform() - 1.0;
    }
    // Multiplying does the shift into the top bits and is well defined for negative values: with
    // 20 bits in 24, -3 becomes -48 and the maximum 524287 becomes 8388592.
    const int64_t v = RoundSaturate(x, target.m_lo, target.m_hi) * target.m_nMultiplier;
    switch (eType)
    {
        case SamplePcm8:
            *p = static_cast<BYTE>(v + 128);
            break;
        case SamplePcm16:
            Store<int16_t>(p, static_cast<int16_t>(v));
            break;
        case SamplePcm24:
            WriteInt24(p, static_cast<int32_t>(v));
            break;
        case SamplePcm32:
            Store<int32_t>(p, static_cast<int32_t>(v));
            break;
        default:
            break;
    }
}

// The pair a 24-bit file takes through a float plug-in, without branches in the loop: the
// same values as the general path (the same double arithmetic, halves away from zero, the
// range's ends, NaN to 0), in a fraction of its time.
void Pcm24ToFloat32(const BYTE* pSrc, BYTE* pDst, size_t cSamples)
{
    const float kScale = 1.0f / 8388608.0f;
    for (size_t i = 0; i < cSamples; ++i)
    {
        // A 24-bit integer fits a float's significand and the scale is a power of two, so both
        // steps are exact. Output runs ahead of input here: the first float already covers the
        // first byte of the second source sample, so the buffers must be separate.
        Store<float>(pDst + i * 4, static_cast<float>(ReadInt24(pSrc + i * 3)) * kScale);
    }
}

void Float32ToPcm24(const BYTE* pSrc, BYTE* pDst, size_t cSamples)
{
    for (size_t i = 0; i < cSamples; ++i)
    {
        double x = static_cast<double>(Load<float>(pSrc + i * 4)) * 8388608.0;
        // Rounding comes before the clamps, so a value rounded past the end is still caught: 1.0
        // scales to 8388608, becomes 8388608.5 and is clamped to 8388607.
        x += std::copysign(0.5, x);
        x = x < -8388608.0 ? -8388608.0 : x;
        x = x > 8388607.0 ? 8388607.0 : x;
        // NaN fails both comparisons above and arrives here unchanged; the self-comparison turns
        // it into 0 before the cast, which would be undefined for it.
        WriteInt24(pDst + i * 3, x == x ? static_cast<int32_t>(x) : 0);
    }
}

// One loop per pair of types, so that the switches leave the inner loop.
template <ESampleType eFrom, ESampleType eTo>
void ConvertRun(const BYTE* pSrc, BYTE* pDst, size_t cSamples, SDither* pDither, int nValidBits)
{
    const size_t cbFrom = SampleBytes(eFrom);
    const size_t cbTo = SampleBytes(eTo);
    const SIntegerTarget target(IsFloatSample(eTo) ? SamplePcm32 : eTo, nValidBits);
    // Ascending order is what lets a narrowing conversion run in place: sample i is read before it
    // is written, and its output ends at or before the start of the next unread sample.
    for (size_t i = 0; i < cSamples; ++i)
    {
        Encode<eTo>(Decode(eFrom, pSrc + i * cbFrom), pDst + i * cbTo, pDither, target);
    }
}

// Turns the run-time target type into a template argument, the second half of the dispatch begun
// in ConvertSamplesToValidBits.
template <ESampleType eFrom>
void ConvertFrom(ESampleType eTo, const BYTE* pSrc, BYTE* pDst, size_t cSamples, SDither* pDither,
                 int nValidBits)
{
    switch (eTo)
    {
        case SamplePcm8:
            ConvertRun<eFrom, SamplePcm8>(pSrc, pDst, cSamples, pDither, nValidBits);
            break;
        case SamplePcm16:
            ConvertRun<eFrom, SamplePcm16>(pSrc, pDst, cSamples, pDither, nValidBits);
            break;
        case SamplePcm24:
            ConvertRun<eFrom, SamplePcm24>(pSrc, pDst, cSamples, pDither, nValidBits);
            break;
        case SamplePcm32:
            ConvertRun<eFrom, SamplePcm32>(pSrc, pDst, cSamples, pDither, nValidBits);
            break;
        case SampleFloat32:
            ConvertRun<eFrom, SampleFloat32>(pSrc, pDst, cSamples, pDither, nValidBits);
            break;
        case SampleFloat64:
            ConvertRun<eFrom, SampleFloat64>(pSrc, pDst, cSamples, pDither, nValidBits);
            break;
        default:
            break;
    }
}

}  // namespace

// The state must not be 0, since the shifts and xors would then yield 0 for ever; the constructor
// replaces a zero seed with 1, and a nonzero state never turns into 0.
double SDither::NextUniform()
{
    // xorshift32: a fixed sequence for a given seed.
    uint32_t x = m_uState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    m_uState = x;
    // The top 24 bits over 2^24 reach at most 16777215/16777216, so 1.0 is never returned.
    return (x >> 8) * (1.0 / 16777216.0);
}

int AdaptedSampleTypes(ESampleType eFile, ESampleType* pTypes, int cMax)
{
    ESampleType aTypes[3] = {};
    int cTypes = 0;
    switch (eFile)
    {
        case SamplePcm8:
            aTypes[cTypes++] = SamplePcm16;
            aTypes[cTypes++] = SampleFloat32;
            break;
        case SamplePcm16:
        case SamplePcm24:
            aTypes[cTypes++] = SampleFloat32;
            break;
        case SamplePcm32:
            aTypes[cTypes++] = SampleFloat64;
            aTypes[cTypes++] = SampleFloat32;
            break;
        case SampleFloat64:
            aTypes[cTypes++] = SampleFloat32;
            break;
        default:
            break;
    }
    // The copy stops at cMax or is skipped for a null pTypes, while the return value stays the
    // full count. A caller can therefore ask for the count first, and must not read more than cMax
    // entries.
    for (int i = 0; i < cTypes && i < cMax && pTypes; ++i) pTypes[i] = aTypes[i];
    return cTypes;
}

bool IsLosslessConversion(ESampleType eFrom, ESampleType eTo)
{
    if (eFrom == SampleNone || eTo == SampleNone) return false;
    // Has to precede the switch, whose default would otherwise report 64-bit float to itself as
    // lossy.
    if (eFrom == eTo) return true;
    switch (eFrom)
    {
        case SamplePcm8:
            return true;
        case SamplePcm16:
            return eTo != SamplePcm8;
        case SamplePcm24:
            return eTo == SamplePcm32 || IsFloatSample(eTo);
        case SamplePcm32:
            // A 32-bit integer needs more than the 24 significant bits of a float, but fits the 53
            // of a double.
            return eTo == SampleFloat64;
        case SampleFloat32:
            return eTo == SampleFloat64;
        default:
            return false;
    }
}

bool ConvertSamples(ESampleType eFrom, const void* pSrc, ESampleType eTo, void* pDst,
                    size_t cSamples, SDither* pDither)
{
    return ConvertSamplesToValidBits(eFrom, pSrc, eTo, 0, pDst, cSamples, pDither);
}

bool ConvertSamplesToValidBits(ESampleType eFrom, const void* pSrc, ESampleType eTo,
                               WORD wValidBits, void* pDst, size_t cSamples, SDither* pDither)
{
    const int nValidBits = wValidBits;
    if (eFrom == SampleNone || eTo == SampleNone) return false;
    const BYTE* pIn = static_cast<const BYTE*>(pSrc);
    BYTE* pOut = static_cast<BYTE*>(pDst);
    // The valid width and the dither play no part for equal types: 24-bit input asked for at 20
    // bits keeps its low bits.
    if (eFrom == eTo)
    {
        if (pIn != pOut) std::memmove(pOut, pIn, cSamples * SampleBytes(eFrom));
        return true;
    }
    if (eFrom == SamplePcm24 && eTo == SampleFloat32)
    {
        Pcm24ToFloat32(pIn, pOut, cSamples);
        return true;
    }
    // Dither applies to 8 and 16 bits only.
    if (eFrom == SampleFloat32 && eTo == SamplePcm24 && (nValidBits == 0 || nValidBits >= 24))
    {
        // This loop neither shifts into the top bits nor dithers, so a valid width under 24 takes
        // the general path below.
        Float32ToPcm24(pIn, pOut, cSamples);
        return true;
    }
    switch (eFrom)
    {
        case SamplePcm8:
            ConvertFrom<SamplePcm8>(eTo, pIn, pOut, cSamples, pDither, nValidBits);
            break;
        case SamplePcm16:
            ConvertFrom<SamplePcm16>(eTo, pIn, pOut, cSamples, pDither, nValidBits);
            break;
        case SamplePcm24:
            ConvertFrom<SamplePcm24>(eTo, pIn, pOut, cSamples, pDither, nValidBits);
            break;
        case SamplePcm32:
            ConvertFrom<SamplePcm32>(eTo, pIn, pOut, cSamples, pDither, nValidBits);
            break;
        case SampleFloat32:
            ConvertFrom<SampleFloat32>(eTo, pIn, pOut, cSamples, pDither, nValidBits);
            break;
        case SampleFloat64:
            ConvertFrom<SampleFloat64>(eTo, pIn, pOut, cSamples, pDither, nValidBits);
            break;
        default:
            return false;
    }
    return true;
}
