// Test converting filter: 16-bit PCM stereo in, the mean of both channels as 16-bit PCM
// mono out, through output buffers of its own size and count.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "StreamingCounters.h"
#include "transformfilter.h"

// {0B1B0E52-4A8C-4A53-9D6E-3C1F1E6A2B02}
extern const CLSID CLSID_DspStereoToMonoTest;

// Counters are written on the streaming, flushing and application threads and may be
// read from any thread.
class CStereoToMonoFilter : public CTransformFilter
{
public:
    struct Config
    {
        LONG m_cbOutputBuffer = 8192;
        LONG m_cOutputBuffers = 1;  // one buffer: each output sample is the previous one again
        LONG m_nDropEvery = 0;      // Transform answers S_FALSE for every nth sample
    };

    // A new filter with no reference: the caller takes the first through QueryInterface.
    static CStereoToMonoFilter* Make(const Config& config, LPUNKNOWN pUnkOuter = nullptr);

    // cbIn bytes of interleaved 16-bit stereo into cbIn / 2 bytes of mono: (L + R) / 2,
    // truncated toward zero.
    static void Downmix(const BYTE* pIn, long cbIn, BYTE* pOut);

    HRESULT CheckInputType(const CMediaType* mtIn) override;
    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
    HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT EndOfStream() override;
    HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
    HRESULT AlterQuality(Quality q) override;

    StreamingCounters m_Counts;

private:
    CStereoToMonoFilter(const Config& config, LPUNKNOWN pUnkOuter);

    const Config m_Config;
};
