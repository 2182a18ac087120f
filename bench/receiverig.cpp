// Direct-drive rig for one transform filter.
#include "receiverig.h"

#include <new>

#include "benchclock.h"
#include "benchends.h"
#include "benchformat.h"
#include "benchsource.h"
#include "benchsourcepin.h"
#include "nullsink.h"
#include "nullsinkpin.h"

// Connects one filter between a bench source and a sink, pauses that graph, and then calls the
// filter from the caller's own thread. Init takes samples from the source's allocator and keeps
// them, and the timing methods cycle through that small set. TimeReceive measures the filter with
// its delivery, TimeDirect the processor alone and TimeSinkReceive the last hop alone, so their
// differences show where time goes. Everything depends on a successful Init. Teardown undoes it
// and also cleans up after one that stopped halfway.
CReceiveRig::CReceiveRig()
    : m_pGraph(nullptr),
      m_pControl(nullptr),
      m_pSource(nullptr),
      m_pSink(nullptr),
      m_pFilter(nullptr),
      m_pInput(nullptr),
      m_pSinkInput(nullptr),
      m_apSamples(),
      m_apBuffers(),
      m_cSamples(0),
      m_cFrames(0)
{
}

CReceiveRig::~CReceiveRig()
{
    Teardown();
}

HRESULT CReceiveRig::Add(IBaseFilter* pFilter, LPCWSTR pName)
{
    return m_pGraph->AddFilter(pFilter, pName);
}

HRESULT CReceiveRig::Connect(IBaseFilter* pUp, IBaseFilter* pDown, const CMediaType* pmt)
{
    return ConnectDirectly(m_pGraph, pUp, pDown, pmt);
}

// An early return leaves whatever was built so far in the members; the next Init or the destructor
// releases it through Teardown.
HRESULT CReceiveRig::Init(IBaseFilter* pFilter, LONG cFrames, IMemAllocator* pSinkAllocator)
{
    // Checked before Teardown, so a null filter leaves an existing rig as it was.
    if (pFilter == nullptr) return E_POINTER;
    Teardown();
    m_cFrames = cFrames;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, reinterpret_cast<void**>(&m_pGraph));
    if (FAILED(hr)) return hr;
    hr = m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pControl));
    if (FAILED(hr)) return hr;

    hr = AddBenchEnds(m_pGraph, cFrames, &m_pSource, &m_pSink);
    if (FAILED(hr)) return hr;
    // Has to come before the connections, because allocators are negotiated while pins connect.
    m_pSink->Pin()->OfferOwnAllocator(pSinkAllocator);

    hr = Add(pFilter, L"Filter");
    if (FAILED(hr)) return hr;
    // Stored without a reference of its own, as the graph holds the filter from AddFilter until it
    // is released.
    m_pFilter = pFilter;

    CMediaType mt;
    hr = BuildBenchType(&mt);
    if (SUCCEEDED(hr)) hr = Connect(m_pSource, m_pFilter, &mt);
    if (SUCCEEDED(hr)) hr = Connect(m_pFilter, m_pSink, &mt);
    if (FAILED(hr)) return hr;

    IPin* pIn = nullptr;
    hr = FindPinByDirection(m_pFilter, PINDIR_INPUT, &pIn);
    if (FAILED(hr)) return hr;
    hr = pIn->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInput));
    pIn->Release();
    if (FAILED(hr)) return hr;
    hr = m_pSink->Pin()->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pSinkInput));
    if (FAILED(hr)) return hr;

    IMediaFilter* pMediaFilter = nullptr;
    hr = m_pGraph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&pMediaFilter));
    if (FAILED(hr)) return hr;
    hr = pMediaFilter->SetSyncSource(nullptr);
    pMediaFilter->Release();
    // Pausing commits the allocators; GetBuffer on an allocator that is not committed fails.
    if (SUCCEEDED(hr)) hr = m_pControl->Pause();
    if (FAILED(hr)) return hr;
    OAFilterState state = State_Stopped;
    hr = m_pControl->GetState(5000, &state);
    if (FAILED(hr)) return hr;
    // GetState may return a success code while the change of state is still under way, so the
    // state itself is compared too.
    if (state != State_Paused) return VFW_E_WRONG_STATE;

    IMemAllocator* pAlloc = m_pSource->Pin()->Allocator();
    if (pAlloc == nullptr) return VFW_E_NO_ALLOCATOR;
    ALLOCATOR_PROPERTIES props = {};
    hr = pAlloc->GetProperties(&props);
    if (FAILED(hr)) return hr;
    // Never asks for more samples than the allocator has, since GetBuffer would then wait for one
    // that this thread itself holds. With 8 buffers it takes 4, with 2 it takes 2.
    const LONG cWanted = props.cBuffers < kMaxSamples ? props.cBuffers : kMaxSamples;
    const LONG cbData = cFrames * g_cbBenchFrame;
    for (LONG i = 0; i < cWanted; ++i)
    {
        hr = pAlloc->GetBuffer(&m_apSamples[i], nullptr, nullptr, 0);
        if (FAILED(hr)) return hr;
        // Counted as soon as the sample is held, so Teardown releases it even if one of the next
        // calls fails.
        ++m_cSamples;
        hr = m_apSamples[i]->GetPointer(&m_apBuffers[i]);
        if (SUCCEEDED(hr)) hr = m_apSamples[i]->SetActualDataLength(cbData);
        if (FAILED(hr)) return hr;
        SHORT* ps = reinterpret_cast<SHORT*>(m_apBuffers[i]);
        // Fills 2 * cFrames shorts, that is stereo 16-bit frames, with a pattern that depends on
        // the buffer. Entry 0 is -16000 in buffer 0 and -7271 in buffer 1.
        for (LONG j = 0; j < 2 * cFrames; ++j)
            ps[j] = static_cast<SHORT>(((j * 7919 + i * 104729) % 32000) - 16000);
    }
    return m_cSamples > 0 ? S_OK : VFW_E_NO_ALLOCATOR;
}

// Gives the held samples back first, so the allocator has them again when stopping decommits it.
// Each pointer is checked or counted, so a second call does nothing.
void CReceiveRig::Teardown()
{
    for (LONG i = 0; i < m_cSamples; ++i)
    {
        m_apSamples[i]->Release();
        m_apSamples[i] = nullptr;
        m_apBuffers[i] = nullptr;
    }
    m_cSamples = 0;
    if (m_pControl != nullptr) m_pControl->Stop();
    if (m_pSinkInput != nullptr) m_pSinkInput->Release();
    if (m_pInput != nullptr) m_pInput->Release();
    if (m_pControl != nullptr) m_pControl->Release();
    if (m_pGraph != nullptr) m_pGraph->Release();
    m_pSinkInput = nullptr;
    m_pInput = nullptr;
    m_pControl = nullptr;
    m_pGraph = nullptr;
    // These three are borrowed from the graph, so they are cleared without a Release.
    m_pFilter = nullptr;
    m_pSink = nullptr;
    m_pSource = nullptr;
}

// Cycles through the held samples, so with 4 of them the fifth call sends the first sample again.
HRESULT CReceiveRig::TimeReceive(LONG cBuffers, LONGLONG* pllTicks)
{
    if (m_pInput == nullptr || pllTicks == nullptr) return E_UNEXPECTED;
    HRESULT hrWorst = S_OK;
    LONG k = 0;
    const LONGLONG llStart = BenchNow();
    for (LONG i = 0; i < cBuffers; ++i)
    {
        const HRESULT hr = m_pInput->Receive(m_apSamples[k]);
        // The loop goes on after a bad result, and the last one that was not S_OK is kept.
        if (hr != S_OK) hrWorst = hr;
        if (++k == m_cSamples) k = 0;
    }
    *pllTicks = BenchNow() - llStart;
    // S_FALSE means the filter refused more data, yet it passes SUCCEEDED; turning it into E_FAIL
    // lets callers see it.
    return hrWorst == S_OK ? S_OK : (FAILED(hrWorst) ? hrWorst : E_FAIL);
}

// Works on the same memory as TimeReceive. The buffers are not refilled, so in each round the
// processor gets its own earlier output as input.
HRESULT CReceiveRig::TimeDirect(IInPlaceProcessor* pProcessor, LONG cBuffers, LONGLONG* pllTicks)
{
    if (pProcessor == nullptr || pllTicks == nullptr || m_cSamples == 0) return E_UNEXPECTED;
    BOOL bAllOk = TRUE;
    LONG k = 0;
    const LONGLONG llStart = BenchNow();
    for (LONG i = 0; i < cBuffers; ++i)
    {
        if (!pProcessor->ProcessInPlace(m_apBuffers[k], m_cFrames)) bAllOk = FALSE;
        if (++k == m_cSamples) k = 0;
    }
    *pllTicks = BenchNow() - llStart;
    return bAllOk ? S_OK : E_FAIL;
}

// Return values of the sink are ignored here, so S_OK says only that the calls were made.
HRESULT CReceiveRig::TimeSinkReceive(LONG cBuffers, LONGLONG* pllTicks)
{
    if (m_pSinkInput == nullptr || pllTicks == nullptr) return E_UNEXPECTED;
    LONG k = 0;
    const LONGLONG llStart = BenchNow();
    for (LONG i = 0; i < cBuffers; ++i)
    {
        m_pSinkInput->Receive(m_apSamples[k]);
        if (++k == m_cSamples) k = 0;
    }
    *pllTicks = BenchNow() - llStart;
    return S_OK;
}

BOOL CReceiveRig::SinkSawHeldSample() const
{
    if (m_pSink == nullptr) return FALSE;
    // Only the address is compared and the sample is not touched, so it need not be alive any
    // more.
    const IMediaSample* pLast = m_pSink->Pin()->LastSample();
    for (LONG i = 0; i < m_cSamples; ++i)
        if (m_apSamples[i] == pLast) return TRUE;
    return FALSE;
}
