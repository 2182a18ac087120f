// Output pin of CWavReaderFilter: media types, allocator, streaming thread and seeking.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "baseoutputpin.h"
#include "critsec.h"
#include "SampleType.h"
#include "WavReaderFilter.h"

// Media types: position 0 is the file's own format (extensible when the file's is),
// positions 1 on the adapted encodings; subtype MEDIASUBTYPE_PCM or
// MEDIASUBTYPE_IEEE_FLOAT, fixed-size samples of one frame. CheckMediaType takes any
// format block of the file's channels and rate in one of these encodings.
//
// Buffers come from our memory allocator (CMemAllocator) when the peer takes it, else
// from the standard negotiation: kBuffers buffers of the filter's frames per buffer.
//
// Threads and locks. Active (filter lock held) commits the allocator and starts the
// streaming thread; Inactive asks it to end, decommits (which releases a
// GetDeliveryBuffer wait) and joins it. The thread reads one buffer's frames with one
// file read, into the sample itself, or into the pin's read buffer (one buffer's worth,
// made at Active) when it converts. It takes no filter lock and never calls the graph;
// it reads and advances the position under m_csPosition only. It ends after end of
// stream, when GetDeliveryBuffer fails, or when Deliver returns anything but S_OK. A
// read error ends the stream with EC_ERRORABORT and end of stream.
//
// Times: each sample's start and stop are its frames' positions relative to the last
// seek (from 0 after each seek), as the segment given by NewSegment starts there; the
// first sample after a start or a seek carries a discontinuity.
//
// Seeking (IMediaSeeking, TIME_FORMAT_MEDIA_TIME). SetPositions takes the filter lock.
// Moving the current position while active flushes: DeliverBeginFlush, join the
// thread, DeliverEndFlush, DeliverNewSegment(start, stop, 1.0), restart. Moving only the
// stop position takes effect at the next buffer. Positions round up to whole frames and
// are clamped to the file. Each start from Stopped resumes at the last seek position.
class CWavReaderPin : public CBaseOutputPin, public IMediaSeeking
{
public:
    static constexpr LONG kBuffers = 3;
    static constexpr DWORD kJoinTimeoutMs = 10000;
    static constexpr DWORD kCapabilities =
        AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
        AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

    CWavReaderPin(CWavReaderFilter* pReader, CCritSec* pLock, HRESULT* phr);
    ~CWavReaderPin() override;

    DECLARE_IUNKNOWN
    // Adds IMediaSeeking.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;

    HRESULT Active() override;
    // VFW_E_TIMEOUT when the thread did not end within kJoinTimeoutMs.
    HRESULT Inactive() override;

    // [filter lock held] The connection's encoding.
    ESampleType DeliveredType() const { return m_eDelivered; }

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

private:
    friend class CWavReaderFilter;

    // [filter lock held, stopped] A new file: position 0, stop at its end.
    void OnLoad();
    // The encoding at media-type position iPosition; SampleNone past the end.
    ESampleType TypeAt(int iPosition) const;
    static unsigned __stdcall ThreadProc(void* pv);
    HRESULT Stream();
    // Reads cFrames frames from llFrame into the sample; *pcFrames gets the whole frames
    // read (fewer at a file that shrank).
    HRESULT FillSample(IMediaSample* pSample, LONGLONG llFrame, LONG cFrames, bool bFirst,
                       LONG* pcFrames);
    HRESULT StartThread();
    HRESULT JoinThread();
    LONGLONG FrameToTime(LONGLONG llFrame) const;
    LONGLONG TimeToFrame(LONGLONG llTime) const;

    CWavReaderFilter* const m_pReader;  // owner
    ESampleType m_eDelivered;           // the connection's encoding
    BYTE* m_pReadBuffer;                // owned; one buffer of file bytes while converting
    DWORD m_cbReadBuffer;

    HANDLE m_hThread;                // the streaming thread, or null
    volatile LONG m_lStopRequested;  // set before joining; read by the thread per buffer

    CCritSec m_csPosition;      // guards the fields below
    LONGLONG m_llSegmentStart;  // frame of the last seek
    LONGLONG m_llNextFrame;     // next frame to deliver
    LONGLONG m_llStopFrame;     // first frame not to deliver
};
