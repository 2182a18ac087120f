// The four-parameter sine fit by Gauss-Newton steps on the frequency.
#include "SineAnalysis.h"

#include <cmath>

namespace
{
// Fits A cos(wt) + B sin(wt) + C to the samples by repeated linear least squares: FitSine sums the
// normal equations over the samples, Solve leaves the solution in their right-hand side, and the
// result feeds the next pass. The first pass holds the frequency at the given value, because the
// frequency column is built from A and B, which are still zero then. A last pass over the samples
// measures the residual, which ThdNDb and LevelDb relate to the amplitude in decibels.
const double kPi = 3.14159265358979323846;

// Solves the n x n system a x = b (a row-major, overwritten) by elimination with partial
// pivoting; false when it is singular.
bool Solve(double* a, double* b, int n)
{
    for (int col = 0; col < n; ++col)
    {
        int iPivot = col;
        for (int r = col + 1; r < n; ++r)
        {
            if (std::fabs(a[r * n + col]) > std::fabs(a[iPivot * n + col]))
            {
                iPivot = r;
            }
        }
        // The pivot is the largest magnitude left in the column, so a value this small means no
        // remaining row can eliminate it.
        if (std::fabs(a[iPivot * n + col]) < 1e-300)
        {
            return false;
        }
        if (iPivot != col)
        {
            for (int c = 0; c < n; ++c)
            {
                double t = a[col * n + c];
                a[col * n + c] = a[iPivot * n + c];
                a[iPivot * n + c] = t;
            }
            double t = b[col];
            b[col] = b[iPivot];
            b[iPivot] = t;
        }
        for (int r = col + 1; r < n; ++r)
        {
            const double f = a[r * n + col] / a[col * n + col];
            // Starts at col because the entries further left in both rows were already eliminated.
            for (int c = col; c < n; ++c)
            {
                a[r * n + c] -= f * a[col * n + c];
            }
            b[r] -= f * b[col];
        }
    }
    // Back substitution from the last unknown up: b[c] for c > r already holds solved values, so b
    // ends as the solution.
    for (int r = n - 1; r >= 0; --r)
    {
        double s = b[r];
        for (int c = r + 1; c < n; ++c)
        {
            s -= a[r * n + c] * b[c];
        }
        b[r] = s / a[r * n + r];
    }
    return true;
}
}  // namespace

// A sine of peak A has power A * A / 2, so amplitude 1 with a residual RMS of 0.001 gives 10
// log10(0.000001 / 0.5), about -57 dB.
double SSineFit::ThdNDb() const
{
    const double dSinePower = m_dAmplitude * m_dAmplitude / 2.0;
    const double dResidualPower = m_dResidualRms * m_dResidualRms;
    if (dSinePower <= 0.0)
    {
        return HUGE_VAL;
    }
    return dResidualPower > 0.0 ? 10.0 * std::log10(dResidualPower / dSinePower) : -HUGE_VAL;
}

// Amplitude 1 gives about -3.01 dB, and no sine gives minus infinity.
double SSineFit::LevelDb() const
{
    return m_dAmplitude > 0.0 ? 20.0 * std::log10(m_dAmplitude / std::sqrt(2.0)) : -HUGE_VAL;
}

bool FitSine(const float* pSamples, size_t cSamples, size_t nStride, double dRate,
             double dFrequencyHz, SSineFit* pFit)
{
    // The negated range test also turns away a NaN frequency.
    if (pSamples == nullptr || pFit == nullptr || cSamples < 16 || nStride == 0 || dRate <= 0.0 ||
        !(dFrequencyHz > 0.0 && dFrequencyHz < dRate / 2.0))
    {
        return false;
    }
    // Time centred on the middle keeps the normal equations well conditioned.
    const double dCentre = (static_cast<double>(cSamples) - 1.0) / 2.0;
    // Radians per sample; half the sample rate corresponds to pi.
    double dOmega = 2.0 * kPi * dFrequencyHz / dRate;
    double dA = 0.0;  // cosine part
    double dB = 0.0;  // sine part
    double dC = 0.0;  // offset
    for (int iStep = 0; iStep < 12; ++iStep)
    {
        // The first step fits the three linear parameters; later ones add the frequency.
        const int n = iStep == 0 ? 3 : 4;
        double m[16] = {};
        double v[4] = {};
        for (size_t i = 0; i < cSamples; ++i)
        {
            const double t = static_cast<double>(i) - dCentre;
            const double dCos = std::cos(dOmega * t);
            const double dSin = std::sin(dOmega * t);
            // The fourth column is the model's derivative by dOmega at the previous dA and dB, so
            // v[3] is a correction to add while v[0] to v[2] are complete new values.
            const double col[4] = {dCos, dSin, 1.0, t * (-dA * dSin + dB * dCos)};
            const double y = pSamples[i * nStride];
            for (int r = 0; r < n; ++r)
            {
                for (int c = 0; c < n; ++c)
                {
                    m[r * n + c] += col[r] * col[c];
                }
                v[r] += col[r] * y;
            }
        }
        // Silence ends here on the second pass: dA and dB are zero, which makes the frequency
        // column zero and the matrix singular.
        if (!Solve(m, v, n))
        {
            return false;
        }
        dA = v[0];
        dB = v[1];
        dC = v[2];
        if (n == 4)
        {
            dOmega += v[3];
            if (!(dOmega > 0.0 && dOmega < kPi))
            {
                return false;
            }
            if (std::fabs(v[3]) < 1e-15)
            {
                break;
            }
        }
    }
    double dSumSquares = 0.0;
    for (size_t i = 0; i < cSamples; ++i)
    {
        const double t = static_cast<double>(i) - dCentre;
        const double e =
            pSamples[i * nStride] - (dA * std::cos(dOmega * t) + dB * std::sin(dOmega * t) + dC);
        dSumSquares += e * e;
    }
    pFit->m_dFrequencyHz = dOmega * dRate / (2.0 * kPi);
    // The two parts are in quadrature: 0.3 and 0.4 give a peak of 0.5.
    pFit->m_dAmplitude = std::sqrt(dA * dA + dB * dB);
    pFit->m_dOffset = dC;
    pFit->m_dResidualRms = std::sqrt(dSumSquares / static_cast<double>(cSamples));
    return true;
}
