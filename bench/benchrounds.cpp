// Interleaved rounds and their medians.
#include "benchrounds.h"

#include "benchclock.h"

// Times contenders in batches and reduces the rounds to medians. CalibrateBatch picks a batch size
// from a short trial, and RunRounds fills one vector of times per contender. The median functions
// pair two such vectors by index, so index r must mean the same round in both.
LONG CalibrateBatch(const FnContender& fn, double dNsTarget)
{
    LONGLONG llTicks = 0;
    const LONG cTrial = 200;
    // The second trial overwrites the ticks of the first, which only warms up. A failure is not
    // reported; the trial size is returned instead.
    if (FAILED(fn(cTrial, &llTicks)) || FAILED(fn(cTrial, &llTicks)) || llTicks <= 0) return cTrial;
    const double dNsPerBuffer = TicksToNs(llTicks) / cTrial;
    // At 250 ns per buffer, a target of 5e5 ns gives 2000 buffers.
    double dBatch = dNsTarget / dNsPerBuffer;
    if (dBatch < 50) dBatch = 50;
    if (dBatch > 200000) dBatch = 200000;
    return static_cast<LONG>(dBatch);
}

HRESULT RunRounds(const std::vector<FnContender>& contenders, LONG cBatch, int cRounds,
                  std::vector<std::vector<double>>* pNs)
{
    const size_t n = contenders.size();
    pNs->assign(n, std::vector<double>());
    for (const FnContender& fn : contenders)
    {
        LONGLONG llTicks = 0;
        const HRESULT hr = fn(cBatch, &llTicks);  // warm-up
        if (FAILED(hr)) return hr;
    }
    for (int r = 0; r < cRounds; ++r)
    {
        for (size_t i = 0; i < n; ++i)
        {
            // With three contenders, round 1 runs them in the order 1, 2, 0.
            const size_t c = (i + static_cast<size_t>(r)) % n;
            LONGLONG llTicks = 0;
            const HRESULT hr = contenders[c](cBatch, &llTicks);
            if (FAILED(hr)) return hr;
            (*pNs)[c].push_back(TicksToNs(llTicks) / cBatch);
        }
    }
    return S_OK;
}

double MedianRatio(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> q;
    for (size_t r = 0; r < a.size() && r < b.size(); ++r)
        if (b[r] > 0) q.push_back(a[r] / b[r]);
    return Median(q);
}

double MedianDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> d;
    for (size_t r = 0; r < a.size() && r < b.size(); ++r) d.push_back(a[r] - b[r]);
    return Median(d);
}
