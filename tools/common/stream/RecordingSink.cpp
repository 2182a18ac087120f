// Test renderer: state changes, receiving and checking samples, hold mode.
#include "RecordingSink.h"

#include <cstdio>
#include <new>

#include <evcode.h>

#include "RecordingSinkPin.h"
#include "SrwExclusive.h"

// {47D34817-59BD-4A03-AF14-C27251D3BEFD}
const CLSID CLSID_DspRecordingSink = {
    0x47d34817, 0x59bd, 0x4a03, {0xaf, 0x14, 0xc2, 0x72, 0x51, 0xd3, 0xbe, 0xfd}};

namespace
{

// Records and checks what the upstream thread delivers, while behaving as a renderer. OnReceive
// and OnEndOfStream append to the records under m_srwRecords and wake waiters; while paused,
// OnReceive may then block on m_hRelease. Run, Stop and OnBeginFlush set that event, and the last
// two also pass through m_csReceive before resetting the per-stream flags, so no receive is still
// recording. EC_COMPLETE goes out through SendComplete, from OnEndOfStream when running or from
// the next Run when it was left pending.
std::string Describe(LONG iSample, const char* pWhat, LONGLONG llGot, LONGLONG llWanted)
{
    char sz[160];
    std::snprintf(sz, sizeof(sz), "sample %ld: %s is %lld, expected %lld",
                  static_cast<long>(iSample), pWhat, static_cast<long long>(llGot),
                  static_cast<long long>(llWanted));
    return sz;
}

}  // namespace

HRESULT CRecordingSink::Create(const Config& config, LPUNKNOWN pUnkOuter, CRecordingSink** ppSink)
{
    if (!ppSink) return E_POINTER;
    *ppSink = nullptr;
    // Must start as a success code, because the constructor gives up early when *phr already holds
    // a failure.
    HRESULT hr = S_OK;
    CRecordingSink* pSink = new (std::nothrow) CRecordingSink(config, pUnkOuter, &hr);
    if (!pSink) return E_OUTOFMEMORY;
    if (FAILED(hr))
    {
        delete pSink;
        return hr;
    }
    pSink->NonDelegatingAddRef();
    *ppSink = pSink;
    return S_OK;
}

CRecordingSink::CRecordingSink(const Config& config, LPUNKNOWN pUnkOuter, HRESULT* phr)
    : CBaseFilter(L"Recording sink", pUnkOuter, &m_csFilter, CLSID_DspRecordingSink, phr),
      m_Config(config),
      m_pPin(nullptr),
      m_hRelease(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_srwRecords(),
      m_cvRecords(),
      m_llBytes(0),
      m_eStreamState(StreamStopped),
      m_bHoldArmed(false),
      m_bHolding(false),
      m_bEndOfStream(false),
      m_bCompletePending(false),
      m_bHavePrevStop(false),
      m_tPrevStop(0),
      m_cCompletes(0),
      m_hrLastNotify(S_OK),
      m_pNotifiedAllocator(nullptr),
      m_bNotifiedReadOnly(false),
      m_cNotifyAllocator(0),
      m_cReceivesWhileStopped(0)
{
    if (FAILED(*phr)) return;
    if (!m_hRelease)
    {
        *phr = HRESULT_FROM_WIN32(GetLastError());
        return;
    }
    // The pin can also report a failure through phr. Create then deletes the sink, and the
    // destructor deletes the pin.
    m_pPin = new (std::nothrow) CRecordingSinkPin(this, &m_csFilter, phr);
    if (!m_pPin) *phr = E_OUTOFMEMORY;
}

CRecordingSink::~CRecordingSink()
{
    ReleaseRetainedSamples();
    delete m_pPin;
    // The handle and m_pPin may still be null after a failed construction; delete accepts null,
    // CloseHandle is guarded.
    if (m_hRelease) CloseHandle(m_hRelease);
}

HRESULT STDMETHODCALLTYPE CRecordingSink::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IAMFilterMiscFlags)
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

ULONG STDMETHODCALLTYPE CRecordingSink::GetMiscFlags()
{
    return AM_FILTER_MISC_FLAGS_IS_RENDERER;
}

int CRecordingSink::GetPinCount()
{
    return 1;
}

CBasePin* CRecordingSink::GetPin(int n)
{
    return n == 0 ? m_pPin : nullptr;
}

HRESULT STDMETHODCALLTYPE CRecordingSink::Stop()
{
    CAutoLock lock(&m_csFilter);
    // The base state changes before the hold is released, because the woken OnReceive asks
    // CheckStreaming for its result and has to see the stop.
    const HRESULT hr = CBaseFilter::Stop();
    {
        CSrwExclusive records(&m_srwRecords);
        m_eStreamState = StreamStopped;
        m_bHoldArmed = false;
    }
    // Release a held Receive, then wait until it has left. A Receive or EndOfStream that
    // passed its state check before the stop is still recording until then, so the
    // stream's records are reset only afterwards.
    SetEvent(m_hRelease);
    {
        // m_srwRecords must be free here, since the receive being waited for takes it to clear
        // m_bHolding. A thread that owns m_csReceive must not wait for m_csFilter, or the two
        // would deadlock.
        CAutoLock receive(&m_csReceive);
    }
    {
        CSrwExclusive records(&m_srwRecords);
        m_bEndOfStream = false;
        m_bCompletePending = false;
        m_bHavePrevStop = false;
    }
    ReleaseRetainedSamples();
    return hr;
}

HRESULT STDMETHODCALLTYPE CRecordingSink::Pause()
{
    CAutoLock lock(&m_csFilter);
    StreamState eOld = StreamStopped;
    {
        CSrwExclusive records(&m_srwRecords);
        eOld = m_eStreamState;
        // The event is reset and the hold armed before the base call, so a sample that arrives
        // during the state change already finds them ready.
        ResetEvent(m_hRelease);
        m_eStreamState = StreamPaused;
        m_bHoldArmed = m_Config.m_bHoldWhilePaused;
    }
    const HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr))
    {
        CSrwExclusive records(&m_srwRecords);
        // Puts the previous state back, so that end of stream handling does not act on a pause
        // that failed.
        m_eStreamState = eOld;
        m_bHoldArmed = false;
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE CRecordingSink::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(&m_csFilter);
    const HRESULT hr = CBaseFilter::Run(tStart);
    if (FAILED(hr)) return hr;
    bool bSend = false;
    {
        CSrwExclusive records(&m_srwRecords);
        m_eStreamState = StreamRunning;
        m_bHoldArmed = false;
        // Taken and cleared under the lock that OnEndOfStream uses for its own decision. Whichever
        // comes second sends the notification, so one end of stream gives one EC_COMPLETE.
        bSend = m_bCompletePending;
        m_bCompletePending = false;
    }
    SetEvent(m_hRelease);
    // Called after the lock is dropped, because SendComplete takes m_srwRecords and an SRW lock is
    // not recursive.
    if (bSend) SendComplete();
    return hr;
}

HRESULT CRecordingSink::OnReceive(IMediaSample* pSample, WORD nBlockAlign, DWORD nSamplesPerSec)
{
    // The sample is queried before m_srwRecords is taken, which keeps calls to foreign objects
    // outside the lock.
    Event e;
    e.m_eKind = EventSample;
    e.m_cbData = pSample->GetActualDataLength();
    e.m_hrTime = pSample->GetTime(&e.m_tStart, &e.m_tStop);
    e.m_hrMediaTime = pSample->GetMediaTime(&e.m_llMediaStart, &e.m_llMediaStop);
    e.m_bSyncPoint = pSample->IsSyncPoint() == S_OK;
    e.m_bPreroll = pSample->IsPreroll() == S_OK;
    e.m_bDiscontinuity = pSample->IsDiscontinuity() == S_OK;
    e.m_pSample = pSample;
    BYTE* pData = nullptr;
    if (m_Config.m_bRecordData)
    {
        const HRESULT hr = pSample->GetPointer(&pData);
        // Leaves before anything is recorded, so this sample appears in no event or count.
        if (FAILED(hr)) return hr;
    }

    bool bHold = false;
    {
        CSrwExclusive records(&m_srwRecords);
        if (m_bEndOfStream)
        {
            m_Violations.push_back("sample received after end of stream");
            return VFW_E_SAMPLE_REJECTED_EOS;
        }
        // Counted before the push, so sample numbers in violations start at 0.
        const LONG iSample = CountLocked(EventSample);
        if (m_Config.m_bCheckSizes && e.m_cbData <= 0)
        {
            m_Violations.push_back(Describe(iSample, "length", e.m_cbData, nBlockAlign));
        }
        else if (m_Config.m_bCheckSizes && nBlockAlign && e.m_cbData % nBlockAlign != 0)
        {
            // With 4-byte frames, a length of 4098 is reported as 2, expected 0.
            m_Violations.push_back(
                Describe(iSample, "length modulo the frame size", e.m_cbData % nBlockAlign, 0));
        }
        // Only S_OK means that both times are set; a sample with just a start time is not checked.
        if (m_Config.m_bCheckTimes && e.m_hrTime == S_OK && nBlockAlign && nSamplesPerSec)
        {
            const LONGLONG llFrames = e.m_cbData / nBlockAlign;
            const LONGLONG llWanted = llFrames * 10000000 / nSamplesPerSec;
            const LONGLONG llGot = e.m_tStop - e.m_tStart;
            // Allows one unit either way for rounding of the two times. 1024 frames at 48000 Hz
            // give 213333, so 213332 to 213334 pass.
            if (llGot < llWanted - 1 || llGot > llWanted + 1)
            {
                m_Violations.push_back(Describe(iSample, "duration", llGot, llWanted));
            }
            // Starts get no tolerance: they must equal the previous stop unless the sample is
            // marked as a discontinuity.
            if (m_bHavePrevStop && !e.m_bDiscontinuity && e.m_tStart != m_tPrevStop)
            {
                m_Violations.push_back(Describe(iSample, "start time", e.m_tStart, m_tPrevStop));
            }
        }
        // A sample without both times breaks the chain, so the next one is not compared with a
        // stale stop.
        m_bHavePrevStop = e.m_hrTime == S_OK;
        m_tPrevStop = e.m_tStop;

        // Taken before the insert, so the bytes of this sample begin at m_cbOffset in m_Data.
        e.m_cbOffset = m_Data.size();
        if (pData && e.m_cbData > 0) m_Data.insert(m_Data.end(), pData, pData + e.m_cbData);
        m_llBytes += e.m_cbData;
        m_Events.push_back(e);
        if (m_Config.m_bRetainSamples)
        {
            // This reference is given back by ReleaseAll.
            pSample->AddRef();
            m_Retained.push_back(pSample);
        }
        bHold = m_bHoldArmed && m_eStreamState == StreamPaused;
        if (bHold)
        {
            // Disarming here limits each arming to one held sample; later ones pass until Pause or
            // OnEndFlush arms again.
            m_bHoldArmed = false;
            m_bHolding = true;
        }
    }
    // Must come before the wait below, so that tests can see the sample and the hold while this
    // thread is blocked.
    WakeAllConditionVariable(&m_cvRecords);
    if (!bHold) return S_OK;

    // The event is manual-reset, so a release that comes between the unlock and this wait is not
    // lost.
    const DWORD dwWait = WaitForSingleObject(m_hRelease, m_Config.m_dwHoldTimeoutMs);
    {
        CSrwExclusive records(&m_srwRecords);
        m_bHolding = false;
    }
    WakeAllConditionVariable(&m_cvRecords);
    if (dwWait != WAIT_OBJECT_0) return VFW_E_TIMEOUT;
    // The event does not tell who set it; the pin's state decides between success after Run and
    // the flush or stop result.
    return m_pPin->CheckStreaming();
}

HRESULT CRecordingSink::OnEndOfStream()
{
    bool bSend = false;
    {
        CSrwExclusive records(&m_srwRecords);
        Event e;
        e.m_eKind = EventEndOfStream;
        m_Events.push_back(e);
        m_bEndOfStream = true;
        // A paused sink leaves the notification pending for Run, and a flush or Stop clears it.
        bSend = m_eStreamState == StreamRunning;
        m_bCompletePending = !bSend;
    }
    WakeAllConditionVariable(&m_cvRecords);
    if (bSend) SendComplete();
    return S_OK;
}

void CRecordingSink::OnBeginFlush()
{
    // Same order as in Stop: release the hold, wait for the receive to leave, then reset. The
    // event stays set until OnEndFlush or Pause resets it.
    SetEvent(m_hRelease);
    {
        CAutoLock receive(&m_csReceive);
    }
    {
        CSrwExclusive records(&m_srwRecords);
        Event e;
        e.m_eKind = EventBeginFlush;
        m_Events.push_back(e);
        m_bEndOfStream = false;
        m_bCompletePending = false;
        m_bHavePrevStop = false;
    }
    WakeAllConditionVariable(&m_cvRecords);
    ReleaseRetainedSamples();
}

void CRecordingSink::OnEndFlush()
{
    {
        CSrwExclusive records(&m_srwRecords);
        Event e;
        e.m_eKind = EventEndFlush;
        m_Events.push_back(e);
        if (m_eStreamState == StreamPaused && m_Config.m_bHoldWhilePaused)
        {
            // Reset together with the arming under one lock, so OnReceive cannot find a hold armed
            // while the event is still set from the flush.
            ResetEvent(m_hRelease);
            m_bHoldArmed = true;
        }
    }
    WakeAllConditionVariable(&m_cvRecords);
}

// Only records the segment; the start time check carries on across it unless a flush or
// discontinuity intervenes.
void CRecordingSink::OnNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    {
        CSrwExclusive records(&m_srwRecords);
        Event e;
        e.m_eKind = EventNewSegment;
        e.m_tSegmentStart = tStart;
        e.m_tSegmentStop = tStop;
        e.m_dRate = dRate;
        m_Events.push_back(e);
    }
    WakeAllConditionVariable(&m_cvRecords);
}

void CRecordingSink::OnNotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly)
{
    CSrwExclusive records(&m_srwRecords);
    m_pNotifiedAllocator = pAllocator;
    m_bNotifiedReadOnly = bReadOnly != FALSE;
    ++m_cNotifyAllocator;
}

void CRecordingSink::SendComplete()
{
    // Called without m_srwRecords. The count and result are stored together afterwards, so a
    // waiter that sees the new count also finds its result.
    const HRESULT hr = NotifyEvent(EC_COMPLETE, S_OK, 0);
    {
        CSrwExclusive records(&m_srwRecords);
        ++m_cCompletes;
        m_hrLastNotify = hr;
    }
    WakeAllConditionVariable(&m_cvRecords);
}

void CRecordingSink::TakeRetained(std::vector<IMediaSample*>* pSamples)
{
    CSrwExclusive records(&m_srwRecords);
    // Pass an empty vector, as its old contents would end up in m_Retained. The caller takes over
    // the references.
    pSamples->swap(m_Retained);
}

void CRecordingSink::ReleaseAll(std::vector<IMediaSample*>* pSamples)
{
    for (IMediaSample* pSample : *pSamples) pSample->Release();
    pSamples->clear();
}

void CRecordingSink::ReleaseRetainedSamples()
{
    // The list is moved out under the lock and released outside it, because the last Release of a
    // sample can run allocator code.
    std::vector<IMediaSample*> samples;
    TakeRetained(&samples);
    ReleaseAll(&samples);
}

// The caller must hold m_srwRecords. The scan covers every recorded event, so its cost grows with
// the length of the recording.
LONG CRecordingSink::CountLocked(EventKind eKind) const
{
    LONG c = 0;
    for (const Event& e : m_Events)
    {
        if (e.m_eKind == eKind) ++c;
    }
    return c;
}
