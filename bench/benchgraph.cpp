// Filter graph runner of the benchmarks.
#include "benchgraph.h"

#include <new>

#include "benchends.h"
#include "benchformat.h"
#include "benchsource.h"
#include "benchsourcepin.h"
#include "nullsink.h"
#include "nullsinkpin.h"

namespace
{

// Longest wait for EC_COMPLETE of one run.
const long g_msRunTimeout = 60000;

}  // namespace

// Builds a source, optional middle filter and sink into a filter graph, then runs it repeatedly
// and reports the source's loop ticks. Init must succeed before RunOnce, which starts the graph,
// waits for its completion event, stops it and checks that every buffer and byte arrived. The
// graph, control and event interfaces are owned here, while the source and sink pointers are
// borrowed from the graph and end with it.
CBenchGraph::CBenchGraph()
    : m_pGraph(nullptr),
      m_pControl(nullptr),
      m_pEvent(nullptr),
      m_pSource(nullptr),
      m_pSink(nullptr),
      m_cBuffers(0),
      m_cFrames(0)
{
}

CBenchGraph::~CBenchGraph()
{
    Teardown();
}

HRESULT CBenchGraph::Add(IBaseFilter* pFilter, LPCWSTR pName)
{
    return m_pGraph->AddFilter(pFilter, pName);
}

HRESULT CBenchGraph::Connect(IBaseFilter* pUp, IBaseFilter* pDown, const CMediaType* pmt)
{
    return ConnectDirectly(m_pGraph, pUp, pDown, pmt);
}

HRESULT CBenchGraph::Init(IBaseFilter* pMiddle, LONG cFrames, LONG cBuffers, BOOL bReuse)
{
    // Drops any earlier graph, so one object can be initialised again. A failed Init leaves its
    // partial state for the next Teardown or the destructor.
    Teardown();
    m_cBuffers = cBuffers;
    m_cFrames = cFrames;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, reinterpret_cast<void**>(&m_pGraph));
    if (FAILED(hr)) return hr;
    hr = m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pControl));
    if (SUCCEEDED(hr))
        hr = m_pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&m_pEvent));
    if (FAILED(hr)) return hr;

    hr = AddBenchEnds(m_pGraph, cFrames, &m_pSource, &m_pSink);
    if (FAILED(hr)) return hr;
    m_pSource->Pin()->SetPushCount(cBuffers);
    m_pSource->Pin()->SetReuseSamples(bReuse);

    if (pMiddle != nullptr)
    {
        hr = Add(pMiddle, L"Middle");
        if (FAILED(hr)) return hr;
    }

    CMediaType mt;
    hr = BuildBenchType(&mt);
    if (SUCCEEDED(hr) && pMiddle != nullptr) hr = Connect(m_pSource, pMiddle, &mt);
    if (SUCCEEDED(hr)) hr = Connect(pMiddle != nullptr ? pMiddle : m_pSource, m_pSink, &mt);
    if (FAILED(hr)) return hr;

    IMediaFilter* pMediaFilter = nullptr;
    hr = m_pGraph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&pMediaFilter));
    if (FAILED(hr)) return hr;
    // Without a clock the graph runs as fast as data flows instead of pacing samples by their time
    // stamps.
    hr = pMediaFilter->SetSyncSource(nullptr);
    pMediaFilter->Release();
    return hr;
}

void CBenchGraph::Teardown()
{
    // Streaming has to end before the interfaces go, since the last graph reference may destroy
    // the filters.
    if (m_pControl != nullptr) m_pControl->Stop();
    if (m_pEvent != nullptr) m_pEvent->Release();
    if (m_pControl != nullptr) m_pControl->Release();
    if (m_pGraph != nullptr) m_pGraph->Release();
    m_pEvent = nullptr;
    m_pControl = nullptr;
    m_pGraph = nullptr;
    m_pSource = nullptr;
    m_pSink = nullptr;
}

void CBenchGraph::DrainEvents()
{
    long lCode = 0;
    LONG_PTR lp1 = 0, lp2 = 0;
    // A timeout of 0 returns at once when the queue is empty, which ends the loop.
    while (m_pEvent->GetEvent(&lCode, &lp1, &lp2, 0) == S_OK)
        m_pEvent->FreeEventParams(lCode, lp1, lp2);
}

HRESULT CBenchGraph::RunOnce(LONGLONG* pllTicks)
{
    if (m_pControl == nullptr || pllTicks == nullptr) return E_UNEXPECTED;
    // An event left from an earlier run, such as its EC_COMPLETE, would otherwise end this run's
    // wait too soon.
    DrainEvents();
    m_pSink->Pin()->ResetCount();
    HRESULT hr = m_pControl->Run();
    if (FAILED(hr)) return hr;
    HRESULT hrRun = VFW_E_TIMEOUT;
    for (;;)
    {
        long lCode = 0;
        LONG_PTR lp1 = 0, lp2 = 0;
        // The limit applies to each wait, not to the whole run, so any other event starts it
        // afresh. If it expires, hrRun keeps VFW_E_TIMEOUT.
        if (m_pEvent->GetEvent(&lCode, &lp1, &lp2, g_msRunTimeout) != S_OK) break;
        m_pEvent->FreeEventParams(lCode, lp1, lp2);
        if (lCode == EC_COMPLETE)
        {
            hrRun = S_OK;
            break;
        }
        if (lCode == EC_ERRORABORT || lCode == EC_USERABORT)
        {
            // EC_ERRORABORT carries the failure code in its first parameter; E_FAIL covers a value
            // that is not a failure.
            hrRun = FAILED(static_cast<HRESULT>(lp1)) ? static_cast<HRESULT>(lp1) : E_FAIL;
            break;
        }
    }
    // Stopped on every outcome, and before the pins' counters are read.
    hr = m_pControl->Stop();
    if (FAILED(hrRun)) return hrRun;
    if (FAILED(hr)) return hr;
    const CBenchSourcePin* pPin = m_pSource->Pin();
    if (FAILED(pPin->LastResult())) return pPin->LastResult();
    // Widened before multiplying: 2,000,000 buffers of 441 frames are 3,528,000,000 bytes, too
    // many for a LONG.
    const LONGLONG cbExpected = static_cast<LONGLONG>(m_cBuffers) * m_cFrames * g_cbBenchFrame;
    if (pPin->Delivered() != m_cBuffers || m_pSink->Pin()->BytesReceived() != cbExpected)
        return E_FAIL;
    *pllTicks = pPin->LoopTicks();
    return S_OK;
}

LONG CBenchGraph::LastFetched() const
{
    return m_pSource != nullptr ? m_pSource->Pin()->Fetched() : 0;
}

LONG CBenchGraph::LastReceived() const
{
    return m_pSink != nullptr ? m_pSink->Pin()->Received() : 0;
}
