// Input pin of CTransformFilter: forwards connection, streaming and flushing to the filter.
#pragma once

#include "baseinputpin.h"

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin
{
    friend class CTransformFilter;

public:
    CTransformInputPin(const WCHAR* pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr,
                       LPCWSTR pName);

    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* Id) override;

    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT CheckMediaType(const CMediaType* mtIn) override;
    HRESULT SetMediaType(const CMediaType* mt) override;

    // [streaming thread] Takes the filter's m_csReceive, then calls the filter.
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                         double dRate) override;
    // [flushing thread] Takes the filter lock, then calls the filter.
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

    HRESULT CheckStreaming() override;

    const CMediaType& CurrentMediaType() const { return m_mt; }

protected:
    CTransformFilter* m_pTransformFilter;
};
