// Recording renderer: one audio input pin that records every sample, end of stream, flush
// and new segment, checks sizes and times, and can hold a sample while paused.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <vfwmsgs.h>

#include <functional>
#include <string>
#include <vector>

#include "basefilter.h"
#include "critsec.h"

class CRecordingSinkPin;

// {47D34817-59BD-4A03-AF14-C27251D3BEFD}
extern const CLSID CLSID_DspRecordingSink;

// A renderer as the graph counts them (IAMFilterMiscFlags says so): end of stream while
// running sends EC_COMPLETE; one received while paused sends it on Run; flush and Stop
// cancel it. Samples after end of stream are refused with VFW_E_SAMPLE_REJECTED_EOS.
//
// Hold mode: after each Pause, and after each EndFlush while paused, the first sample is
// recorded and then held in Receive, blocking the upstream thread as a paused renderer
// does, until Run (Receive returns S_OK), BeginFlush (S_FALSE) or Stop
// (VFW_E_WRONG_STATE) releases it, or m_dwHoldTimeoutMs passes (VFW_E_TIMEOUT).
//
// Locks: m_csFilter is the filter lock; m_csReceive serialises Receive and EndOfStream
// and is what BeginFlush and Stop wait on after releasing a hold; m_srwRecords guards the
// records and flags below and is never held across a wait or a call out. Accessors and
// waits take only m_srwRecords, so tests may call them from any thread at any time.
class CRecordingSink : public CBaseFilter, public IAMFilterMiscFlags
{
public:
    enum EventKind
    {
        EventSample,
        EventEndOfStream,
        EventBeginFlush,
        EventEndFlush,
        EventNewSegment,
    };

    struct Config
    {
        // Accepted types: audio with a WAVEFORMATEX block; each nonzero field must match.
        const GUID* m_pSubtype = nullptr;  // null accepts any subtype
        WORD m_wFormatTag = 0;
        WORD m_nChannels = 0;
        DWORD m_nSamplesPerSec = 0;
        WORD m_wBitsPerSample = 0;
        bool m_bRefuseAll = false;  // CheckMediaType refuses every type

        bool m_bRecordData = false;     // keep a copy of every sample's bytes
        bool m_bRetainSamples = false;  // keep a reference to every sample until flush or stop
        bool m_bHoldWhilePaused = false;
        DWORD m_dwHoldTimeoutMs = 30000;

        // Receive checks; failures are listed by Violations().
        bool m_bCheckSizes = false;  // length is a positive whole number of frames
        bool m_bCheckTimes = false;  // stop - start matches the length; starts follow stops

        // Called on the streaming thread inside Receive and EndOfStream, with the sink's
        // receive lock held and the upstream pin (borrowed), before the call is recorded:
        // a downstream filter that calls back upstream while the stream runs.
        std::function<void(EventKind eKind, IPin* pUpstream)> m_fnWhileStreaming;

        // Answer of GetAllocatorRequirements; E_NOTIMPL without.
        bool m_bHasRequirements = false;
        ALLOCATOR_PROPERTIES m_Requirements = {};
    };

    struct Event
    {
        EventKind m_eKind = EventSample;
        // EventSample
        LONG m_cbData = 0;
        HRESULT m_hrTime = VFW_E_SAMPLE_TIME_NOT_SET;  // GetTime's answer
        REFERENCE_TIME m_tStart = 0;
        REFERENCE_TIME m_tStop = 0;
        HRESULT m_hrMediaTime = VFW_E_MEDIA_TIME_NOT_SET;  // GetMediaTime's answer
        LONGLONG m_llMediaStart = 0;
        LONGLONG m_llMediaStop = 0;
        bool m_bSyncPoint = false;
        bool m_bPreroll = false;
        bool m_bDiscontinuity = false;
        const void* m_pSample = nullptr;  // identity only; never dereferenced
        size_t m_cbOffset = 0;            // into Data(), with m_bRecordData
        // EventNewSegment
        REFERENCE_TIME m_tSegmentStart = 0;
        REFERENCE_TIME m_tSegmentStop = 0;
        double m_dRate = 0.0;
    };

    // Makes a sink with one reference on its non-delegating unknown (the caller's).
    static HRESULT Create(const Config& config, LPUNKNOWN pUnkOuter, CRecordingSink** ppSink);
    static HRESULT Create(const Config& config, CRecordingSink** ppSink)
    {
        return Create(config, nullptr, ppSink);
    }

    DECLARE_IUNKNOWN
    // Adds IAMFilterMiscFlags.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // AM_FILTER_MISC_FLAGS_IS_RENDERER.
    ULONG STDMETHODCALLTYPE GetMiscFlags() override;

    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    const Config& GetConfig() const { return m_Config; }
    // Borrowed; lives as long as the filter.
    CRecordingSinkPin* InputPin() const { return m_pPin; }

    // Copies of the records since creation or the last ClearRecords.
    std::vector<Event> Events();
    std::vector<Event> Samples();
    LONG Count(EventKind eKind);
    LONGLONG BytesReceived();
    std::vector<BYTE> Data();
    std::vector<std::string> Violations();
    void ClearRecords();

    // S_OK once the records hold at least the count, VFW_E_TIMEOUT after dwMs.
    HRESULT WaitForEndOfStream(DWORD dwMs);
    HRESULT WaitForSamples(LONG cSamples, DWORD dwMs);
    HRESULT WaitForEvents(EventKind eKind, LONG cEvents, DWORD dwMs);
    // S_OK once a Receive is being held.
    HRESULT WaitForHold(DWORD dwMs);
    bool IsHolding();

    // EC_COMPLETE notifications sent, and the last NotifyEvent result.
    LONG CompletesSent();
    HRESULT WaitForCompletesSent(LONG cCompletes, DWORD dwMs);
    HRESULT LastNotifyResult();

    // The last NotifyAllocator call: allocator identity (never dereferenced) and flag.
    const void* NotifiedAllocator();
    bool NotifiedReadOnly();
    LONG NotifyAllocatorCalls();

    // Samples offered while the sink was stopped (refused with VFW_E_WRONG_STATE).
    LONG ReceivesWhileStopped();

    // Drops the references kept with m_bRetainSamples.
    void ReleaseRetainedSamples();

private:
    friend class CRecordingSinkPin;
    enum StreamState
    {
        StreamStopped,
        StreamPaused,
        StreamRunning,
    };

    CRecordingSink(const Config& config, LPUNKNOWN pUnkOuter, HRESULT* phr);
    ~CRecordingSink() override;

    // Called by the pin with m_csReceive held. OnReceive may block in hold mode.
    HRESULT OnReceive(IMediaSample* pSample, WORD nBlockAlign, DWORD nSamplesPerSec);
    HRESULT OnEndOfStream();
    // Called by the pin with the filter lock held.
    void OnBeginFlush();
    void OnEndFlush();
    void OnNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);
    void OnNotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly);

    // Waits on m_cvRecords until isReached() holds (called with m_srwRecords held).
    template <typename TPredicate>
    HRESULT WaitUntil(TPredicate isReached, DWORD dwMs);
    LONG CountLocked(EventKind eKind) const;
    void SendComplete();
    void TakeRetained(std::vector<IMediaSample*>* pSamples);
    static void ReleaseAll(std::vector<IMediaSample*>* pSamples);

    CCritSec m_csFilter;
    CCritSec m_csReceive;
    const Config m_Config;
    CRecordingSinkPin* m_pPin;  // owned
    HANDLE m_hRelease;          // manual-reset; set releases a held Receive

    SRWLOCK m_srwRecords;
    CONDITION_VARIABLE m_cvRecords;  // woken on every record and hold change
    std::vector<Event> m_Events;
    std::vector<BYTE> m_Data;
    std::vector<std::string> m_Violations;
    std::vector<IMediaSample*> m_Retained;  // counted references
    LONGLONG m_llBytes;
    StreamState m_eStreamState;
    bool m_bHoldArmed;
    bool m_bHolding;
    bool m_bEndOfStream;
    bool m_bCompletePending;
    bool m_bHavePrevStop;
    REFERENCE_TIME m_tPrevStop;
    LONG m_cCompletes;
    HRESULT m_hrLastNotify;
    const void* m_pNotifiedAllocator;
    bool m_bNotifiedReadOnly;
    LONG m_cNotifyAllocator;
    volatile LONG m_cReceivesWhileStopped;  // interlocked
};
