// IMediaSeeking of the test source's output pin: media time only, positions in whole
// frames, and the flush sequence that moves a running stream.
#include "PushSourcePin.h"

#include <algorithm>

#include <uuids.h>
#include <vfwmsgs.h>

#include "mediatimeseeking.h"

// Answers position queries and moves the stream. Positions are stored as frames and cross the
// interface as media time in 100 ns units: CPushSource::FrameToTime converts on the way out,
// TimeToFrame on the way in. Format and capability questions go to the MediaTimeSeeking helpers.
// SetPositions works out both targets first, then either writes them under m_csPosition or
// flushes, joins and restarts the streaming thread around the change.
LONGLONG CPushSourcePin::TimeToFrame(LONGLONG llTime) const
{
    // The first frame that starts at or after llTime, so that FrameToTime round-trips.
    const LONGLONG llRate = m_Config.m_nSamplesPerSec;
    // Adding 9999999 before the truncating division rounds up. At 48000 Hz a time of 208 gives
    // 19983999 / 10000000 = frame 1, while 209 gives 20031999 / 10000000 = frame 2.
    return (llTime * llRate + 9999999) / 10000000;
}

HRESULT STDMETHODCALLTYPE CPushSourcePin::GetCapabilities(DWORD* pCapabilities)
{
    return MediaTimeSeeking::GetCapabilities(kCapabilities, pCapabilities);
}

HRESULT STDMETHODCALLTYPE CPushSourcePin::CheckCapabilities(DWORD* pCapabilities)
{
    return MediaTimeSeeking::CheckCapabilities(kCapabilities, pCapabilities);
}

HRESULT STDMETHODCALLTYPE CPushSourcePin::IsFormatSupported(const GUID* pFormat)
{
    return MediaTimeSeeking::IsMediaTime(pFormat);
}

HRESULT STDMETHODCALLTYPE CPushSourcePin::QueryPreferredFormat(GUID* pFormat)
{
    return MediaTimeSeeking::GetMediaTime(pFormat);
}

HRESULT STDMETHODCALLTYPE CPushSourcePin::GetTimeFormat(GUID* pFormat)
{
    return MediaTimeSeeking::GetMediaTime(pFormat);
}

HRESULT STDMETHODCALLTYPE CPushSourcePin::IsUsingTimeFormat(const GUID* pFormat)
{
    return MediaTimeSeeking::IsMediaTime(pFormat);
}

HRESULT STDMETHODCALLTYPE CPushSourcePin::SetTimeFormat(const GUID* pFormat)
{
    return MediaTimeSeeking::SetTimeFormat(pFormat);
}

HRESULT STDMETHODCALLTYPE CPushSourcePin::GetDuration(LONGLONG* pDuration)
{
    if (!pDuration) return E_POINTER;
    *pDuration = CPushSource::FrameToTime(m_Config, m_Config.m_llTotalFrames);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPushSourcePin::GetStopPosition(LONGLONG* pStop)
{
    if (!pStop) return E_POINTER;
    CAutoLock lock(&m_csPosition);
    *pStop = CPushSource::FrameToTime(m_Config, m_llStopFrame);
    return S_OK;
}

// Takes m_csPosition because the streaming thread advances m_llNextFrame while it runs.
HRESULT STDMETHODCALLTYPE CPushSourcePin::GetCurrentPosition(LONGLONG* pCurrent)
{
    if (!pCurrent) return E_POINTER;
    CAutoLock lock(&m_csPosition);
    *pCurrent = CPushSource::FrameToTime(m_Config, m_llNextFrame);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPushSourcePin::ConvertTimeFormat(LONGLONG* pTarget,
                                                            const GUID* pTargetFormat,
                                                            LONGLONG Source,
                                                            const GUID* pSourceFormat)
{
    return MediaTimeSeeking::ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat);
}

HRESULT STDMETHODCALLTYPE CPushSourcePin::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags,
                                                       LONGLONG* pStop, DWORD dwStopFlags)
{
    // The mode tests below dereference pCurrent and pStop without checking them, so they depend on
    // this call to turn away unusable arguments.
    const HRESULT hrArguments =
        MediaTimeSeeking::CheckPositionArguments(pCurrent, dwCurrentFlags, pStop, dwStopFlags);
    if (FAILED(hrArguments)) return hrArguments;
    const DWORD dwCurrentMode = dwCurrentFlags & AM_SEEKING_PositioningBitsMask;
    const DWORD dwStopMode = dwStopFlags & AM_SEEKING_PositioningBitsMask;

    // Held to the end, so the filter cannot change state between the IsStopped test and the
    // restart. m_csPosition is taken inside it for short copies only, never across JoinThread,
    // because the thread being joined needs that lock to finish.
    CAutoLock lock(m_pLock);
    const LONGLONG llDuration = CPushSource::FrameToTime(m_Config, m_Config.m_llTotalFrames);
    LONGLONG llCurrent = 0;
    LONGLONG llStop = 0;
    {
        CAutoLock position(&m_csPosition);
        llCurrent = CPushSource::FrameToTime(m_Config, m_llNextFrame);
        llStop = CPushSource::FrameToTime(m_Config, m_llStopFrame);
    }
    if (dwCurrentMode == AM_SEEKING_AbsolutePositioning) llCurrent = *pCurrent;
    if (dwCurrentMode == AM_SEEKING_RelativePositioning) llCurrent += *pCurrent;
    if (dwStopMode == AM_SEEKING_AbsolutePositioning) llStop = *pStop;
    if (dwStopMode == AM_SEEKING_RelativePositioning) llStop += *pStop;
    // Counts from the new current position, so it must come after llCurrent is settled: a move to
    // 20000000 with an increment of 5000000 stops at 25000000.
    if (dwStopMode == AM_SEEKING_IncrementalPositioning) llStop = llCurrent + *pStop;
    // Clamping follows the arithmetic, so a relative move past either end lands on frame 0 or on
    // the end of the stream.
    const LONGLONG llStartFrame = TimeToFrame(std::clamp(llCurrent, 0LL, llDuration));
    const LONGLONG llStopFrame = TimeToFrame(std::clamp(llStop, 0LL, llDuration));

    HRESULT hr = S_OK;
    const bool bMoveCurrent = dwCurrentMode != AM_SEEKING_NoPositioning;
    // No flush is needed here: a running thread picks up a new stop frame by itself, and a stopped
    // filter has no stream to interrupt.
    if (!bMoveCurrent || IsStopped())
    {
        CAutoLock position(&m_csPosition);
        m_llStopFrame = llStopFrame;
        if (bMoveCurrent)
        {
            m_llSegmentStart = llStartFrame;
            m_llNextFrame = llStartFrame;
        }
    }
    else
    {
        // The flush must begin before the join, since the thread may be blocked downstream and
        // would otherwise sit there until the join times out.
        DeliverBeginFlush();
        InterlockedExchange(&m_lStopRequested, 1);
        hr = JoinThread();
        // Sent even when the join failed, so that the peer is not left flushing. The positions are
        // then still the old ones.
        DeliverEndFlush();
        if (FAILED(hr)) return hr;
        {
            CAutoLock position(&m_csPosition);
            m_llSegmentStart = llStartFrame;
            m_llNextFrame = llStartFrame;
            m_llStopFrame = llStopFrame;
        }
        // Goes out while no streaming thread runs, so it reaches the peer ahead of the first
        // sample. StartThread gets false because the segment has already been announced.
        DeliverNewSegment(CPushSource::FrameToTime(m_Config, llStartFrame),
                          CPushSource::FrameToTime(m_Config, llStopFrame), 1.0);
        hr = StartThread(false);
    }

    // Returns the position after clamping and rounding, which can differ from the one passed in.
    if (pCurrent && (dwCurrentFlags & AM_SEEKING_ReturnTime))
    {
        *pCurrent = CPushSource::FrameToTime(m_Config, llStartFrame);
    }
    if (pStop && (dwStopFlags & AM_SEEKING_ReturnTime))
    {
        *pStop = CPushSource::FrameToTime(m_Config, llStopFrame);
    }
    return hr;
}

// Either pointer may be null, and that value is then skipped.
HRESULT STDMETHODCALLTYPE CPushSourcePin::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop)
{
    if (pCurrent) GetCurrentPosition(pCurrent);
    if (pStop) GetStopPosition(pStop);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPushSourcePin::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest)
{
    if (pEarliest) *pEarliest = 0;
    if (pLatest) GetDuration(pLatest);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPushSourcePin::SetRate(double dRate)
{
    return dRate == 1.0 ? S_OK : E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE CPushSourcePin::GetRate(double* pdRate)
{
    if (!pdRate) return E_POINTER;
    *pdRate = 1.0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPushSourcePin::GetPreroll(LONGLONG* pllPreroll)
{
    // Tested first, so a null pointer gives E_POINTER rather than E_NOTIMPL.
    if (!pllPreroll) return E_POINTER;
    return E_NOTIMPL;
}
