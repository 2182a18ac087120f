// IMediaSeeking of the WAV reader's output pin: media time, positions in whole frames,
// and the flush sequence that moves a running stream.
#include "WavReaderPin.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>

#include "mediatimeseeking.h"

// Maps between the frame numbers the pin keeps and the 100 ns times its callers use, and moves the
// pin's start and stop frames. The position queries read those frames under m_csPosition, which
// the streaming thread also takes, while the duration comes from the file's layout under the
// filter lock. SetPositions holds the filter lock throughout and takes m_csPosition only for short
// reads and writes inside it. FrameToTime rounds down and TimeToFrame rounds up, so a time handed
// out by a query leads back to the same frame.
LONGLONG CWavReaderPin::FrameToTime(LONGLONG llFrame) const
{
    const LONGLONG llRate = m_pReader->m_Layout.m_Format.m_nSamplesPerSec;
    if (llRate == 0) return 0;
    // Split so that files of days do not overflow.
    return llFrame / llRate * 10000000 + llFrame % llRate * 10000000 / llRate;
}

LONGLONG CWavReaderPin::TimeToFrame(LONGLONG llTime) const
{
    // The first frame that starts at or after llTime, so that FrameToTime round-trips.
    const LONGLONG llRate = m_pReader->m_Layout.m_Format.m_nSamplesPerSec;
    // Rounding up undoes the rounding down in FrameToTime. At 44100 Hz frame 1 starts at time 226
    // (226.76 cut); 226 * 44100 + 9999999 = 19966599, and dividing by 10000000 gives frame 1
    // again, where rounding down would give 0. Callers pass times clamped to 0 or more.
    return llTime / 10000000 * llRate + (llTime % 10000000 * llRate + 9999999) / 10000000;
}

HRESULT STDMETHODCALLTYPE CWavReaderPin::GetCapabilities(DWORD* pCapabilities)
{
    return MediaTimeSeeking::GetCapabilities(kCapabilities, pCapabilities);
}

HRESULT STDMETHODCALLTYPE CWavReaderPin::CheckCapabilities(DWORD* pCapabilities)
{
    return MediaTimeSeeking::CheckCapabilities(kCapabilities, pCapabilities);
}

HRESULT STDMETHODCALLTYPE CWavReaderPin::IsFormatSupported(const GUID* pFormat)
{
    return MediaTimeSeeking::IsMediaTime(pFormat);
}

HRESULT STDMETHODCALLTYPE CWavReaderPin::QueryPreferredFormat(GUID* pFormat)
{
    return MediaTimeSeeking::GetMediaTime(pFormat);
}

HRESULT STDMETHODCALLTYPE CWavReaderPin::GetTimeFormat(GUID* pFormat)
{
    return MediaTimeSeeking::GetMediaTime(pFormat);
}

HRESULT STDMETHODCALLTYPE CWavReaderPin::IsUsingTimeFormat(const GUID* pFormat)
{
    return MediaTimeSeeking::IsMediaTime(pFormat);
}

HRESULT STDMETHODCALLTYPE CWavReaderPin::SetTimeFormat(const GUID* pFormat)
{
    return MediaTimeSeeking::SetTimeFormat(pFormat);
}

HRESULT STDMETHODCALLTYPE CWavReaderPin::GetDuration(LONGLONG* pDuration)
{
    if (!pDuration) return E_POINTER;
    // The layout belongs to the filter, so this takes the filter lock rather than m_csPosition.
    CAutoLock lock(m_pLock);
    *pDuration = FrameToTime(m_pReader->m_Layout.Frames());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CWavReaderPin::GetStopPosition(LONGLONG* pStop)
{
    if (!pStop) return E_POINTER;
    CAutoLock lock(&m_csPosition);
    *pStop = FrameToTime(m_llStopFrame);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CWavReaderPin::GetCurrentPosition(LONGLONG* pCurrent)
{
    if (!pCurrent) return E_POINTER;
    // The thread advances this 64-bit field while streaming; the lock keeps a reader from seeing
    // half an update.
    CAutoLock lock(&m_csPosition);
    *pCurrent = FrameToTime(m_llNextFrame);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CWavReaderPin::ConvertTimeFormat(LONGLONG* pTarget,
                                                           const GUID* pTargetFormat,
                                                           LONGLONG Source,
                                                           const GUID* pSourceFormat)
{
    return MediaTimeSeeking::ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat);
}

HRESULT STDMETHODCALLTYPE CWavReaderPin::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags,
                                                      LONGLONG* pStop, DWORD dwStopFlags)
{
    const HRESULT hrArguments =
        MediaTimeSeeking::CheckPositionArguments(pCurrent, dwCurrentFlags, pStop, dwStopFlags);
    if (FAILED(hrArguments)) return hrArguments;
    const DWORD dwCurrentMode = dwCurrentFlags & AM_SEEKING_PositioningBitsMask;
    const DWORD dwStopMode = dwStopFlags & AM_SEEKING_PositioningBitsMask;

    CAutoLock lock(m_pLock);
    const LONGLONG llDuration = FrameToTime(m_pReader->m_Layout.Frames());
    LONGLONG llCurrent = 0;
    LONGLONG llStop = 0;
    {
        CAutoLock position(&m_csPosition);
        // The scope ends before any flush or join below, because the thread needs m_csPosition to
        // advance and could not end while it was held here.
        llCurrent = FrameToTime(m_llNextFrame);
        llStop = FrameToTime(m_llStopFrame);
    }
    if (dwCurrentMode == AM_SEEKING_AbsolutePositioning) llCurrent = *pCurrent;
    if (dwCurrentMode == AM_SEEKING_RelativePositioning) llCurrent += *pCurrent;
    if (dwStopMode == AM_SEEKING_AbsolutePositioning) llStop = *pStop;
    if (dwStopMode == AM_SEEKING_RelativePositioning) llStop += *pStop;
    // An incremental stop counts from the new current position, so it must come after the two
    // lines that set llCurrent. From 20000000, a relative move of 10000000 and an increment of
    // 50000000 give a start of 30000000 and a stop of 80000000.
    if (dwStopMode == AM_SEEKING_IncrementalPositioning) llStop = llCurrent + *pStop;
    const LONGLONG llStartFrame = TimeToFrame(std::clamp(llCurrent, 0LL, llDuration));
    const LONGLONG llStopFrame = TimeToFrame(std::clamp(llStop, 0LL, llDuration));

    HRESULT hr = S_OK;
    const bool bMoveCurrent = dwCurrentMode != AM_SEEKING_NoPositioning;
    // No flush is needed when only the stop moves or when nothing is streaming. The start fields
    // are left alone unless the current position was asked to move: a running thread may have
    // passed the frame read above, and writing it back would repeat data.
    if (!bMoveCurrent || IsStopped() || !IsConnected())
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
        // The flush comes before the join because the thread may be waiting downstream in a
        // delivery, which the flush releases.
        DeliverBeginFlush();
        InterlockedExchange(&m_lStopRequested, 1);
        hr = JoinThread();
        // Sent even when the join failed, so that downstream is not left flushing.
        DeliverEndFlush();
        if (FAILED(hr)) return hr;
        {
            CAutoLock position(&m_csPosition);
            m_llSegmentStart = llStartFrame;
            m_llNextFrame = llStartFrame;
            m_llStopFrame = llStopFrame;
        }
        // Goes out while no thread runs, so the new segment reaches the peer before the first
        // sample timed against it.
        DeliverNewSegment(FrameToTime(llStartFrame), FrameToTime(llStopFrame), 1.0);
        hr = StartThread();
    }

    // Callers get the position actually used, after clamping and rounding: at 44100 Hz a request
    // for 100 becomes frame 1 and returns 226.
    if (pCurrent && (dwCurrentFlags & AM_SEEKING_ReturnTime)) *pCurrent = FrameToTime(llStartFrame);
    if (pStop && (dwStopFlags & AM_SEEKING_ReturnTime)) *pStop = FrameToTime(llStopFrame);
    return hr;
}

HRESULT STDMETHODCALLTYPE CWavReaderPin::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop)
{
    // Each call locks on its own, so a seek or delivery between them can show in one value and not
    // the other.
    if (pCurrent) GetCurrentPosition(pCurrent);
    if (pStop) GetStopPosition(pStop);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CWavReaderPin::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest)
{
    if (pEarliest) *pEarliest = 0;
    if (pLatest) GetDuration(pLatest);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CWavReaderPin::SetRate(double dRate)
{
    return dRate == 1.0 ? S_OK : E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE CWavReaderPin::GetRate(double* pdRate)
{
    if (!pdRate) return E_POINTER;
    *pdRate = 1.0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CWavReaderPin::GetPreroll(LONGLONG* pllPreroll)
{
    if (!pllPreroll) return E_POINTER;
    // The caller's variable is left untouched.
    return E_NOTIMPL;
}
