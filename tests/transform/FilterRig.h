// One filter under test in the platform's graph between a manual source and a probe
// sink, with every pin at hand. The tests make the connections they need.
#pragma once

#include <gtest/gtest.h>

#include "ManualSource.h"
#include "ManualSourcePin.h"
#include "ProbeSink.h"
#include "ProbeSinkPin.h"
#include "TestHelpers.h"

class CFilterRig
{
public:
    // Takes the first reference to pObject.
    CFilterRig(CBaseFilter* pObject, const CManualSource::Config& source,
               const CProbeSink::Config& sink = CProbeSink::Config());
    ~CFilterRig();
    CFilterRig(const CFilterRig&) = delete;
    CFilterRig& operator=(const CFilterRig&) = delete;

    // S_OK once the graph, the three filters and their pins are all there.
    HRESULT Ready() const { return m_hrReady; }

    HRESULT ConnectInput(const AM_MEDIA_TYPE* pmt = nullptr);
    HRESULT ConnectOutput(const AM_MEDIA_TYPE* pmt = nullptr);

    // Releases the pins, the graph and the filters, expecting each final count to be 0.
    void ExpectCleanTeardown();

    CTestGraph m_Graph;
    CManualSource* m_pSource = nullptr;  // borrowed from m_pSourceFilter
    CBaseFilter* m_pObject = nullptr;    // borrowed from m_pFilter
    CProbeSink* m_pSink = nullptr;       // borrowed from m_pSinkFilter
    IBaseFilter* m_pSourceFilter = nullptr;
    IBaseFilter* m_pFilter = nullptr;
    IBaseFilter* m_pSinkFilter = nullptr;
    IPin* m_pSourceOut = nullptr;
    IPin* m_pIn = nullptr;
    IPin* m_pOut = nullptr;
    IPin* m_pSinkIn = nullptr;

private:
    void ReleasePins();

    HRESULT m_hrReady = E_FAIL;
};

// A block of interleaved 16-bit ramp samples, starting at value nFirst.
std::vector<BYTE> RampData(long cSamples, SHORT nFirst = 0);
