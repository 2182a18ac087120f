// Interleaved measurement: every contender times a batch of buffers once per round, in
// an order rotated every round, and the figures are medians over the rounds.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

// Times cBuffers buffers of one contender; *pllTicks is the performance-counter span.
typedef std::function<HRESULT(LONG cBuffers, LONGLONG* pllTicks)> FnContender;

// Short batches in many rounds: a preemption spoils few rounds, and the median drops them.
const double g_dNsPerBatch = 5e5;

// Buffers per batch so that one batch of fn lasts about dNsTarget.
LONG CalibrateBatch(const FnContender& fn, double dNsTarget);

// One warm-up batch of each, then cRounds rounds of one batch of cBatch buffers each;
// (*pNs)[c][r] is contender c's nanoseconds per buffer in round r.
HRESULT RunRounds(const std::vector<FnContender>& contenders, LONG cBatch, int cRounds,
                  std::vector<std::vector<double>>* pNs);

// Median of the per-round quotients a[r] / b[r].
double MedianRatio(const std::vector<double>& a, const std::vector<double>& b);
// Median of the per-round differences a[r] - b[r].
double MedianDifference(const std::vector<double>& a, const std::vector<double>& b);
