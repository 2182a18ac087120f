// An echo, asynchronous: the input plus half of itself 250 ms later, delivered in blocks of
// 512 frames from a thread of its own, then the echo's tail and the end of stream. 16-bit
// PCM or 32-bit float, mono or stereo, at the catalogue's rates; the output keeps the input's
// format. No state, no pages.
#include "PlugInBases.h"

// {461D7557-CC4E-45A3-B8E3-A07060B1E0EB}
static const CLSID CLSID_Echo = {
    0x461D7557, 0xCC4E, 0x45A3, {0xB8, 0xE3, 0xA0, 0x70, 0x60, 0xB1, 0xE0, 0xEB}};

namespace
{
const LONG kBlockFrames = 512;
const LONG kMaxChannels = 2;
const LONG kQueueFrames = 16384;     // input waiting for the worker
const LONG kMaxDelayFrames = 12000;  // 250 ms at 48 kHz
const float kEchoLevel = 0.5f;

WORD EncodingOf(const WAVEFORMATEX* pwfx)
{
    WORD wTag = pwfx->wFormatTag;
    if (wTag == WAVE_FORMAT_EXTENSIBLE && pwfx->cbSize >= 22)
    {
        wTag =
            static_cast<WORD>(reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(pwfx)->SubFormat.Data1);
    }
    if (wTag == WAVE_FORMAT_PCM && pwfx->wBitsPerSample == 16) return WAVE_FORMAT_PCM;
    if (wTag == WAVE_FORMAT_IEEE_FLOAT && pwfx->wBitsPerSample == 32) return WAVE_FORMAT_IEEE_FLOAT;
    return 0;
}

bool IsCatalogueRate(DWORD nRate)
{
    return nRate == 11025 || nRate == 22050 || nRate == 44100 || nRate == 48000;
}
}  // namespace

// Threads. ProcessSample and NotifyEndOfStream come on the streaming thread, Start- and
// StopProcessing on the application or flushing thread, never overlapping. The worker
// runs from StartProcessing to StopProcessing and alone uses the delay line and the output
// pin. m_Lock guards the queue and the flags; nobody holds it while calling the pin.
// StopProcessing wakes the worker and waits for it, so no delivery is in progress once it
// returns.
class CEcho final : public CAsyncProcessorBase<CEcho>
{
public:
    CEcho()
    {
        InitializeSRWLock(&m_Lock);
        InitializeConditionVariable(&m_cvWork);
        InitializeConditionVariable(&m_cvSpace);
    }

    ~CEcho() { StopWorker(); }

    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX* pwfx) override
    {
        return EncodingOf(pwfx) != 0 && pwfx->nChannels >= 1 && pwfx->nChannels <= kMaxChannels &&
               IsCatalogueRate(pwfx->nSamplesPerSec);
    }

    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX* pwfx) override
    {
        if (!CheckInputFormat(pwfx)) return FALSE;
        m_wEncoding = EncodingOf(pwfx);
        m_nChannels = pwfx->nChannels;
        m_nRate = pwfx->nSamplesPerSec;
        return TRUE;
    }

    BOOL STDMETHODCALLTYPE CheckOutputFormat(const WAVEFORMATEX* pwfxOut) override
    {
        return EncodingOf(pwfxOut) != 0;
    }

    // The output is the input's format.
    BOOL STDMETHODCALLTYPE CheckFormatPair(const WAVEFORMATEX* pwfxIn,
                                           const WAVEFORMATEX* pwfxOut) override
    {
        return CheckInputFormat(pwfxIn) && EncodingOf(pwfxIn) == EncodingOf(pwfxOut) &&
               pwfxIn->nChannels == pwfxOut->nChannels &&
               pwfxIn->nSamplesPerSec == pwfxOut->nSamplesPerSec;
    }

    BOOL STDMETHODCALLTYPE SetOutputFormat(const WAVEFORMATEX* pwfxOut) override
    {
        return EncodingOf(pwfxOut) == m_wEncoding && pwfxOut->nChannels == m_nChannels &&
               pwfxOut->nSamplesPerSec == m_nRate;
    }

    // Every delivery is one block, whatever the upstream buffers hold.
    BOOL STDMETHODCALLTYPE GetOutputBufferFrames(LONG, LONG* pcOutputFrames) override
    {
        *pcOutputFrames = kBlockFrames;
        return TRUE;
    }

    BOOL STDMETHODCALLTYPE StartProcessing() override
    {
        StopWorker();
        m_cQueued = 0;
        m_iQueueRead = 0;
        m_bEndOfStream = false;
        m_bStop = false;
        m_cDelay = static_cast<LONG>(m_nRate / 4);
        for (LONG i = 0; i < kMaxDelayFrames * kMaxChannels; ++i) m_fDelay[i] = 0.0f;
        m_iDelay = 0;
        m_llDelivered = 0;
        m_hWorker = CreateThread(nullptr, 0, WorkerEntry, this, 0, nullptr);
        return m_hWorker != nullptr;
    }

    BOOL STDMETHODCALLTYPE StopProcessing() override
    {
        StopWorker();
        return TRUE;
    }

    // Copies the sample's frames into the queue (as float), waiting for room while the
    // worker catches up. The sample is not kept.
    BOOL STDMETHODCALLTYPE ProcessSample(IMediaSample* pSample) override
    {
        BYTE* pData = nullptr;
        if (FAILED(pSample->GetPointer(&pData))) return FALSE;
        const LONG cbFrame = m_nChannels * (m_wEncoding == WAVE_FORMAT_PCM ? 2 : 4);
        const LONG cFrames = pSample->GetActualDataLength() / cbFrame;
        for (LONG iDone = 0; iDone < cFrames;)
        {
            AcquireSRWLockExclusive(&m_Lock);
            while (m_cQueued == kQueueFrames && !m_bStop)
            {
                SleepConditionVariableSRW(&m_cvSpace, &m_Lock, INFINITE, 0);
            }
            if (m_bStop)
            {
                ReleaseSRWLockExclusive(&m_Lock);
                return TRUE;
            }
            for (; iDone < cFrames && m_cQueued < kQueueFrames; ++iDone, ++m_cQueued)
            {
                const LONG iSlot = (m_iQueueRead + m_cQueued) % kQueueFrames;
                for (LONG c = 0; c < m_nChannels; ++c)
                {
                    m_fQueue[iSlot * kMaxChannels + c] = ReadSample(pData, iDone * m_nChannels + c);
                }
            }
            ReleaseSRWLockExclusive(&m_Lock);
            WakeConditionVariable(&m_cvWork);
        }
        return TRUE;
    }

    // The worker delivers the rest, the tail and the end of stream; this returns at once.
    BOOL STDMETHODCALLTYPE NotifyEndOfStream() override
    {
        AcquireSRWLockExclusive(&m_Lock);
        m_bEndOfStream = true;
        ReleaseSRWLockExclusive(&m_Lock);
        WakeConditionVariable(&m_cvWork);
        return TRUE;
    }

private:
    static DWORD WINAPI WorkerEntry(void* pThis)
    {
        static_cast<CEcho*>(pThis)->WorkerLoop();
        return 0;
    }

    void WorkerLoop()
    {
        float* fBlock = m_fBlock;
        for (;;)
        {
            // Take one block of input, or at the end what is left.
            AcquireSRWLockExclusive(&m_Lock);
            while (!m_bStop && m_cQueued < kBlockFrames && !m_bEndOfStream)
            {
                SleepConditionVariableSRW(&m_cvWork, &m_Lock, INFINITE, 0);
            }
            if (m_bStop)
            {
                ReleaseSRWLockExclusive(&m_Lock);
                return;
            }
            const LONG cTaken = m_cQueued < kBlockFrames ? m_cQueued : kBlockFrames;
            for (LONG i = 0; i < cTaken; ++i)
            {
                const LONG iSlot = (m_iQueueRead + i) % kQueueFrames;
                for (LONG c = 0; c < m_nChannels; ++c)
                {
                    fBlock[i * m_nChannels + c] = m_fQueue[iSlot * kMaxChannels + c];
                }
            }
            m_iQueueRead = (m_iQueueRead + cTaken) % kQueueFrames;
            m_cQueued -= cTaken;
            const bool bLast = m_bEndOfStream && m_cQueued == 0;
            ReleaseSRWLockExclusive(&m_Lock);
            WakeConditionVariable(&m_cvSpace);

            if (cTaken > 0) DeliverBlock(fBlock, cTaken);
            if (!bLast) continue;
            // The tail: the echo of the last 250 ms, fed with silence, then the end.
            for (LONG cTail = 0; cTail < m_cDelay && !StopAsked();)
            {
                const LONG cFrames =
                    m_cDelay - cTail < kBlockFrames ? m_cDelay - cTail : kBlockFrames;
                for (LONG i = 0; i < cFrames * m_nChannels; ++i) fBlock[i] = 0.0f;
                DeliverBlock(fBlock, cFrames);
                cTail += cFrames;
            }
            CAsyncOutput::DeliverEndOfStream(m_pOutputPin);
            // Nothing more comes until StopProcessing.
            AcquireSRWLockExclusive(&m_Lock);
            while (!m_bStop) SleepConditionVariableSRW(&m_cvWork, &m_Lock, INFINITE, 0);
            ReleaseSRWLockExclusive(&m_Lock);
            return;
        }
    }

    // Adds the echo to cFrames frames of fBlock and delivers them as one timed sample. A
    // refused delivery (stopping, flushing) drops the block.
    void DeliverBlock(float* fBlock, LONG cFrames)
    {
        for (LONG i = 0; i < cFrames; ++i)
        {
            for (LONG c = 0; c < m_nChannels; ++c)
            {
                float& fDelayed = m_fDelay[m_iDelay * kMaxChannels + c];
                const float fIn = fBlock[i * m_nChannels + c];
                const float fOut = fIn + kEchoLevel * fDelayed;
                fDelayed = fIn;
                fBlock[i * m_nChannels + c] = fOut;
            }
            m_iDelay = (m_iDelay + 1) % m_cDelay;
        }
        IMediaSample* pSample = nullptr;
        if (FAILED(CAsyncOutput::GetDeliveryBuffer(m_pOutputPin, &pSample, nullptr, nullptr, 0)))
        {
            return;
        }
        BYTE* pData = nullptr;
        const LONG cbFrame = m_nChannels * (m_wEncoding == WAVE_FORMAT_PCM ? 2 : 4);
        if (SUCCEEDED(pSample->GetPointer(&pData)) && pSample->GetSize() >= cFrames * cbFrame)
        {
            for (LONG i = 0; i < cFrames * m_nChannels; ++i) WriteSample(pData, i, fBlock[i]);
            REFERENCE_TIME rtStart = m_llDelivered * 10000000 / m_nRate;
            REFERENCE_TIME rtEnd = (m_llDelivered + cFrames) * 10000000 / m_nRate;
            pSample->SetActualDataLength(cFrames * cbFrame);
            pSample->SetTime(&rtStart, &rtEnd);
            pSample->SetDiscontinuity(m_llDelivered == 0 ? TRUE : FALSE);
            CAsyncOutput::Deliver(m_pOutputPin, pSample);
        }
        pSample->Release();
        m_llDelivered += cFrames;
    }

    float ReadSample(const BYTE* pData, LONG i) const
    {
        if (m_wEncoding == WAVE_FORMAT_IEEE_FLOAT) return reinterpret_cast<const float*>(pData)[i];
        return reinterpret_cast<const short*>(pData)[i] / 32768.0f;
    }

    void WriteSample(BYTE* pData, LONG i, float fValue) const
    {
        if (m_wEncoding == WAVE_FORMAT_IEEE_FLOAT)
        {
            reinterpret_cast<float*>(pData)[i] = fValue;
            return;
        }
        float fScaled = fValue * 32768.0f;
        fScaled = fScaled > 32767.0f ? 32767.0f : fScaled < -32768.0f ? -32768.0f : fScaled;
        reinterpret_cast<short*>(pData)[i] = static_cast<short>(fScaled);
    }

    bool StopAsked()
    {
        AcquireSRWLockShared(&m_Lock);
        const bool bStop = m_bStop;
        ReleaseSRWLockShared(&m_Lock);
        return bStop;
    }

    void StopWorker()
    {
        if (m_hWorker == nullptr) return;
        AcquireSRWLockExclusive(&m_Lock);
        m_bStop = true;
        ReleaseSRWLockExclusive(&m_Lock);
        WakeAllConditionVariable(&m_cvWork);
        WakeAllConditionVariable(&m_cvSpace);
        WaitForSingleObject(m_hWorker, INFINITE);
        CloseHandle(m_hWorker);
        m_hWorker = nullptr;
    }

    // Formats: set while stopped.
    WORD m_wEncoding = 0;
    WORD m_nChannels = 1;
    DWORD m_nRate = 44100;

    // The queue and the flags, under m_Lock.
    SRWLOCK m_Lock;
    CONDITION_VARIABLE m_cvWork;   // input queued, end of stream, or stop
    CONDITION_VARIABLE m_cvSpace;  // room in the queue, or stop
    float m_fQueue[kQueueFrames * kMaxChannels];
    LONG m_cQueued = 0;
    LONG m_iQueueRead = 0;
    bool m_bEndOfStream = false;
    bool m_bStop = false;
    HANDLE m_hWorker = nullptr;

    // The worker's alone: the block being delivered (a member, not 4 KB of the thread's
    // stack) and the delay line.
    float m_fBlock[kBlockFrames * kMaxChannels];
    float m_fDelay[kMaxDelayFrames * kMaxChannels];
    LONG m_cDelay = 1;
    LONG m_iDelay = 0;
    LONGLONG m_llDelivered = 0;
};

namespace
{
// The factory and its hand-over to the library, both while the DLL loads.
CAsyncFactoryOf<CEcho> g_Factory(CLSID_Echo, L"Echo",
                                 L"Adds a 250 ms echo, delivered in 512-frame blocks");
[[maybe_unused]] const long g_hrAdded = CActiveMovieManager::AddFactory(&g_Factory);
}  // namespace
