// Test source without a thread: the test itself pushes each sample, with exactly the
// properties it chooses, through the output pin on its own thread.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "basefilter.h"
#include "critsec.h"
#include "mediatype.h"

class CTestSourcePin;

// {0B1B0E52-4A8C-4A53-9D6E-3C1F1E6A2B03}
extern const CLSID CLSID_DspTestSource;

class CTestSource : public CBaseFilter
{
public:
    struct Config
    {
        CMediaType m_mt;  // the one type offered and accepted
        LONG m_cbBuffer = 4096;
        LONG m_cBuffers = 2;
        bool m_bReadOnly = false;      // NotifyAllocator(..., TRUE)
        bool m_bOwnAllocator = false;  // never use the peer's allocator
    };

    // A new filter with no reference: the caller takes the first through QueryInterface.
    static CTestSource* Make(const Config& config);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    // Borrowed; lives as long as the filter.
    CTestSourcePin* OutputPin() const { return m_pPin; }
    const Config& GetConfig() const { return m_Config; }

private:
    CTestSource(const Config& config, HRESULT* phr);
    ~CTestSource() override;

    CCritSec m_csFilter;
    const Config m_Config;
    CTestSourcePin* m_pPin;  // owned
};
