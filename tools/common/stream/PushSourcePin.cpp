// Output pin of the test source: format, allocator, streaming thread and seeking.
#include "PushSourcePin.h"

#include <process.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <uuids.h>
#include <vfwmsgs.h>

// Copies the configuration and the block size, so the streaming thread reads them without a lock.
// The positions and counters after them are shared with callers under m_csPosition. The event is
// auto-reset and starts unsignaled.
CPushSourcePin::CPushSourcePin(CPushSource* pSource, CCritSec* pLock, HRESULT* phr)
    : CBaseOutputPin(L"Push source output", pSource, pLock, phr, L"Out"),
      m_Config(pSource->GetConfig()),
      m_nBlockAlign(CPushSource::Format(pSource->GetConfig()).nBlockAlign),
      m_hThread(nullptr),
      m_lStopRequested(0),
      m_bNewSegmentOnThreadStart(false),
      m_llSegmentStart(0),
      m_llNextFrame(0),
      m_llStopFrame(pSource->GetConfig().m_llTotalFrames),
      m_llFramesDelivered(0),
      m_cSamplesDelivered(0),
      m_cThreadStarts(0),
      m_cBufferRequests(0),
      m_hrLastThread(S_OK),
      m_hProgress(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    // Keeps an earlier failure from the base class instead of replacing it.
    if (!m_hProgress && SUCCEEDED(*phr)) *phr = HRESULT_FROM_WIN32(GetLastError());
}

CPushSourcePin::~CPushSourcePin()
{
    if (m_hThread)
    {
        // Released while active: end the thread as Inactive would.
        InterlockedExchange(&m_lStopRequested, 1);
        // Decommitting makes a GetBuffer call that waits for a free buffer fail, so a thread
        // blocked there can return and be joined.
        if (m_pAllocator) m_pAllocator->Decommit();
        if (FAILED(JoinThread()))
        {
            // The thread would run on in freed memory; end the test program loudly instead.
            std::fputs("CPushSourcePin: streaming thread did not end\n", stderr);
            std::abort();
        }
    }
    if (m_hProgress) CloseHandle(m_hProgress);
}

HRESULT STDMETHODCALLTYPE CPushSourcePin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    // IMediaSeeking is the one interface added here; the base class answers for the rest.
    if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

// Accepts just the configured format, since Render cannot convert. nAvgBytesPerSec and cbSize are
// not compared, so a peer's type that differs only there passes.
HRESULT CPushSourcePin::CheckMediaType(const CMediaType* pmt)
{
    if (!pmt) return E_POINTER;
    const WAVEFORMATEX wfx = CPushSource::Format(m_Config);
    const GUID subtype = m_Config.m_eFormat == CPushSource::FormatFloat32 ? MEDIASUBTYPE_IEEE_FLOAT
                                                                          : MEDIASUBTYPE_PCM;
    if (pmt->majortype != MEDIATYPE_Audio || pmt->subtype != subtype)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (pmt->formattype != FORMAT_WaveFormatEx) return VFW_E_TYPE_NOT_ACCEPTED;
    // The length is checked before the cast, as the fields below are read straight from the block.
    if (!pmt->pbFormat || pmt->cbFormat < sizeof(WAVEFORMATEX)) return VFW_E_TYPE_NOT_ACCEPTED;
    const WAVEFORMATEX* p = reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat);
    if (p->wFormatTag != wfx.wFormatTag || p->nChannels != wfx.nChannels ||
        p->nSamplesPerSec != wfx.nSamplesPerSec || p->wBitsPerSample != wfx.wBitsPerSample ||
        p->nBlockAlign != wfx.nBlockAlign)
    {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT CPushSourcePin::GetMediaType(int iPosition, CMediaType* pmt)
{
    if (!pmt) return E_POINTER;
    if (iPosition < 0) return E_INVALIDARG;
    // There is a single type, at position 0; later positions end the enumeration with a success
    // code.
    if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;

    const WAVEFORMATEX wfx = CPushSource::Format(m_Config);
    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Audio);
    pmt->SetSubtype(m_Config.m_eFormat == CPushSource::FormatFloat32 ? &MEDIASUBTYPE_IEEE_FLOAT
                                                                     : &MEDIASUBTYPE_PCM);
    pmt->SetFormatType(&FORMAT_WaveFormatEx);
    pmt->SetTemporalCompression(FALSE);
    pmt->SetSampleSize(wfx.nBlockAlign);
    if (!pmt->SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof(wfx))) return E_OUTOFMEMORY;
    return S_OK;
}

// Negotiates in two rounds, and the second is tried whenever any step of the first fails. On
// success the reference to the allocator passes to the caller through ppAlloc. If both rounds
// fail, the second round's error is returned.
HRESULT CPushSourcePin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc)
{
    if (!pPin || !ppAlloc) return E_POINTER;
    *ppAlloc = nullptr;

    ALLOCATOR_PROPERTIES request = {};
    // A peer may decline to state requirements. The structure is then cleared again, so nothing
    // half-filled gets into the request.
    if (FAILED(pPin->GetAllocatorRequirements(&request))) request = ALLOCATOR_PROPERTIES{};
    if (request.cbAlign == 0) request.cbAlign = 1;
    const BOOL bReadOnly = m_Config.m_bReadOnlyAllocator ? TRUE : FALSE;

    // The peer's allocator first, then one of our own.
    HRESULT hr = S_OK;
    for (int iTry = 0; iTry < 2; ++iTry)
    {
        IMemAllocator* pAlloc = nullptr;
        hr = iTry == 0 ? pPin->GetAllocator(&pAlloc) : InitAllocator(&pAlloc);
        // Success without an allocator counts as a failure, so the steps below never get a null
        // pointer.
        if (SUCCEEDED(hr) && !pAlloc) hr = E_NOINTERFACE;
        if (SUCCEEDED(hr)) hr = DecideBufferSize(pAlloc, &request);
        if (SUCCEEDED(hr)) hr = pPin->NotifyAllocator(pAlloc, bReadOnly);
        if (SUCCEEDED(hr))
        {
            *ppAlloc = pAlloc;
            return S_OK;
        }
        // Drops this round's reference before the next round overwrites pAlloc.
        if (pAlloc) pAlloc->Release();
    }
    return hr;
}

HRESULT CPushSourcePin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest)
{
    if (!pAlloc || !pRequest) return E_POINTER;
    ALLOCATOR_PROPERTIES want = {};
    want.cBuffers = std::max(m_Config.m_cBuffers, pRequest->cBuffers);
    // The larger need wins: 441 frames of 4 bytes make 1764, so a peer asking for 4096 gets 4096
    // and one asking for 1000 gets 1764. Larger buffers do not mean longer samples, as Stream
    // still caps them at m_cFramesPerBuffer.
    want.cbBuffer = std::max(m_Config.m_cFramesPerBuffer * static_cast<LONG>(m_nBlockAlign),
                             pRequest->cbBuffer);
    want.cbAlign = std::max(1L, pRequest->cbAlign);
    want.cbPrefix = std::max(0L, pRequest->cbPrefix);

    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = pAlloc->SetProperties(&want, &actual);
    if (FAILED(hr)) return hr;
    // SetProperties may succeed and still grant less than was asked, so the actual values decide.
    if (actual.cBuffers < want.cBuffers || actual.cbBuffer < want.cbBuffer) return E_FAIL;
    return S_OK;
}

// Each start begins at the segment start again, not where the last run ended. The position is set
// before the thread exists, so its first pass already sees it.
HRESULT CPushSourcePin::Active()
{
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr)) return hr;
    {
        CAutoLock lock(&m_csPosition);
        m_llNextFrame = m_llSegmentStart;
    }
    return StartThread(m_Config.m_bNewSegmentOnStart);
}

HRESULT CPushSourcePin::Inactive()
{
    // Set before anything else, so a thread that returns from a delivery call during the shutdown
    // finds the request and does not begin another sample.
    InterlockedExchange(&m_lStopRequested, 1);
    const HRESULT hr = CBaseOutputPin::Inactive();
    const HRESULT hrJoin = JoinThread();
    // A thread that did not end matters more than the base class's result, so that error takes
    // precedence.
    return FAILED(hrJoin) ? hrJoin : hr;
}

HRESULT CPushSourcePin::StartThread(bool bNewSegment)
{
    // A thread that finished by itself, for example at the end of the stream, leaves its handle
    // behind until it is joined here. This must come before the stop flag is cleared, or an old
    // thread still on its way out could carry on.
    if (m_hThread)
    {
        const HRESULT hr = JoinThread();
        if (FAILED(hr)) return hr;
    }
    InterlockedExchange(&m_lStopRequested, 0);
    // Written before the thread is created, which is why Stream reads it without a lock.
    m_bNewSegmentOnThreadStart = bNewSegment;
    {
        CAutoLock lock(&m_csPosition);
        ++m_cThreadStarts;
    }
    // _beginthreadex returns 0 on failure, and its handle belongs to the caller; JoinThread closes
    // it.
    const uintptr_t h = _beginthreadex(nullptr, 0, ThreadProc, this, 0, nullptr);
    if (h == 0) return E_OUTOFMEMORY;
    m_hThread = reinterpret_cast<HANDLE>(h);
    return S_OK;
}

// Only waits: the thread must be ending by itself or have been told to stop. On a timeout
// m_hThread is kept, so a later call can wait again and the destructor still knows of the thread.
// Calling this from the streaming thread would make it wait for itself until the timeout.
HRESULT CPushSourcePin::JoinThread()
{
    if (!m_hThread) return S_OK;
    if (WaitForSingleObject(m_hThread, kJoinTimeoutMs) != WAIT_OBJECT_0) return VFW_E_TIMEOUT;
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    return S_OK;
}

unsigned __stdcall CPushSourcePin::ThreadProc(void* pv)
{
    CPushSourcePin* pPin = static_cast<CPushSourcePin*>(pv);
    const HRESULT hrCom = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const HRESULT hr = pPin->Stream();
    {
        CAutoLock lock(&pPin->m_csPosition);
        // Stored before the thread ends, so after a successful join LastThreadResult reports this
        // run.
        pPin->m_hrLastThread = hr;
    }
    // Only a successful CoInitializeEx needs its counterpart, and S_FALSE counts as success too.
    if (SUCCEEDED(hrCom)) CoUninitialize();
    return 0;
}

// The thread's main loop: wait for a buffer, fill it, deliver it, advance. It returns S_FALSE when
// asked to stop, S_OK after the end of stream was delivered, and otherwise the first result that
// ended it. The lock is held only around the shared numbers, never during calls downstream, which
// may block.
HRESULT CPushSourcePin::Stream()
{
    LONGLONG llSegmentStart = 0;
    LONGLONG llStopFrame = 0;
    {
        // Both values are taken under one lock so that they belong together.
        CAutoLock lock(&m_csPosition);
        llSegmentStart = m_llSegmentStart;
        llStopFrame = m_llStopFrame;
    }
    if (m_bNewSegmentOnThreadStart)
    {
        DeliverNewSegment(CPushSource::FrameToTime(m_Config, llSegmentStart),
                          CPushSource::FrameToTime(m_Config, llStopFrame), 1.0);
    }

    bool bFirst = true;
    for (;;)
    {
        // Exchanging 0 for 0 changes nothing; it is an atomic read of the flag.
        if (InterlockedCompareExchange(&m_lStopRequested, 0, 0) != 0) return S_FALSE;
        LONGLONG llFrame = 0;
        LONGLONG llLeft = 0;
        {
            CAutoLock lock(&m_csPosition);
            llFrame = m_llNextFrame;
            // Read afresh for each sample, so a changed stop frame takes effect with the next one.
            // If it lies behind the position, the difference is negative and the stream ends.
            llLeft = m_llStopFrame - m_llNextFrame;
        }
        if (llLeft <= 0)
        {
            const HRESULT hr = DeliverEndOfStream();
            return FAILED(hr) ? hr : S_OK;
        }

        {
            CAutoLock lock(&m_csPosition);
            // Counted before the call that may block, so a test can tell that the thread has come
            // to ask for a buffer even when none is free. The event follows the count, so a woken
            // waiter finds the new number.
            ++m_cBufferRequests;
        }
        SetEvent(m_hProgress);
        IMediaSample* pSample = nullptr;
        HRESULT hr = GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
        if (FAILED(hr)) return hr;
        if (!pSample) return E_POINTER;
        const LONG cFit = pSample->GetSize() / m_nBlockAlign;
        // The smallest of what is left, the configured size and what fits. With 1000 frames in
        // buffers of 441 the samples hold 441, 441 and 118 frames. A buffer too small for one
        // frame gives 0, which the next line turns into an error; otherwise the loop would never
        // advance.
        const LONG cFrames = static_cast<LONG>(
            std::min<LONGLONG>(std::min<LONGLONG>(llLeft, m_Config.m_cFramesPerBuffer), cFit));
        hr = cFrames > 0 ? FillSample(pSample, llFrame, cFrames, bFirst) : VFW_E_BUFFER_OVERFLOW;
        if (SUCCEEDED(hr)) hr = Deliver(pSample);
        // Released on success and failure alike, before hr is looked at, so the buffer gets back
        // to the allocator.
        pSample->Release();
        // S_FALSE from downstream also ends the run, because it means no more samples are wanted;
        // no end of stream is sent then.
        if (hr != S_OK) return hr;

        bFirst = false;
        CAutoLock lock(&m_csPosition);
        // Position and counters move only after a successful delivery, so a sample that was
        // refused is not counted.
        m_llNextFrame = llFrame + cFrames;
        m_llFramesDelivered += cFrames;
        ++m_cSamplesDelivered;
    }
}

HRESULT CPushSourcePin::FillSample(IMediaSample* pSample, LONGLONG llFrame, LONG cFrames,
                                   bool bFirst)
{
    BYTE* pData = nullptr;
    HRESULT hr = pSample->GetPointer(&pData);
    if (FAILED(hr)) return hr;
    CPushSource::Render(m_Config, llFrame, cFrames, pData);
    hr = pSample->SetActualDataLength(cFrames * m_nBlockAlign);
    if (FAILED(hr)) return hr;

    if (m_Config.m_eTiming == CPushSource::TimesNone)
    {
        // Null pointers clear the times that a recycled sample may still carry.
        hr = pSample->SetTime(nullptr, nullptr);
    }
    else
    {
        LONGLONG llBase = 0;
        if (m_Config.m_eTiming == CPushSource::TimesFromSegmentStart)
        {
            CAutoLock lock(&m_csPosition);
            llBase = m_llSegmentStart;
        }
        REFERENCE_TIME tStart = CPushSource::FrameToTime(m_Config, llFrame - llBase);
        // The stop time is computed from the next sample's first frame, not from a duration, so
        // neighbouring samples meet without gap or overlap despite the truncation. In a segment
        // from frame 22050 at 44100 Hz, that frame gets time 0 here, but 5000000 when times follow
        // the stream position.
        REFERENCE_TIME tStop = CPushSource::FrameToTime(m_Config, llFrame + cFrames - llBase);
        hr = pSample->SetTime(&tStart, &tStop);
    }
    if (FAILED(hr)) return hr;

    if (m_Config.m_bMediaTimes)
    {
        // Media times count frames from the start of the stream, even when the time stamps restart
        // with the segment.
        LONGLONG llStart = llFrame;
        LONGLONG llStop = llFrame + cFrames;
        hr = pSample->SetMediaTime(&llStart, &llStop);
    }
    else
    {
        hr = pSample->SetMediaTime(nullptr, nullptr);
    }
    if (FAILED(hr)) return hr;

    // Recycled samples may keep old flags, so every flag is set explicitly.
    pSample->SetSyncPoint(TRUE);
    pSample->SetPreroll(FALSE);
    // bFirst is true once per run of the thread, so the first sample after each start is marked as
    // a break in the stream.
    pSample->SetDiscontinuity(bFirst ? TRUE : FALSE);
    return S_OK;
}

// The total over all runs: starting the thread again does not reset it. The lock also keeps a
// 32-bit build from reading half of an update.
LONGLONG CPushSourcePin::FramesDelivered()
{
    CAutoLock lock(&m_csPosition);
    return m_llFramesDelivered;
}

LONG CPushSourcePin::SamplesDelivered()
{
    CAutoLock lock(&m_csPosition);
    return m_cSamplesDelivered;
}

LONG CPushSourcePin::ThreadStarts()
{
    CAutoLock lock(&m_csPosition);
    return m_cThreadStarts;
}

LONG CPushSourcePin::BufferRequests()
{
    CAutoLock lock(&m_csPosition);
    return m_cBufferRequests;
}

// Returns at once if the count is already reached. As the count covers all runs, a caller waiting
// for new requests adds to the current BufferRequests value.
HRESULT CPushSourcePin::WaitForBufferRequests(LONG cRequests, DWORD dwMs)
{
    const ULONGLONG ullDeadline = GetTickCount64() + dwMs;
    for (;;)
    {
        if (BufferRequests() >= cRequests) return S_OK;
        const ULONGLONG ullNow = GetTickCount64();
        if (ullNow >= ullDeadline) return VFW_E_TIMEOUT;
        // A signal set between the check and this wait is not lost, because the event stays set
        // until a wait consumes it. Waking proves only some progress, so the loop checks the count
        // again. ullNow is below the deadline here, so the difference is positive and at most
        // dwMs.
        WaitForSingleObject(m_hProgress, static_cast<DWORD>(ullDeadline - ullNow));
    }
}

// The result of the last run that ended, S_OK before the first one has. While a new run is active,
// this is still the previous run's result.
HRESULT CPushSourcePin::LastThreadResult()
{
    CAutoLock lock(&m_csPosition);
    return m_hrLastThread;
}
