// The block processor example's processor: formats, the input queue, the worker thread
// and its deliveries through the output pin.
#include "BlockDecimator.h"

#include <objbase.h>

#include <algorithm>

#include "BlockProcessor.h"
#include "FrameConversion.h"

namespace
{
// Input frames converted at a time by ProcessSample.
const LONG kChunkFrames = 1024;
// Input frames the queue holds: eight blocks' worth.
const LONG kQueueFrames = 16 * kBlockFrames;

// Accepts a known encoding with at most 8 channels and a rate within the block limits. The rate
// must be even so that half of it is a whole number: 44100 gives 22050, while 11025 would be
// refused for being odd.
bool IsBlockInput(const WAVEFORMATEX* pwfx)
{
    return ClassifySampleFormat(pwfx) != SampleFormatUnsupported && pwfx->nChannels <= 8 &&
           pwfx->nSamplesPerSec % 2 == 0 && pwfx->nSamplesPerSec >= kBlockMinRate &&
           pwfx->nSamplesPerSec <= kBlockMaxRate;
}

// The output of this input: the same encoding and channels at half the rate.
bool IsOutputOf(const WAVEFORMATEX* pwfxIn, const WAVEFORMATEX* pwfxOut)
{
    if (!IsBlockInput(pwfxIn))
    {
        return false;
    }
    // Encoding and channel count have to match, and the output rate is doubled rather than the
    // input halved. The 64-bit product matters: in 32 bits an output rate of 2147505698 would wrap
    // round to 44100 and pass.
    const ESampleFormat eOut = ClassifySampleFormat(pwfxOut);
    return eOut == ClassifySampleFormat(pwfxIn) && pwfxOut->nChannels == pwfxIn->nChannels &&
           static_cast<ULONGLONG>(pwfxOut->nSamplesPerSec) * 2 == pwfxIn->nSamplesPerSec;
}
}  // namespace

CBlockDecimator::CBlockDecimator()
    : m_eFormat(SampleFormatUnsupported),
      m_nChannels(0),
      m_nInRate(0),
      m_nBlockAlign(0),
      m_bOutputSet(false),
      m_hWorker(nullptr),
      m_cQueueCapacity(0),
      m_cQueued(0),
      m_bStop(false),
      m_bEndOfStream(false),
      m_bStreaming(false),
      m_bFirstSample(true),
      m_rtBase(0),
      m_cBlockFilled(0),
      m_llDelivered(0),
      m_bDiscontinuity(true)
{
    InitializeSRWLock(&m_Lock);
    InitializeConditionVariable(&m_cvWork);
    InitializeConditionVariable(&m_cvSpace);
}

CBlockDecimator::~CBlockDecimator()
{
    // The worker uses the members, so it must have ended before they are destroyed.
    StopWorker();
}

BOOL STDMETHODCALLTYPE CBlockDecimator::CheckInputFormat(const WAVEFORMATEX* pwfx)
{
    return IsBlockInput(pwfx);
}

BOOL STDMETHODCALLTYPE CBlockDecimator::SetInputFormat(const WAVEFORMATEX* pwfx)
{
    // A refused format returns before anything is stored, so the earlier one stays in force.
    if (!IsBlockInput(pwfx))
    {
        return FALSE;
    }
    m_eFormat = ClassifySampleFormat(pwfx);
    m_nChannels = pwfx->nChannels;
    m_nInRate = pwfx->nSamplesPerSec;
    m_nBlockAlign = pwfx->nBlockAlign;
    return TRUE;
}

BOOL STDMETHODCALLTYPE CBlockDecimator::CheckOutputFormat(const WAVEFORMATEX* pwfxOut)
{
    // Asked once per filter, while the input is connected: the input set decides.
    if (m_eFormat == SampleFormatUnsupported)
    {
        return FALSE;
    }
    return ClassifySampleFormat(pwfxOut) == m_eFormat && pwfxOut->nChannels == m_nChannels &&
           static_cast<ULONGLONG>(pwfxOut->nSamplesPerSec) * 2 == m_nInRate;
}

BOOL STDMETHODCALLTYPE CBlockDecimator::CheckFormatPair(const WAVEFORMATEX* pwfxIn,
                                                        const WAVEFORMATEX* pwfxOut)
{
    // Judges the two formats by themselves and leaves the stored input aside, unlike
    // CheckOutputFormat.
    return IsOutputOf(pwfxIn, pwfxOut);
}

BOOL STDMETHODCALLTYPE CBlockDecimator::SetOutputFormat(const WAVEFORMATEX* pwfxOut)
{
    if (m_eFormat == SampleFormatUnsupported || !CheckOutputFormat(pwfxOut))
    {
        return FALSE;
    }
    // A flag is enough: the accepted output has the input's encoding, channels and frame size at
    // half its rate, so all of it can be derived from the stored input.
    m_bOutputSet = true;
    return TRUE;
}

BOOL STDMETHODCALLTYPE CBlockDecimator::GetOutputBufferFrames(LONG /*cInputFrames*/,
                                                              LONG* pcOutputFrames)
{
    if (pcOutputFrames == nullptr)
    {
        return FALSE;
    }
    // Every delivery is one block, whatever the input buffers hold.
    *pcOutputFrames = kBlockFrames;
    return TRUE;
}

BOOL STDMETHODCALLTYPE CBlockDecimator::StartProcessing()
{
    // A start may follow a start (a flush while stopped restarts): one worker at a time.
    StopWorker();
    m_bStreaming = false;
    if (!m_bOutputSet || m_eFormat == SampleFormatUnsupported || m_pOutputPin == nullptr)
    {
        return FALSE;
    }
    if (!m_Resampler.Configure(m_nInRate, m_nInRate / 2, m_nChannels, ResampleQualityStandard,
                               kQueueFrames))
    {
        return FALSE;
    }
    try
    {
        m_Queue.assign(static_cast<size_t>(kQueueFrames) * m_nChannels, 0.0f);
        m_Taken.assign(m_Queue.size(), 0.0f);
        m_Incoming.assign(static_cast<size_t>(kChunkFrames) * m_nChannels, 0.0f);
        m_Block.assign(static_cast<size_t>(kBlockFrames) * m_nChannels, 0.0f);
    }
    catch (const std::bad_alloc&)
    {
        return FALSE;
    }
    m_cQueueCapacity = kQueueFrames;
    m_cQueued = 0;
    m_bStop = false;
    m_bEndOfStream = false;
    m_bFirstSample = true;
    m_rtBase = 0;
    m_cBlockFilled = 0;
    m_llDelivered = 0;
    m_bDiscontinuity = true;
    m_hWorker = CreateThread(nullptr, 0, WorkerEntry, this, 0, nullptr);
    if (m_hWorker == nullptr)
    {
        return FALSE;
    }
    m_bStreaming = true;
    return TRUE;
}

BOOL STDMETHODCALLTYPE CBlockDecimator::StopProcessing()
{
    StopWorker();
    m_bStreaming = false;
    return TRUE;
}

// Sets the stop flag, wakes both sides and waits for the thread to end. Without a worker it
// returns at once, so repeated calls are harmless. It must not run on the worker itself, which
// would then wait for its own end.
void CBlockDecimator::StopWorker()
{
    if (m_hWorker == nullptr)
    {
        return;
    }
    // The flag changes under the lock, so a thread that has just tested it cannot fall asleep and
    // miss the wake-up.
    AcquireSRWLockExclusive(&m_Lock);
    m_bStop = true;
    ReleaseSRWLockExclusive(&m_Lock);
    WakeAllConditionVariable(&m_cvWork);
    // A ProcessSample call waiting for room has to wake too, and then returns FALSE.
    WakeAllConditionVariable(&m_cvSpace);
    // The worker leaves at its next look at the flag; a delivery it is making returns
    // once the pin is stopped or flushed, which comes before this stop.
    WaitForSingleObject(m_hWorker, INFINITE);
    CloseHandle(m_hWorker);
    m_hWorker = nullptr;
}

// Converts the sample to float and queues it, then returns without waiting for the output. The
// data is copied, so the sample is not needed afterwards. The call blocks while the queue is full,
// which slows the upstream filter to the worker's pace.
BOOL STDMETHODCALLTYPE CBlockDecimator::ProcessSample(IMediaSample* pSample)
{
    if (!m_bStreaming || pSample == nullptr || m_nBlockAlign == 0)
    {
        return FALSE;
    }
    BYTE* pData = nullptr;
    const LONG cbData = pSample->GetActualDataLength();
    if (FAILED(pSample->GetPointer(&pData)) || cbData < 0 || (pData == nullptr && cbData > 0))
    {
        return FALSE;
    }
    // Only the first sample's start time is used; later blocks are timed by counting frames.
    // Without a time stamp the base stays 0.
    if (m_bFirstSample)
    {
        REFERENCE_TIME rtStart = 0;
        REFERENCE_TIME rtEnd = 0;
        if (SUCCEEDED(pSample->GetTime(&rtStart, &rtEnd)))
        {
            m_rtBase = rtStart;
        }
        m_bFirstSample = false;
    }
    // Whole frames only: 4099 bytes at 4 bytes a frame give 1024 frames and the last 3 bytes are
    // left out.
    const LONG cFrames = cbData / m_nBlockAlign;
    for (LONG iNext = 0; iNext < cFrames;)
    {
        // A sample of 2500 frames goes in as 1024, 1024 and 452.
        const LONG cChunk = cFrames - iNext < kChunkFrames ? cFrames - iNext : kChunkFrames;
        // Converting before taking the lock keeps the worker from waiting for it.
        ReadFrames(pData + static_cast<size_t>(iNext) * m_nBlockAlign, m_eFormat, m_nChannels,
                   cChunk, m_Incoming.data(), m_nChannels);
        AcquireSRWLockExclusive(&m_Lock);
        // Waits until the whole chunk fits. The sleep gives up the lock and takes it again, and
        // the loop tests once more because a wake-up does not promise that there is room.
        while (!m_bStop && !m_bEndOfStream && m_cQueueCapacity - m_cQueued < cChunk)
        {
            SleepConditionVariableSRW(&m_cvSpace, &m_Lock, INFINITE, 0);
        }
        // After the end of stream the worker takes nothing more: input then is refused
        // rather than left waiting for room that never comes.
        const bool bStopped = m_bStop || m_bEndOfStream;
        if (!bStopped)
        {
            std::copy(m_Incoming.begin(), m_Incoming.begin() + cChunk * m_nChannels,
                      m_Queue.begin() + static_cast<size_t>(m_cQueued) * m_nChannels);
            // The fill count is also the write position, since the worker empties the queue
            // completely each time.
            m_cQueued += cChunk;
        }
        ReleaseSRWLockExclusive(&m_Lock);
        if (bStopped)
        {
            return FALSE;
        }
        // One wake-up is enough because only the worker waits on this variable while streaming.
        WakeConditionVariable(&m_cvWork);
        iNext += cChunk;
    }
    return TRUE;
}

// Only raises the flag and returns; the worker still handles the queued input, sends the last
// block and then passes on the end of stream.
BOOL STDMETHODCALLTYPE CBlockDecimator::NotifyEndOfStream()
{
    if (!m_bStreaming)
    {
        return FALSE;
    }
    AcquireSRWLockExclusive(&m_Lock);
    m_bEndOfStream = true;
    ReleaseSRWLockExclusive(&m_Lock);
    WakeConditionVariable(&m_cvWork);
    return TRUE;
}

DWORD WINAPI CBlockDecimator::WorkerEntry(void* pThis)
{
    // The worker is a streaming thread: downstream filters may use COM on it.
    const HRESULT hrCom = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    static_cast<CBlockDecimator*>(pThis)->WorkerLoop();
    // CoUninitialize must match a successful CoInitializeEx, and S_FALSE counts as success here
    // too.
    if (SUCCEEDED(hrCom))
    {
        CoUninitialize();
    }
    return 0;
}

// Waits for work, empties the queue and passes it through the resampler. Returns false only when
// asked to stop; at the end of the stream it returns true with the flag set, possibly with no
// frames.
bool CBlockDecimator::TakeInput(bool* pbEndOfStream)
{
    AcquireSRWLockExclusive(&m_Lock);
    while (!m_bStop && m_cQueued == 0 && !m_bEndOfStream)
    {
        SleepConditionVariableSRW(&m_cvWork, &m_Lock, INFINITE, 0);
    }
    // Stop is tested before the queue is read, so input still queued at a stop is dropped.
    if (m_bStop)
    {
        ReleaseSRWLockExclusive(&m_Lock);
        return false;
    }
    const LONG cTaken = m_cQueued;
    // Copying out under the lock lets the slow part, resampling and delivery, run without it while
    // ProcessSample refills the queue. The end flag is read under the same lock, and input is
    // refused once it is set, so nothing can arrive after these frames.
    std::copy(m_Queue.begin(), m_Queue.begin() + static_cast<size_t>(cTaken) * m_nChannels,
              m_Taken.begin());
    m_cQueued = 0;
    *pbEndOfStream = m_bEndOfStream;
    ReleaseSRWLockExclusive(&m_Lock);
    WakeAllConditionVariable(&m_cvSpace);

    for (LONG cWritten = 0; cWritten < cTaken;)
    {
        // Write may take only part of the frames. Reading the finished output after each call
        // makes room in the resampler for the rest.
        cWritten += m_Resampler.Write(m_Taken.data() + static_cast<size_t>(cWritten) * m_nChannels,
                                      cTaken - cWritten);
        DeliverReady(false);
    }
    return true;
}

void CBlockDecimator::WorkerLoop()
{
    bool bEndOfStream = false;
    while (!bEndOfStream)
    {
        if (!TakeInput(&bEndOfStream))
        {
            return;
        }
    }
    m_Resampler.EndOfInput();
    DeliverReady(true);
    CAsyncOutput::DeliverEndOfStream(m_pOutputPin);
    // Nothing more for this stream: wait to be stopped.
    AcquireSRWLockExclusive(&m_Lock);
    while (!m_bStop)
    {
        SleepConditionVariableSRW(&m_cvWork, &m_Lock, INFINITE, 0);
    }
    ReleaseSRWLockExclusive(&m_Lock);
}

// Reads resampled frames into the current block and delivers it each time it is full. A
// part-filled block stays in m_Block with its count for the next call, unless bEnd is set.
void CBlockDecimator::DeliverReady(bool bEnd)
{
    for (;;)
    {
        // Reads behind the frames already in the block and asks only for what is missing, so a
        // block never overflows.
        const LONG cRead =
            m_Resampler.Read(m_Block.data() + static_cast<size_t>(m_cBlockFilled) * m_nChannels,
                             kBlockFrames - m_cBlockFilled);
        m_cBlockFilled += cRead;
        if (m_cBlockFilled == kBlockFrames)
        {
            DeliverBlock(m_cBlockFilled);
            m_cBlockFilled = 0;
        }
        else if (cRead == 0)
        {
            break;
        }
    }
    // Only the last block of a stream may be shorter than kBlockFrames.
    if (bEnd && m_cBlockFilled > 0)
    {
        DeliverBlock(m_cBlockFilled);
        m_cBlockFilled = 0;
    }
}

void CBlockDecimator::DeliverBlock(LONG cFrames)
{
    const LONGLONG llOutRate = m_nInRate / 2;
    REFERENCE_TIME rtStart = m_rtBase + m_llDelivered * 10000000 / llOutRate;
    REFERENCE_TIME rtEnd = m_rtBase + (m_llDelivered + cFrames) * 10000000 / llOutRate;
    // The stream position moves on whether or not this block gets through.
    m_llDelivered += cFrames;
    IMediaSample* pSample = nullptr;
    HRESULT hr = CAsyncOutput::GetDeliveryBuffer(m_pOutputPin, &pSample, nullptr, nullptr, 0);
    if (FAILED(hr) || pSample == nullptr)
    {
        // Stopped, flushing or decommitted: this block is dropped.
        m_bDiscontinuity = true;
        return;
    }
    BYTE* pData = nullptr;
    const LONG cbBlock = cFrames * m_nBlockAlign;
    if (FAILED(pSample->GetPointer(&pData)) || pSample->GetSize() < cbBlock)
    {
        pSample->Release();
        m_bDiscontinuity = true;
        return;
    }
    WriteFrames(m_Block.data(), m_nChannels, cFrames, pData, m_eFormat, m_nChannels);
    pSample->SetActualDataLength(cbBlock);
    pSample->SetTime(&rtStart, &rtEnd);
    pSample->SetSyncPoint(TRUE);
    pSample->SetDiscontinuity(m_bDiscontinuity ? TRUE : FALSE);
    hr = CAsyncOutput::Deliver(m_pOutputPin, pSample);
    pSample->Release();
    // S_FALSE (downstream wants no more for now) or a failure: the next block marks the
    // gap; the stream goes on.
    m_bDiscontinuity = hr != S_OK;
}
