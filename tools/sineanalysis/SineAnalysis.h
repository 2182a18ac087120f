// Level and THD+N of a recorded sine: a least-squares fit of offset, amplitude, phase and
// frequency (the four-parameter sine fit), starting from a given frequency; everything
// the fit does not explain counts as distortion plus noise.
#pragma once

#include <cstddef>

struct SSineFit
{
    double m_dFrequencyHz = 0.0;  // the fitted frequency
    double m_dAmplitude = 0.0;    // peak, in full scale
    double m_dOffset = 0.0;
    double m_dResidualRms = 0.0;  // what remains after subtracting the fitted sine
    // 10 log10(residual power / sine power), in dB; the sine's RMS level in dBFS.
    double ThdNDb() const;
    double LevelDb() const;
};

// Fits cSamples values read every nStride floats from pSamples (one channel of
// interleaved frames), recorded at dRate, to a sine near dFrequencyHz. false when there
// are too few samples (under 16) or the fit does not converge.
bool FitSine(const float* pSamples, size_t cSamples, size_t nStride, double dRate,
             double dFrequencyHz, SSineFit* pFit);
