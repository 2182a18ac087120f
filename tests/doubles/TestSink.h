// Test sink without a renderer's timing: records every property of every sample it
// receives and, on request, leaves each sample dirty (all flags and times set, a foreign
// media type, full length) so that a pooled sample comes back stale to its allocator.
// On request it proposes an allocator whose Commit fails on demand.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <vector>

#include "basefilter.h"
#include "critsec.h"
#include "mediatype.h"

class CAllocatorDouble;
class CTestSinkPin;

// {0B1B0E52-4A8C-4A53-9D6E-3C1F1E6A2B04}
extern const CLSID CLSID_DspTestSink;

// What IMediaSample reported for one received sample.
struct SampleRecord
{
    const void* m_pSample = nullptr;  // identity only
    HRESULT m_hrTime = E_FAIL;
    REFERENCE_TIME m_tStart = 0;
    REFERENCE_TIME m_tStop = 0;
    HRESULT m_hrMediaTime = E_FAIL;
    LONGLONG m_llMediaStart = 0;
    LONGLONG m_llMediaStop = 0;
    HRESULT m_hrSyncPoint = E_FAIL;
    HRESULT m_hrPreroll = E_FAIL;
    HRESULT m_hrDiscontinuity = E_FAIL;
    HRESULT m_hrMediaType = E_FAIL;  // GetMediaType: S_OK when a type change is carried
    WORD m_nTypeChannels = 0;        // channels of that type, if it has a WAVEFORMATEX
    long m_cbActual = 0;
    std::vector<BYTE> m_Data;
};

// Receive runs on the upstream thread; records are guarded by m_csRecords, which is
// never held across a call out, so tests may read them from any thread.
class CTestSink : public CBaseFilter
{
public:
    struct Config
    {
        bool m_bDirty = false;            // leave every received sample dirty
        CMediaType m_mtPreferred;         // the pin's one enumerated type; none while GUID_NULL
        WORD m_nChannels = 0;             // accepted channel count; 0 accepts any
        bool m_bHasRequirements = false;  // GetAllocatorRequirements answers m_Requirements
        ALLOCATOR_PROPERTIES m_Requirements = {};
        bool m_bGatedAllocator = false;  // GetAllocator proposes the sink's CAllocatorDouble
        bool m_bGateOnly = false;        // with it, NotifyAllocator refuses any other
    };

    // A new filter with no reference: the caller takes the first through QueryInterface.
    static CTestSink* Make(const Config& config);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    const Config& GetConfig() const { return m_Config; }
    // The allocator GetAllocator proposes with m_bGatedAllocator (borrowed), else null.
    CAllocatorDouble* GatedAllocator() const { return m_pGate; }

    std::vector<SampleRecord> Records();
    LONG EndOfStreamCount();

private:
    friend class CTestSinkPin;
    CTestSink(const Config& config, HRESULT* phr);
    ~CTestSink() override;

    void Record(const SampleRecord& record);
    void RecordEndOfStream();

    CCritSec m_csFilter;
    CCritSec m_csRecords;
    const Config m_Config;
    CTestSinkPin* m_pPin;       // owned
    CAllocatorDouble* m_pGate;  // one reference, with m_bGatedAllocator
    std::vector<SampleRecord> m_Records;
    LONG m_cEndOfStream;
};
