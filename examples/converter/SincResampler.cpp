// The windowed-sinc resampler: kernel, coefficient rows, held input and output stepping.
#include "SincResampler.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Resamples by placing a windowed sinc at each output instant and summing the held input frames
// under it. Configure reduces the rates to L over M, chooses stored rows or an interpolated table,
// and must succeed before Write or Read moves any frames. Write appends to the held input and
// calls Compact when space runs short; Read gets the taps for the current fraction, sums, and
// steps the position by M / L in integers. Frame numbers are absolute within the stream, so
// Compact can shift the buffer without disturbing the position.
const double kPi = 3.14159265358979323846;

struct SQualityShape
{
    double m_dZeroCrossings;  // kernel half-width
    double m_dBeta;           // Kaiser shape for the stopband
    double m_dCutoff;         // passband edge, fraction of the lower Nyquist rate
    LONG m_cTablePhases;      // interpolated table: samples per zero crossing
};

// Indexed by EResampleQuality, so the order must follow the enum. The phase counts size the
// interpolated table: draft gives 8 * 512 + 2 = 4098 entries.
const SQualityShape kShapes[kResampleQualityCount] = {
    {8.0, 6.0, 0.85, 512},
    {24.0, 9.0, 0.90, 2048},
    {48.0, 12.0, 0.94, 2048},
};

// Exact rows are used while they take at most this many coefficients (4 MB).
const LONGLONG kMaxExactCoefficients = 1 << 20;

// Zeroth-order modified Bessel function of the first kind, by its power series.
double BesselI0(double dX)
{
    double dSum = 1.0;
    double dTerm = 1.0;
    const double dHalfSquare = dX * dX / 4.0;
    for (int k = 1; k < 200; ++k)
    {
        // Each term follows from the one before by the factor (x * x / 4) / (k * k), which avoids
        // separate powers and factorials that could overflow.
        dTerm *= dHalfSquare / (static_cast<double>(k) * k);
        dSum += dTerm;
        // Past this point a term is too small to change the sum in double precision.
        if (dTerm < dSum * 1e-17)
        {
            break;
        }
    }
    return dSum;
}

DWORD GreatestCommonDivisor(DWORD a, DWORD b)
{
    // Euclid's method: 44100 and 48000 leave remainders 3900, 1200, 300 and 0, so the divisor is
    // 300.
    while (b != 0)
    {
        DWORD t = a % b;
        a = b;
        b = t;
    }
    return a;
}
}  // namespace

CSincResampler::CSincResampler()
    : m_nChannels(0),
      m_nUp(1),
      m_nDown(1),
      m_bBypass(true),
      m_cHalfTaps(0),
      m_dScale(1.0),
      m_dCutoff(1.0),
      m_dBeta(0.0),
      m_dZeroCrossings(0.0),
      m_dInvI0Beta(1.0),
      m_bInterpolated(false),
      m_cHeldCapacity(0),
      m_cHeld(0),
      m_llHeldStart(0),
      m_llWritten(0),
      m_llBase(0),
      m_nFrac(0),
      m_llRead(0),
      m_bEndOfInput(false)
{
}

double CSincResampler::Kernel(double dT) const
{
    // In zero crossings of the output band: u = |t| * scale.
    const double dU = std::fabs(dT) * m_dScale;
    // Beyond the window the kernel is zero; leaving here also keeps the square root below from
    // getting a negative argument.
    if (dU >= m_dZeroCrossings)
    {
        return 0.0;
    }
    const double dX = m_dCutoff * dU;
    // At the centre the quotient would be 0 / 0, so its limit of 1 is used.
    const double dSinc = dX == 0.0 ? 1.0 : std::sin(kPi * dX) / (kPi * dX);
    const double dRatio = dU / m_dZeroCrossings;
    const double dWindow = BesselI0(m_dBeta * std::sqrt(1.0 - dRatio * dRatio)) * m_dInvI0Beta;
    return m_dScale * m_dCutoff * dSinc * dWindow;
}

bool CSincResampler::Configure(DWORD nInRate, DWORD nOutRate, WORD nChannels,
                               EResampleQuality eQuality, LONG cMaxWrite)
{
    // Zero channels marks the object as unconfigured until the last step, so each early return
    // below leaves Write and Read refusing to work.
    m_nChannels = 0;
    if (nInRate == 0 || nOutRate == 0 || nInRate > 1000000 || nOutRate > 1000000 ||
        nChannels == 0 || nChannels > 8 || cMaxWrite <= 0 || cMaxWrite > (1 << 24) ||
        eQuality < ResampleQualityDraft || eQuality > ResampleQualityHigh)
    {
        return false;
    }
    const SQualityShape& shape = kShapes[eQuality];
    const DWORD nDivisor = GreatestCommonDivisor(nInRate, nOutRate);
    // 44100 to 48000 Hz divides by 300 and gives L = 160 and M = 147.
    m_nUp = nOutRate / nDivisor;
    m_nDown = nInRate / nDivisor;
    m_bBypass = m_nUp == m_nDown;
    // When the rate falls, the kernel narrows in frequency and widens in time, so that content
    // above the new Nyquist rate is filtered out. 96000 to 48000 Hz has a scale of 0.5, and
    // standard quality then needs 24 / 0.5 = 48 taps a side.
    m_dScale = m_nUp < m_nDown ? static_cast<double>(m_nUp) / m_nDown : 1.0;
    m_dCutoff = shape.m_dCutoff;
    m_dBeta = shape.m_dBeta;
    m_dZeroCrossings = shape.m_dZeroCrossings;
    m_dInvI0Beta = 1.0 / BesselI0(m_dBeta);
    m_cHalfTaps = m_bBypass ? 0 : static_cast<LONG>(std::ceil(m_dZeroCrossings / m_dScale));
    const LONG cTaps = 2 * m_cHalfTaps;
    try
    {
        m_Rows.clear();
        m_Table.clear();
        m_Row.clear();
        m_bInterpolated = false;
        if (!m_bBypass)
        {
            // At standard quality, 44100 to 48000 Hz needs 160 * 48 = 7680 coefficients and gets
            // exact rows; 44100 to 48001 Hz does not reduce, would need 48001 * 48 = 2304048, and
            // uses the table.
            m_bInterpolated = static_cast<LONGLONG>(m_nUp) * cTaps > kMaxExactCoefficients;
            if (m_bInterpolated)
            {
                // The kernel at u = i / phases zero crossings, two zeros past the end so
                // that interpolation never reads beyond the table.
                const LONG cEntries =
                    static_cast<LONG>(m_dZeroCrossings) * shape.m_cTablePhases + 2;
                m_Table.resize(cEntries);
                for (LONG i = 0; i < cEntries; ++i)
                {
                    const double dU = static_cast<double>(i) / shape.m_cTablePhases;
                    m_Table[i] = static_cast<float>(Kernel(dU / m_dScale));
                }
                m_Row.resize(cTaps);
            }
            else
            {
                // Row p holds the taps for input frames base - h + 1 .. base + h at the
                // fraction p / L: tap k lies h - 1 - k + p / L frames before the instant.
                m_Rows.resize(static_cast<size_t>(m_nUp) * cTaps);
                for (DWORD p = 0; p < m_nUp; ++p)
                {
                    const double dFraction = static_cast<double>(p) / m_nUp;
                    float* pRow = &m_Rows[static_cast<size_t>(p) * cTaps];
                    double dSum = 0.0;
                    for (LONG k = 0; k < cTaps; ++k)
                    {
                        dSum += Kernel(m_cHalfTaps - 1 - k + dFraction);
                    }
                    // Each row sums to one: every phase has unity gain at 0 Hz.
                    for (LONG k = 0; k < cTaps; ++k)
                    {
                        pRow[k] =
                            static_cast<float>(Kernel(m_cHalfTaps - 1 - k + dFraction) / dSum);
                    }
                }
            }
        }
        // After a filtering Read has run out of input, Compact leaves at most cTaps - 1 frames, so
        // a Write of cMaxWrite frames still fits.
        m_cHeldCapacity = cTaps + cMaxWrite + 1;
        m_Held.assign(static_cast<size_t>(m_cHeldCapacity) * nChannels, 0.0f);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    m_nChannels = nChannels;
    Reset();
    return true;
}

void CSincResampler::Reset()
{
    // The frames before the stream are silence, so the first instants have their past.
    m_cHeld = m_cHalfTaps;
    // The silent frames take the numbers -h to -1, so the first real frame is number 0 and output
    // frame 0 falls exactly on it.
    m_llHeldStart = -m_cHalfTaps;
    if (!m_Held.empty())
    {
        std::memset(m_Held.data(), 0, sizeof(float) * m_cHeld * m_nChannels);
    }
    m_llWritten = 0;
    m_llBase = 0;
    m_nFrac = 0;
    m_llRead = 0;
    m_bEndOfInput = false;
}

void CSincResampler::Compact()
{
    // The oldest frame any later instant reaches.
    const LONGLONG llKeepFrom = m_bBypass ? m_llRead : m_llBase - m_cHalfTaps + 1;
    LONGLONG llDrop = llKeepFrom - m_llHeldStart;
    if (llDrop <= 0)
    {
        return;
    }
    // When the rate falls steeply, the next instant can reach beyond all held frames. Dropping
    // just those that exist keeps m_llHeldStart + m_cHeld equal to the number of the next frame to
    // be written.
    if (llDrop > m_cHeld)
    {
        llDrop = m_cHeld;
    }
    const LONG cDrop = static_cast<LONG>(llDrop);
    // Source and destination can overlap, which memmove allows and memcpy does not.
    std::memmove(m_Held.data(), m_Held.data() + static_cast<size_t>(cDrop) * m_nChannels,
                 sizeof(float) * static_cast<size_t>(m_cHeld - cDrop) * m_nChannels);
    m_cHeld -= cDrop;
    m_llHeldStart += cDrop;
}

LONG CSincResampler::Write(const float* pFrames, LONG cFrames)
{
    if (!IsConfigured() || pFrames == nullptr || cFrames <= 0 || m_bEndOfInput)
    {
        return 0;
    }
    // Compacting only when space runs short saves moving the buffer on each small Write.
    if (m_cHeld + cFrames > m_cHeldCapacity)
    {
        Compact();
    }
    LONG cTake = m_cHeldCapacity - m_cHeld;
    if (cTake > cFrames)
    {
        cTake = cFrames;
    }
    std::memcpy(m_Held.data() + static_cast<size_t>(m_cHeld) * m_nChannels, pFrames,
                sizeof(float) * static_cast<size_t>(cTake) * m_nChannels);
    m_cHeld += cTake;
    m_llWritten += cTake;
    return cTake;
}

const float* CSincResampler::TapsForFraction()
{
    const LONG cTaps = 2 * m_cHalfTaps;
    if (!m_bInterpolated)
    {
        // Phase p starts at p * cTaps; m_nFrac stays below m_nUp, so the row exists.
        return &m_Rows[static_cast<size_t>(m_nFrac) * cTaps];
    }
    const double dFraction = static_cast<double>(m_nFrac) / m_nUp;
    // Table entries per input frame: the size less its two extra entries, over the zero crossings,
    // is the phase count, and the scale turns frames into crossings. Standard quality gives 2048,
    // or 1024 at a scale of 0.5.
    const double dPerFrame = m_dScale * static_cast<double>(m_Table.size() - 2) / m_dZeroCrossings;
    const LONG cLast = static_cast<LONG>(m_Table.size()) - 1;
    double dSum = 0.0;
    for (LONG k = 0; k < cTaps; ++k)
    {
        const double dIndex = std::fabs(m_cHalfTaps - 1 - k + dFraction) * dPerFrame;
        const LONG i = static_cast<LONG>(dIndex);
        double dTap = 0.0;
        // The tap count is rounded up, so an outer tap may lie past the table's end; it stays
        // zero. The limit also keeps entry i + 1 in range.
        if (i < cLast)
        {
            dTap = m_Table[i] + (dIndex - i) * (m_Table[i + 1] - m_Table[i]);
        }
        m_Row[k] = static_cast<float>(dTap);
        dSum += dTap;
    }
    // Dividing by the sum gives unity gain at 0 Hz here too, as for the exact rows.
    const float fNormal = static_cast<float>(1.0 / dSum);
    for (LONG k = 0; k < cTaps; ++k)
    {
        m_Row[k] *= fNormal;
    }
    // The row is overwritten by the next call, so the pointer serves one output frame.
    return m_Row.data();
}

LONG CSincResampler::Read(float* pFrames, LONG cCapacity)
{
    if (!IsConfigured() || pFrames == nullptr || cCapacity <= 0)
    {
        return 0;
    }
    const WORD nChannels = m_nChannels;
    LONG cOut = 0;
    if (m_bBypass)
    {
        LONGLONG llAvailable = m_llHeldStart + m_cHeld - m_llRead;
        LONG cCopy = llAvailable < cCapacity ? static_cast<LONG>(llAvailable) : cCapacity;
        std::memcpy(pFrames,
                    m_Held.data() + static_cast<size_t>(m_llRead - m_llHeldStart) * nChannels,
                    sizeof(float) * static_cast<size_t>(cCopy) * nChannels);
        m_llRead += cCopy;
        return cCopy;
    }
    const LONG cTaps = 2 * m_cHalfTaps;
    const LONGLONG llUp = m_nUp;
    const LONGLONG llDown = m_nDown;
    while (cOut < cCapacity)
    {
        if (m_bEndOfInput)
        {
            // Output frame k belongs to the stream while its instant k * M / L lies
            // before the end of the input.
            if (m_llRead * llDown >= m_llWritten * llUp)
            {
                break;
            }
        }
        else if (m_llBase + m_cHalfTaps >= m_llHeldStart + m_cHeld)
        {
            break;
        }
        const float* pTaps = TapsForFraction();
        // Turns the absolute number of the first tap's frame into an index; Compact keeps that
        // frame while it is held, so the index does not go negative.
        const LONGLONG llFirst = m_llBase - m_cHalfTaps + 1 - m_llHeldStart;
        LONG cUse = cTaps;
        if (llFirst + cUse > m_cHeld)
        {
            // Only at the end: the frames past the input are silence.
            cUse = llFirst >= m_cHeld ? 0 : static_cast<LONG>(m_cHeld - llFirst);
        }
        const float* pIn = m_Held.data() + static_cast<size_t>(llFirst) * nChannels;
        float* pOut = pFrames + static_cast<size_t>(cOut) * nChannels;
        if (nChannels == 1)
        {
            float fSum = 0.0f;
            for (LONG k = 0; k < cUse; ++k)
            {
                fSum += pTaps[k] * pIn[k];
            }
            pOut[0] = fSum;
        }
        else if (nChannels == 2)
        {
            float fLeft = 0.0f;
            float fRight = 0.0f;
            for (LONG k = 0; k < cUse; ++k)
            {
                fLeft += pTaps[k] * pIn[2 * k];
                fRight += pTaps[k] * pIn[2 * k + 1];
            }
            pOut[0] = fLeft;
            pOut[1] = fRight;
        }
        else
        {
            for (WORD c = 0; c < nChannels; ++c)
            {
                float fSum = 0.0f;
                for (LONG k = 0; k < cUse; ++k)
                {
                    fSum += pTaps[k] * pIn[static_cast<size_t>(k) * nChannels + c];
                }
                pOut[c] = fSum;
            }
        }
        ++cOut;
        ++m_llRead;
        // Integer stepping leaves no rounding drift in long streams. With L = 160 and M = 147 the
        // fraction goes 0, 147, then 294, which carries one frame into the base and leaves 134.
        m_nFrac += m_nDown;
        m_llBase += m_nFrac / m_nUp;
        m_nFrac %= m_nUp;
    }
    return cOut;
}

bool CSincResampler::Drained() const
{
    if (!m_bEndOfInput)
    {
        return false;
    }
    if (m_bBypass)
    {
        return m_llRead >= m_llWritten;
    }
    // This must stay the same test that ends Read, or a caller looping until drained could stop
    // early or not at all.
    return m_llRead * static_cast<LONGLONG>(m_nDown) >= m_llWritten * static_cast<LONGLONG>(m_nUp);
}

LONG CSincResampler::MaxOutputFrames(LONG cFrames) const
{
    if (cFrames <= 0)
    {
        return 1;
    }
    const LONGLONG llUp = m_nUp;
    const LONGLONG llDown = m_nDown;
    // Rounds up and adds one, since the fraction already reached can bring one more instant within
    // reach: 480 frames at 160 / 147 give 523 + 1 = 524.
    const LONGLONG llFrames = (static_cast<LONGLONG>(cFrames) * llUp + llDown - 1) / llDown + 1;
    return llFrames > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(llFrames);
}
