// Pins and direct connections of the filters in a graph, for the tools' graphs. Every
// function is for the application thread of a stopped graph; no reference is kept.
#pragma once

#include <windows.h>
#include <strmif.h>

// The first pin of the filter in that direction, with a reference for the caller;
// VFW_E_NOT_FOUND when there is none.
HRESULT FindPin(IBaseFilter* pFilter, PIN_DIRECTION eDirection, IPin** ppPin);

// Connects the first output pin of pFrom to the first input pin of pTo, with no filter
// put between them; with pmt, with exactly that type.
HRESULT ConnectFilters(IGraphBuilder* pGraph, IBaseFilter* pFrom, IBaseFilter* pTo,
                       const AM_MEDIA_TYPE* pmt = nullptr);

// Connects pPlugIn's output to pWriter in pPlugIn's input format when the plug-in can keep
// it (a converting plug-in would otherwise take its first offer), else in any format the
// two agree on.
HRESULT ConnectKeepingFormat(IGraphBuilder* pGraph, IBaseFilter* pPlugIn, IBaseFilter* pWriter);

// The sample rate of the media type on the filter's first input pin, or 0.
DWORD InputSampleRate(IBaseFilter* pFilter);

// Whether the filter's first output pin enumerates at least one media type.
bool OffersMediaType(IBaseFilter* pFilter);

// The media types pFrom's first output pin enumerates, and how they are judged: by that
// pin's own QueryAccept (which a transform filter answers for its input as connected
// now), and by the QueryAccept of pTo's first input pin as well.
struct SOfferedTypes
{
    ULONG m_cOffered = 0;
    ULONG m_cSourceAccepts = 0;  // offers the output pin itself accepts
    ULONG m_cBothAccept = 0;     // of those, offers the input pin accepts too
};
SOfferedTypes JudgeOfferedTypes(IBaseFilter* pFrom, IBaseFilter* pTo);
