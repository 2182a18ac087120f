// One filter under test in the platform's graph between the hand-pushed test source and
// the recording test sink, with every pin at hand. The tests make the connections they need.
#pragma once

#include <gtest/gtest.h>

#include "TestSource.h"
#include "TestSourcePin.h"
#include "TestSink.h"
#include "TestSinkPin.h"
#include "TestHelpers.h"

class CFilterRig
{
public:
    // Takes the first reference to pObject.
    CFilterRig(CBaseFilter* pObject, const CTestSource::Config& source,
               const CTestSink::Config& sink = CTestSink::Config());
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
    CTestSource* m_pSource = nullptr;  // borrowed from m_pSourceFilter
    CBaseFilter* m_pObject = nullptr;  // borrowed from m_pFilter
    CTestSink* m_pSink = nullptr;      // borrowed from m_pSinkFilter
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
