// The time-format half of IMediaSeeking for a pin that seeks in media time only (100 ns
// units) and can do dwCapabilities: the answers its methods of the same names give.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <uuids.h>

namespace MediaTimeSeeking
{
inline HRESULT GetCapabilities(DWORD dwCapabilities, DWORD* pCapabilities)
{
    if (!pCapabilities) return E_POINTER;
    *pCapabilities = dwCapabilities;
    return S_OK;
}

// Keeps in *pCapabilities what the pin can do: S_OK for all, S_FALSE for some, E_FAIL
// for none.
inline HRESULT CheckCapabilities(DWORD dwCapabilities, DWORD* pCapabilities)
{
    if (!pCapabilities) return E_POINTER;
    const DWORD dwWanted = *pCapabilities;
    *pCapabilities = dwWanted & dwCapabilities;
    if (*pCapabilities == dwWanted) return S_OK;
    return *pCapabilities ? S_FALSE : E_FAIL;
}

// IsFormatSupported and IsUsingTimeFormat.
inline HRESULT IsMediaTime(const GUID* pFormat)
{
    if (!pFormat) return E_POINTER;
    return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

// QueryPreferredFormat and GetTimeFormat.
inline HRESULT GetMediaTime(GUID* pFormat)
{
    if (!pFormat) return E_POINTER;
    *pFormat = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

inline HRESULT SetTimeFormat(const GUID* pFormat)
{
    if (!pFormat) return E_POINTER;
    return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

// Media time to media time; a null format means the current one.
inline HRESULT ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                 const GUID* pSourceFormat)
{
    if (!pTarget) return E_POINTER;
    if (pTargetFormat && *pTargetFormat != TIME_FORMAT_MEDIA_TIME) return E_INVALIDARG;
    if (pSourceFormat && *pSourceFormat != TIME_FORMAT_MEDIA_TIME) return E_INVALIDARG;
    *pTarget = Source;
    return S_OK;
}

// SetPositions' arguments before any is used: E_POINTER for a position to be set that is
// null, E_INVALIDARG for an incremental current position, else S_OK.
inline HRESULT CheckPositionArguments(const LONGLONG* pCurrent, DWORD dwCurrentFlags,
                                      const LONGLONG* pStop, DWORD dwStopFlags)
{
    const DWORD dwCurrentMode = dwCurrentFlags & AM_SEEKING_PositioningBitsMask;
    const DWORD dwStopMode = dwStopFlags & AM_SEEKING_PositioningBitsMask;
    if (dwCurrentMode != AM_SEEKING_NoPositioning && !pCurrent) return E_POINTER;
    if (dwStopMode != AM_SEEKING_NoPositioning && !pStop) return E_POINTER;
    if (dwCurrentMode == AM_SEEKING_IncrementalPositioning) return E_INVALIDARG;
    return S_OK;
}
}  // namespace MediaTimeSeeking
