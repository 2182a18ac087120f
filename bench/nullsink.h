// Renderer of the benchmarks: one CNullSinkPin, marked as a renderer so that the graph
// waits for its EC_COMPLETE.
#pragma once

#include "streams.h"

class CNullSinkPin;

class CNullSink : public CBaseFilter, public IAMFilterMiscFlags
{
public:
    explicit CNullSink(HRESULT* phr);
    ~CNullSink() override;

    DECLARE_IUNKNOWN

    // Adds IAMFilterMiscFlags.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    CNullSinkPin* Pin() const { return m_pPin; }  // owned by the filter

private:
    CCritSec m_csFilter;
    CNullSinkPin* m_pPin;
};
