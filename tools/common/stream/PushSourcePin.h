// Output pin of CPushSource: its streaming thread and its IMediaSeeking.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "baseoutputpin.h"
#include "critsec.h"
#include "PushSource.h"

// Threads and locks. Active (filter lock held) commits the allocator and starts the
// streaming thread; Inactive asks it to end, decommits (which releases a GetDeliveryBuffer
// wait) and joins it. The thread takes no filter lock and never calls the graph; it reads
// and advances the position under m_csPosition only. It ends after end of stream, when
// GetDeliveryBuffer fails, or when Deliver returns anything but S_OK (a flushing or
// stopped peer answers S_FALSE or an error).
//
// Seeking (IMediaSeeking, TIME_FORMAT_MEDIA_TIME only). SetPositions takes the filter
// lock, so it is serialised with state changes. Moving the current position while the
// filter is active flushes: DeliverBeginFlush, join the thread, DeliverEndFlush,
// DeliverNewSegment(start, stop, 1.0) whatever the Timing, restart with a discontinuity.
// Moving only the stop position takes effect at the next buffer. Positions are rounded
// up to whole frames and clamped to the stream. Each start from Stopped resumes at the
// last seek position (0 by default), so repeated runs give the same stream.
class CPushSourcePin : public CBaseOutputPin, public IMediaSeeking
{
public:
    CPushSourcePin(CPushSource* pSource, CCritSec* pLock, HRESULT* phr);
    ~CPushSourcePin() override;

    DECLARE_IUNKNOWN
    // Adds IMediaSeeking to the output pin's interfaces.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    // Passes m_bReadOnlyAllocator to NotifyAllocator; otherwise the base sequence.
    HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override;
    // One buffer of m_cFramesPerBuffer frames, m_cBuffers buffers, or what downstream
    // asked for if more.
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;

    HRESULT Active() override;
    // VFW_E_TIMEOUT if the thread did not end within kJoinTimeoutMs (a peer kept it
    // blocked); the thread is then joined again by the next Inactive or the destructor.
    HRESULT Inactive() override;

    // IMediaSeeking
    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* pCapabilities) override;
    HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* pCapabilities) override;
    HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* pFormat) override;
    HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* pFormat) override;
    HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* pFormat) override;
    HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* pFormat) override;
    HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* pFormat) override;
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* pDuration) override;
    HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* pStop) override;
    // Position of the next frame to be delivered.
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* pCurrent) override;
    HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat,
                                                LONGLONG Source,
                                                const GUID* pSourceFormat) override;
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags,
                                           LONGLONG* pStop, DWORD dwStopFlags) override;
    HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
    HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
    // Only rate 1.0.
    HRESULT STDMETHODCALLTYPE SetRate(double dRate) override;
    HRESULT STDMETHODCALLTYPE GetRate(double* pdRate) override;
    HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* pllPreroll) override;

    // Counters for tests; any thread.
    LONGLONG FramesDelivered();
    LONG SamplesDelivered();
    LONG ThreadStarts();
    // GetDeliveryBuffer calls begun; the wait returns S_OK once cRequests have begun, or
    // VFW_E_TIMEOUT after dwMs. A test that has seen request n+1 begin after n samples
    // knows the thread can now only end through that call.
    LONG BufferRequests();
    HRESULT WaitForBufferRequests(LONG cRequests, DWORD dwMs);
    // Why the last streaming thread ended: S_OK after end of stream, S_FALSE when asked
    // to stop or when the peer refused a sample with S_FALSE, else the failing
    // GetDeliveryBuffer or Deliver result.
    HRESULT LastThreadResult();

    static constexpr DWORD kJoinTimeoutMs = 10000;
    static constexpr DWORD kCapabilities =
        AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
        AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

private:
    static unsigned __stdcall ThreadProc(void* pv);
    HRESULT Stream();
    HRESULT FillSample(IMediaSample* pSample, LONGLONG llFrame, LONG cFrames, bool bFirst);
    HRESULT StartThread(bool bNewSegment);
    HRESULT JoinThread();
    LONGLONG TimeToFrame(LONGLONG llTime) const;

    const CPushSource::Config& m_Config;
    const WORD m_nBlockAlign;

    HANDLE m_hThread;                 // the streaming thread, or null
    volatile LONG m_lStopRequested;   // set before joining; read by the thread per buffer
    bool m_bNewSegmentOnThreadStart;  // read by the thread once, before its first sample

    CCritSec m_csPosition;      // guards the fields below
    LONGLONG m_llSegmentStart;  // frame of the last seek
    LONGLONG m_llNextFrame;     // next frame to deliver
    LONGLONG m_llStopFrame;     // first frame not to deliver
    LONGLONG m_llFramesDelivered;
    LONG m_cSamplesDelivered;
    LONG m_cThreadStarts;
    LONG m_cBufferRequests;
    HRESULT m_hrLastThread;
    HANDLE m_hProgress;  // auto-reset; set after each buffer request
};
