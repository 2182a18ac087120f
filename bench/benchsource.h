// Source filter of the benchmarks with one CBenchSourcePin.
#pragma once

#include "streams.h"

class CBenchSourcePin;

class CBenchSource : public CBaseFilter
{
public:
    // cFramesPerBuffer frames of the benchmark format in every buffer.
    CBenchSource(LONG cFramesPerBuffer, HRESULT* phr);
    ~CBenchSource() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    CBenchSourcePin* Pin() const { return m_pPin; }  // owned by the filter

private:
    CCritSec m_csFilter;
    CBenchSourcePin* m_pPin;
};
