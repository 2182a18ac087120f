// Processor of the block processor example, an asynchronous plug-in: input samples are
// queued by ProcessSample; a worker thread of its own halves the rate with the
// band-limited resampler and delivers fixed-size blocks through the output pin, then,
// after NotifyEndOfStream, the remainder and the end of stream.
#pragma once

#include <windows.h>

#include <atomic>
#include <vector>

#include "PlugInBases.h"
#include "SampleFormat.h"
#include "SincResampler.h"

// Threads. ProcessSample and NotifyEndOfStream come on the streaming thread, Start- and
// StopProcessing on the application or flushing thread, never overlapping (the filter's
// receive lock). The worker runs from StartProcessing to StopProcessing and alone uses
// the resampler and the output pin. m_Lock guards the queue and the flags below it;
// neither side holds it while calling the pin or converting audio.
//
// Delivery goes through CAsyncOutput, which holds for plug-ins of either compiler. A
// failed delivery (the filter stopped, flushing, or downstream refusing) drops that block
// and the worker goes on, so that a producer waiting for room in the queue is never left
// waiting; StopProcessing wakes and joins the worker.
class CBlockDecimator final : public CAsyncProcessorBase<CBlockDecimator>
{
public:
    CBlockDecimator();
    ~CBlockDecimator();

    // IPlugInProcessor: formats, start and stop; no pages, no state and no tail (the
    // worker delivers the rest itself), which are the base's.
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE StartProcessing() override;
    BOOL STDMETHODCALLTYPE StopProcessing() override;

    // IAsyncProcessor; the base keeps the output pin (m_pOutputPin) for the worker.
    BOOL STDMETHODCALLTYPE CheckOutputFormat(const WAVEFORMATEX* pwfxOut) override;
    BOOL STDMETHODCALLTYPE CheckFormatPair(const WAVEFORMATEX* pwfxIn,
                                           const WAVEFORMATEX* pwfxOut) override;
    BOOL STDMETHODCALLTYPE SetOutputFormat(const WAVEFORMATEX* pwfxOut) override;
    BOOL STDMETHODCALLTYPE GetOutputBufferFrames(LONG cInputFrames, LONG* pcOutputFrames) override;
    BOOL STDMETHODCALLTYPE ProcessSample(IMediaSample* pSample) override;
    BOOL STDMETHODCALLTYPE NotifyEndOfStream() override;

private:
    static DWORD WINAPI WorkerEntry(void* pThis);
    void WorkerLoop();
    // Moves queued input into the resampler; false once the worker is to stop.
    bool TakeInput(bool* pbEndOfStream);
    // Fills the block from the resampler and delivers every full block (and, at the end,
    // the rest).
    void DeliverReady(bool bEnd);
    // One block of cFrames frames from m_Block through the pin.
    void DeliverBlock(LONG cFrames);
    void StopWorker();

    // Formats: set while stopped.
    ESampleFormat m_eFormat;
    WORD m_nChannels;
    DWORD m_nInRate;
    WORD m_nBlockAlign;
    bool m_bOutputSet;

    // The worker and its queue.
    HANDLE m_hWorker;
    SRWLOCK m_Lock;
    CONDITION_VARIABLE m_cvWork;   // queued input, end of stream, or stop
    CONDITION_VARIABLE m_cvSpace;  // room in the queue, or stop
    std::vector<float> m_Queue;    // interleaved float frames, m_cQueued of them
    LONG m_cQueueCapacity;
    LONG m_cQueued;
    bool m_bStop;
    bool m_bEndOfStream;
    bool m_bStreaming;  // streaming side: between start and stop

    // Streaming side only.
    std::vector<float> m_Incoming;  // one chunk converted from a sample
    bool m_bFirstSample;
    // Written by the streaming side before the first input reaches the queue; read by the
    // worker after it took that input under m_Lock.
    REFERENCE_TIME m_rtBase;

    // Worker only.
    CSincResampler m_Resampler;
    std::vector<float> m_Taken;  // input moved out of the queue
    std::vector<float> m_Block;  // the block being filled
    LONG m_cBlockFilled;
    LONGLONG m_llDelivered;  // output frames delivered or dropped since start
    bool m_bDiscontinuity;
};
