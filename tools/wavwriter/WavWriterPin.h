// Input pin of CWavWriterFilter: accepts PCM and float audio and passes samples to the file.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "baseinputpin.h"
#include "WavWriterFilter.h"

// Receive and EndOfStream run on the upstream thread under the writer's receive lock.
// Active (filter lock held) opens the file; Inactive decommits, then closes the file
// under the receive lock.
class CWavWriterPin : public CBaseInputPin
{
public:
    CWavWriterPin(CWavWriterFilter* pWriter, CCritSec* pLock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;

    // The connection type; the caller holds the filter lock.
    const CMediaType& ConnectionType() const { return m_mt; }

private:
    CWavWriterFilter* const m_pWriter;  // owner
};
