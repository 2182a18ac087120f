// Test in-place filter: negates every 16-bit PCM sample in place, counts the calls the
// transform layer makes into it, and can drop samples or fail to start.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "StreamingCounters.h"
#include "transinplacefilter.h"

// {0B1B0E52-4A8C-4A53-9D6E-3C1F1E6A2B01}
extern const CLSID CLSID_DspPassThroughTest;

// Counters are written on the streaming, flushing and application threads and may be
// read from any thread.
class CPassThroughFilter : public CTransInPlaceFilter
{
public:
    struct Config
    {
        bool m_bModifiesData = true;
        LONG m_nDropEvery = 0;  // Transform answers S_FALSE for every nth sample
    };

    // A new filter with no reference: the caller takes the first through QueryInterface.
    static CPassThroughFilter* Make(const Config& config, LPUNKNOWN pUnkOuter = nullptr);

    // cb bytes of 16-bit samples, each replaced by its negation (wrapping at -32768).
    static void Negate(BYTE* pData, long cb);

    HRESULT CheckInputType(const CMediaType* pmt) override;
    using CTransInPlaceFilter::Transform;
    HRESULT Transform(IMediaSample* pSample) override;
    HRESULT Receive(IMediaSample* pSample) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT EndOfStream() override;
    HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
    HRESULT AlterQuality(Quality q) override;

    // Borrowed, or null.
    IMemAllocator* InputAllocator() const;
    IMemAllocator* OutputAllocator() const;

    StreamingCounters m_Counts;

private:
    CPassThroughFilter(const Config& config, LPUNKNOWN pUnkOuter, HRESULT* phr);

    const Config m_Config;
    IMediaSample* m_pReceived;  // the sample in Receive; identity only
};
