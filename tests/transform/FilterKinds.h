// The two test filters as the shared conformance cases see them: how to make one, what
// its pins are called and how many times its streaming hooks ran.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "PassThroughFilter.h"
#include "StereoToMonoFilter.h"

struct FilterKind
{
    const char* m_pLabel;
    CBaseFilter* (*m_pfnMake)(LPUNKNOWN pUnkOuter);
    const WCHAR* m_pInputName;
    const WCHAR* m_pOutputName;
    LONG (*m_pfnStarts)(CBaseFilter* pFilter);
    LONG (*m_pfnStops)(CBaseFilter* pFilter);
};

inline const FilterKind kStereoToMono = {
    "StereoToMono",
    [](LPUNKNOWN pUnkOuter) -> CBaseFilter* {
        return CStereoToMonoFilter::Make(CStereoToMonoFilter::Config(), pUnkOuter);
    },
    L"XForm In",
    L"XForm Out",
    [](CBaseFilter* p) -> LONG { return static_cast<CStereoToMonoFilter*>(p)->m_cStartStreaming; },
    [](CBaseFilter* p) -> LONG { return static_cast<CStereoToMonoFilter*>(p)->m_cStopStreaming; },
};

inline const FilterKind kPassThrough = {
    "PassThrough",
    [](LPUNKNOWN pUnkOuter) -> CBaseFilter* {
        return CPassThroughFilter::Make(CPassThroughFilter::Config(), pUnkOuter);
    },
    L"Input",
    L"Output",
    [](CBaseFilter* p) -> LONG { return static_cast<CPassThroughFilter*>(p)->m_cStartStreaming; },
    [](CBaseFilter* p) -> LONG { return static_cast<CPassThroughFilter*>(p)->m_cStopStreaming; },
};

inline std::string KindName(const ::testing::TestParamInfo<FilterKind>& info)
{
    return info.param.m_pLabel;
}
