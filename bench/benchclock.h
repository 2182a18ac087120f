// Performance-counter readings and the median of a set of per-round figures.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

inline LONGLONG BenchNow()
{
    LARGE_INTEGER li;
    QueryPerformanceCounter(&li);
    return li.QuadPart;
}

// Nanoseconds a tick count spans.
inline double TicksToNs(LONGLONG llTicks)
{
    static const double s_dNsPerTick = []()
    {
        LARGE_INTEGER li;
        QueryPerformanceFrequency(&li);
        return 1e9 / static_cast<double>(li.QuadPart);
    }();
    return static_cast<double>(llTicks) * s_dNsPerTick;
}

// Median of the values (mean of the middle two for an even count); 0 for none.
inline double Median(std::vector<double> values)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 != 0 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}
