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
}  // namespace MediaTimeSeeking
