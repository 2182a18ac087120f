// Input pin of CRecordingSink: type checks, allocator answers, and the streaming calls
// passed to the filter's records.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "baseinputpin.h"
#include "RecordingSink.h"

// Receive and EndOfStream run on the upstream thread under the sink's receive lock;
// BeginFlush and EndFlush take the filter lock, and BeginFlush then waits for the receive
// lock so that no Receive is in progress when it returns.
class CRecordingSinkPin : public CBaseInputPin
{
public:
    CRecordingSinkPin(CRecordingSink* pSink, CCritSec* pLock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;

    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                         double dRate) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;

private:
    CRecordingSink* const m_pSink;  // owner
    WORD m_nBlockAlign;             // of the connection type
    DWORD m_nSamplesPerSec;
};
