// One filter under test between the hand-pushed test source and the recording test sink,
// in the graph.
#include "FilterRig.h"

// Puts one source, the filter under test and one sink into a graph and takes them apart again. The
// constructor collects the references and adds the filters but connects nothing, and an early
// return leaves the result at E_FAIL, so Ready() has to be checked before ConnectInput or
// ConnectOutput is used. Those two join one pin directly to another. Both ways of tearing down
// drop the pins first, then the graph, then the filters.
CFilterRig::CFilterRig(CBaseFilter* pObject, const CTestSource::Config& source,
                       const CTestSink::Config& sink)
{
    m_pObject = pObject;
    m_pFilter = TakeFirstReference(pObject);
    m_pSource = CTestSource::Make(source);
    m_pSourceFilter = TakeFirstReference(m_pSource);
    m_pSink = CTestSink::Make(sink);
    m_pSinkFilter = TakeFirstReference(m_pSink);
    if (FAILED(m_Graph.Created()) || !m_pFilter || !m_pSourceFilter || !m_pSinkFilter) return;
    m_pSourceOut = PinOf(m_pSource, 0);
    m_pIn = PinOf(m_pObject, 0);
    m_pOut = PinOf(m_pObject, 1);
    m_pSinkIn = PinOf(m_pSink, 0);
    if (!m_pSourceOut || !m_pIn || !m_pOut || !m_pSinkIn) return;
    m_hrReady = m_Graph.Add(m_pSourceFilter, L"Source");
    if (SUCCEEDED(m_hrReady)) m_hrReady = m_Graph.Add(m_pFilter, L"Filter");
    if (SUCCEEDED(m_hrReady)) m_hrReady = m_Graph.Add(m_pSinkFilter, L"Sink");
}

CFilterRig::~CFilterRig()
{
    ReleasePins();
    m_Graph.Release();
    for (IBaseFilter** ppFilter : {&m_pSourceFilter, &m_pFilter, &m_pSinkFilter})
    {
        if (*ppFilter) (*ppFilter)->Release();
        *ppFilter = nullptr;
    }
}

HRESULT CFilterRig::ConnectInput(const AM_MEDIA_TYPE* pmt)
{
    return m_Graph.Graph2()->ConnectDirect(m_pSourceOut, m_pIn, pmt);
}

HRESULT CFilterRig::ConnectOutput(const AM_MEDIA_TYPE* pmt)
{
    return m_Graph.Graph2()->ConnectDirect(m_pOut, m_pSinkIn, pmt);
}

void CFilterRig::ReleasePins()
{
    for (IPin** ppPin : {&m_pSourceOut, &m_pIn, &m_pOut, &m_pSinkIn})
    {
        if (*ppPin) (*ppPin)->Release();
        *ppPin = nullptr;
    }
}

void CFilterRig::ExpectCleanTeardown()
{
    // A filter's count can reach 0 only once the pin references and the graph's own are gone,
    // hence this order. All three filter pointers must be set on entry; they are nulled at the end
    // so that the destructor does not release them a second time.
    ReleasePins();
    EXPECT_EQ(0u, m_Graph.Release());
    EXPECT_EQ(0u, m_pSourceFilter->Release());
    EXPECT_EQ(0u, m_pFilter->Release());
    EXPECT_EQ(0u, m_pSinkFilter->Release());
    m_pSourceFilter = nullptr;
    m_pFilter = nullptr;
    m_pSinkFilter = nullptr;
}

std::vector<BYTE> RampData(long cSamples, SHORT nFirst)
{
    std::vector<BYTE> data(static_cast<size_t>(cSamples) * 2);
    for (long i = 0; i < cSamples; i++)
    {
        // The value wraps at 16 bits: from nFirst 0, sample 338 is 32786, stored low byte first as
        // 12 80 (hex), which reads back as -32750.
        const USHORT v = static_cast<USHORT>(nFirst + i * 97);
        data[2 * i] = static_cast<BYTE>(v & 0xff);
        data[2 * i + 1] = static_cast<BYTE>(v >> 8);
    }
    return data;
}
