// Figures, goals and failures of a benchmark run.
#include "benchreport.h"

#include <cstdio>
#include <vector>

namespace
{

// Prints a figure as soon as it is added and keeps it, so that PrintGoals can judge the figures
// together at the end; failures are printed and counted only. The list and the counter are globals
// without a lock, so calls must not overlap.
struct SFigure
{
    // Only the pointer is kept, so the string must live until PrintGoals.
    const char* pName;
    double dRatio;
    double dGoal;
    bool bAtMost;
    bool bHasGoal;
};

std::vector<SFigure> g_Figures;
int g_cFailures = 0;

}  // namespace

void AddFigure(const char* pName, double dRatio, double dNsOurs, double dNsFloor, double dGoal,
               bool bAtMost, bool bHasGoal)
{
    g_Figures.push_back({pName, dRatio, dGoal, bAtMost, bHasGoal});
    std::printf("ratio %s %.4f\n", pName, dRatio);
    std::printf("ns %s_ours %.1f\n", pName, dNsOurs);
    std::printf("ns %s_floor %.1f\n", pName, dNsFloor);
    std::fflush(stdout);
}

void PrintGoals()
{
    for (const SFigure& f : g_Figures)
    {
        if (!f.bHasGoal) continue;
        // A ratio equal to its goal counts as met.
        const bool bMet = f.bAtMost ? f.dRatio <= f.dGoal : f.dRatio >= f.dGoal;
        std::printf("# goal %s %s %.2f: %s\n", f.pName, f.bAtMost ? "<=" : ">=", f.dGoal,
                    bMet ? "met" : "missed");
    }
}

void Fail(const char* pWhat, HRESULT hr)
{
    std::printf("# error %s: 0x%08lX\n", pWhat, static_cast<unsigned long>(hr));
    ++g_cFailures;
}

int FailureCount()
{
    return g_cFailures;
}
