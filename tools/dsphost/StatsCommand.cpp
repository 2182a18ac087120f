// dsphost stats: format, length, peak and RMS level of a WAV file, and with --reference
// the level differences against another file.
#include <windows.h>

#include <cmath>
#include <vector>

#include "Arguments.h"
#include "Commands.h"
#include "Console.h"
#include "RiffWave.h"
#include "SineStats.h"

namespace
{
// Measures the peak and RMS level of a WAV file and prints them in decibels, with a sine fit and a
// comparison on request. RunStatsCommand has MeasureFile probe and read the file into an SLevels,
// whose levels stay linear until ToDb converts them for printing. Results are printed as they are
// ready, so a bad --fundamental or --reference is reported after the main line is already out.
const SOptionSpec kStatsOptions[] = {
    {L"--in", true, true},
    {L"--reference", true, false},
    {L"--fundamental", true, false},
};

// Levels are linear, with 1.0 as full scale.
struct SLevels
{
    SWavInfo m_Info;
    double m_dPeak = 0.0;
    double m_dRms = 0.0;
};

double ToDb(double dLinear)
{
    // Full scale 1.0 gives 0 dB and 0.5 gives about -6.02 dB. Zero has no logarithm, so silence
    // becomes minus infinity.
    return dLinear > 0.0 ? 20.0 * std::log10(dLinear) : -HUGE_VAL;
}

EExitCode MeasureFile(const wchar_t* pPath, SLevels* pLevels)
{
    std::wstring why;
    EWavResult eResult = ProbeWavFile(pPath, &pLevels->m_Info, &why);
    // A file that cannot be opened or read ends with another exit code than one that was read but
    // is not a usable WAV.
    if (eResult == WavMissing || eResult == WavUnreadable)
    {
        return Fail(kExitInputMissing, L"cannot read '%ls': %ls", pPath, why.c_str());
    }
    if (eResult != WavOk)
    {
        return Fail(kExitBadWav, L"'%ls' is a bad WAV file: %ls", pPath, why.c_str());
    }
    std::wstring truncation;
    // Truncation is only a warning, and it goes to the error stream to keep the results on
    // standard output clean.
    if (pLevels->m_Info.IsTruncated(L"measured", &truncation))
    {
        PrintErr(L"dsphost: warning: '%ls': %ls\n", pPath, truncation.c_str());
    }
    std::vector<float> samples;
    if (!ReadWavSamples(pPath, pLevels->m_Info, &samples, &why))
    {
        return Fail(kExitInputMissing, L"cannot read '%ls': %ls", pPath, why.c_str());
    }
    double dPeak = 0.0;
    double dSumSquares = 0.0;
    for (float fValue : samples)
    {
        double dValue = fValue;
        dPeak = std::fmax(dPeak, std::fabs(dValue));
        // The sum runs over all channels together, in double. Samples 1.0 and 0.0 give 1.0, over 2
        // samples 0.5, and a root of 0.707: a peak of 0 dB and an RMS level of -3.01 dB.
        dSumSquares += dValue * dValue;
    }
    pLevels->m_dPeak = dPeak;
    // A file without samples would divide zero by zero, so it counts as silence.
    pLevels->m_dRms = samples.empty() ? 0.0 : std::sqrt(dSumSquares / samples.size());
    return kExitOk;
}
}  // namespace

void PrintStatsUsage()
{
    PrintOut(
        L"  dsphost stats --in FILE.wav [--reference OTHER.wav] [--fundamental HZ]\n"
        L"      Prints format, length, peak and RMS level (dBFS); with --reference also\n"
        L"      the differences to the other file's levels; with --fundamental, per\n"
        L"      channel the fitted sine near HZ, its level and THD+N (dB).\n");
}

EExitCode RunStatsCommand(int argc, wchar_t** argv, int iFirst)
{
    CArguments args;
    EExitCode eCode = args.Parse(argc, argv, iFirst, kStatsOptions,
                                 sizeof(kStatsOptions) / sizeof(kStatsOptions[0]));
    if (eCode != kExitOk)
    {
        return eCode;
    }
    SLevels levels;
    eCode = MeasureFile(args.Value(L"--in"), &levels);
    if (eCode != kExitOk)
    {
        return eCode;
    }
    // The cast avoids integer division: 72000 frames at 48000 Hz are 1.5 s, not 1.
    const double dSeconds =
        static_cast<double>(levels.m_Info.Frames()) / levels.m_Info.m_Format.Format.nSamplesPerSec;
    PrintOut(L"%ls: %ls, %lld frames (%.3f s), peak %.2f dBFS, RMS %.2f dBFS\n",
             args.Value(L"--in"), levels.m_Info.Describe().c_str(), levels.m_Info.Frames(),
             dSeconds, ToDb(levels.m_dPeak), ToDb(levels.m_dRms));
    double dFundamental = 0.0;
    eCode = args.GetDouble(L"--fundamental", 1.0, 1e6, &dFundamental);
    // Has is asked as well because without the option dFundamental is still 0.0, which is no
    // frequency to fit.
    if (eCode == kExitOk && args.Has(L"--fundamental"))
    {
        eCode = PrintSineFit(args.Value(L"--in"), dFundamental);
    }
    // Covers two exits: an error from the sine step, and the normal end when no reference was
    // named.
    if (eCode != kExitOk || !args.Has(L"--reference"))
    {
        return eCode;
    }
    SLevels reference;
    eCode = MeasureFile(args.Value(L"--reference"), &reference);
    if (eCode != kExitOk)
    {
        return eCode;
    }
    // Positive means that the --in file is louder: -6 dB against -9 dB prints +3.00.
    PrintOut(L"  against %ls: peak %+.2f dB, RMS %+.2f dB\n", args.Value(L"--reference"),
             ToDb(levels.m_dPeak) - ToDb(reference.m_dPeak),
             ToDb(levels.m_dRms) - ToDb(reference.m_dRms));
    return kExitOk;
}
