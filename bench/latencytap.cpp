// The timing tap's notes.
#include "latencytap.h"

namespace
{
// {8C0F5E2B-41D7-4A63-9E1A-6B52C7D90F34}
const CLSID g_clsidLatencyTap = {
    0x8C0F5E2B, 0x41D7, 0x4A63, {0x9E, 0x1A, 0x6B, 0x52, 0xC7, 0xD9, 0x0F, 0x34}};
}  // namespace

// The final false tells the base class that samples are only read, so it need not insist on a
// writable buffer.
CLatencyTap::CLatencyTap(HRESULT* phr)
    : CTransInPlaceFilter(L"Latency tap", nullptr, g_clsidLatencyTap, phr, false)
{
}

HRESULT CLatencyTap::CheckInputType(const CMediaType* pmt)
{
    if (pmt == nullptr) return E_POINTER;
    // The subtype is not examined, so compressed audio passes too if its format block is long
    // enough.
    if (*pmt->Type() != MEDIATYPE_Audio || pmt->FormatLength() < sizeof(PCMWAVEFORMAT) ||
        pmt->Format() == nullptr)
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CLatencyTap::Transform(IMediaSample* pSample)
{
    STapRecord record;
    // Read before the other queries so that their cost stays out of the arrival time.
    QueryPerformanceCounter(reinterpret_cast<LARGE_INTEGER*>(&record.m_llCounter));
    // Stream time means something only while running: paused, the start time is not set.
    if (m_State != State_Running || FAILED(StreamTime(record.m_rtStream))) record.m_rtStream = -1;
    if (FAILED(pSample->GetTime(&record.m_rtStart, &record.m_rtStop)))
    {
        record.m_rtStart = -1;
        record.m_rtStop = -1;
    }
    const LONG i = m_cRecords.load();
    if (i < kMaxRecords)
    {
        m_Records[i] = record;
        // Stored after the record is filled, so a reader that loads the count first finds complete
        // entries below it. Load and store are separate steps, which relies on one thread
        // delivering samples.
        m_cRecords.store(i + 1);
    }
    return S_OK;
}
