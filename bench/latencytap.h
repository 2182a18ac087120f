// A pass-through in-place filter that notes when each sample passes: its media times,
// the graph's stream time and the performance counter at that moment. Two of them, one
// before a filter and one before the renderer, show what the filter adds.
#pragma once

#include <atomic>

#include "streams.h"

struct STapRecord
{
    REFERENCE_TIME m_rtStart = 0;   // the sample's start time; -1: none
    REFERENCE_TIME m_rtStop = 0;    // its stop time; -1: none
    REFERENCE_TIME m_rtStream = 0;  // the stream time on arrival; -1: not running or no clock
    LONGLONG m_llCounter = 0;       // QueryPerformanceCounter on arrival
};

class CLatencyTap : public CTransInPlaceFilter
{
public:
    static const LONG kMaxRecords = 8192;

    explicit CLatencyTap(HRESULT* phr);

    // Audio with a wave format block.
    HRESULT CheckInputType(const CMediaType* pmt) override;
    using CTransInPlaceFilter::Transform;
    // [streaming thread] Notes the sample and leaves it as it is.
    HRESULT Transform(IMediaSample* pSample) override;

    // [graph stopped] The records so far, in arrival order; the table is fixed and
    // samples beyond it are not noted.
    LONG Count() const { return m_cRecords.load(); }
    const STapRecord& Record(LONG i) const { return m_Records[i]; }
    // [graph stopped] Forgets the records.
    void Clear() { m_cRecords.store(0); }

private:
    STapRecord m_Records[kMaxRecords];
    std::atomic<LONG> m_cRecords{0};
};
