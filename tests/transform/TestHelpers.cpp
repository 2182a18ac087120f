// Helpers of the transform suites.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include "EventQueue.h"

// Creates one filter graph and holds the interfaces the tests drive it through, with the outcome
// kept in m_hrCreate. The first failure ends the setup early, so a caller has to check Created()
// before anything else: Add and the two event methods use their pointers without a null test.
// EnumeratedTypes stands apart and works on a bare pin.
CTestGraph::CTestGraph()
    : m_hrCreate(E_FAIL),
      m_pBuilder(nullptr),
      m_pGraph2(nullptr),
      m_pControl(nullptr),
      m_pEvent(nullptr),
      m_pSeeking(nullptr)
{
    m_hrCreate = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, reinterpret_cast<void**>(&m_pBuilder));
    if (FAILED(m_hrCreate)) return;
    m_pBuilder->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&m_pGraph2));
    m_pBuilder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pControl));
    m_pBuilder->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&m_pEvent));
    m_pBuilder->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&m_pSeeking));
    IMediaFilter* pMediaFilter = nullptr;
    m_hrCreate =
        m_pBuilder->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&pMediaFilter));
    if (SUCCEEDED(m_hrCreate))
    {
        m_hrCreate = pMediaFilter->SetSyncSource(nullptr);
        pMediaFilter->Release();
    }
    // The four queries above are not checked one by one; a pointer still null here turns the whole
    // creation into E_NOINTERFACE.
    if (SUCCEEDED(m_hrCreate) && (!m_pGraph2 || !m_pControl || !m_pEvent || !m_pSeeking))
        m_hrCreate = E_NOINTERFACE;
}

CTestGraph::~CTestGraph()
{
    Release();
}

HRESULT CTestGraph::Add(IBaseFilter* pFilter, LPCWSTR pName)
{
    return m_pBuilder->AddFilter(pFilter, pName);
}

// The builder goes last because its Release gives the count returned here. The pointers are
// nulled, so the destructor's second call does nothing.
ULONG CTestGraph::Release()
{
    if (m_pSeeking) m_pSeeking->Release();
    if (m_pEvent) m_pEvent->Release();
    if (m_pControl) m_pControl->Release();
    if (m_pGraph2) m_pGraph2->Release();
    m_pSeeking = nullptr;
    m_pEvent = nullptr;
    m_pControl = nullptr;
    m_pGraph2 = nullptr;
    ULONG cRef = 0;
    if (m_pBuilder) cRef = m_pBuilder->Release();
    m_pBuilder = nullptr;
    return cRef;
}

long CTestGraph::WaitForCompletion(DWORD dwMs)
{
    long lCode = 0;
    if (FAILED(m_pEvent->WaitForCompletion(static_cast<long>(dwMs), &lCode))) return 0;
    return lCode;
}

LONG CTestGraph::CountQueuedEvents(long lEventCode)
{
    return DrainEvents(m_pEvent, lEventCode);
}

std::vector<CMediaType> EnumeratedTypes(IPin* pPin)
{
    std::vector<CMediaType> types;
    IEnumMediaTypes* pEnum = nullptr;
    EXPECT_EQ(S_OK, pPin->EnumMediaTypes(&pEnum));
    if (!pEnum) return types;
    AM_MEDIA_TYPE* pmt = nullptr;
    while (pEnum->Next(1, &pmt, nullptr) == S_OK)
    {
        types.push_back(CMediaType(*pmt));
        // Frees the format block and the structure itself, which Next allocated; the vector keeps
        // its own copy.
        DeleteMediaType(pmt);
    }
    pEnum->Release();
    return types;
}
