// The two test filters as the shared conformance cases see them: how to make one, what
// its pins are called and how many times its streaming hooks ran.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "PassThroughFilter.h"
#include "StereoToMonoFilter.h"

struct FilterKind
{
    const char* m_pLabel;
    // nDropEvery: Transform drops every nth sample (0: none).
    CBaseFilter* (*m_pfnMake)(LPUNKNOWN pUnkOuter, LONG nDropEvery);
    const WCHAR* m_pInputName;
    const WCHAR* m_pOutputName;
    StreamingCounters& (*m_pfnCounts)(CBaseFilter* pFilter);
    bool m_bInPlace;  // the output shares the input side's allocator
};

inline const FilterKind kStereoToMono = {
    "StereoToMono",
    [](LPUNKNOWN pUnkOuter, LONG nDropEvery) -> CBaseFilter*
    {
        CStereoToMonoFilter::Config config;
        config.m_nDropEvery = nDropEvery;
        return CStereoToMonoFilter::Make(config, pUnkOuter);
    },
    L"XForm In",
    L"XForm Out",
    [](CBaseFilter* p) -> StreamingCounters&
    { return static_cast<CStereoToMonoFilter*>(p)->m_Counts; },
    false,
};

inline const FilterKind kPassThrough = {
    "PassThrough",
    [](LPUNKNOWN pUnkOuter, LONG nDropEvery) -> CBaseFilter*
    {
        CPassThroughFilter::Config config;
        config.m_nDropEvery = nDropEvery;
        return CPassThroughFilter::Make(config, pUnkOuter);
    },
    L"Input",
    L"Output",
    [](CBaseFilter* p) -> StreamingCounters&
    { return static_cast<CPassThroughFilter*>(p)->m_Counts; },
    true,
};

inline void PrintTo(const FilterKind& kind, std::ostream* pStream)
{
    *pStream << kind.m_pLabel;
}

inline std::string KindName(const ::testing::TestParamInfo<FilterKind>& info)
{
    return info.param.m_pLabel;
}
