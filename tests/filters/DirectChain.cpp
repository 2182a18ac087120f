// CDirectChain: connection and teardown of a source, a filter and a sink.
#include "DirectChain.h"

#include "PinSearch.h"
#include "PushSourcePin.h"
#include "RecordingSinkPin.h"

IPin* FindPin(IBaseFilter* pFilter, const WCHAR* pId)
{
    IEnumPins* pEnum = nullptr;
    if (FAILED(pFilter->EnumPins(&pEnum))) return nullptr;
    IPin* pFound = nullptr;
    IPin* pPin = nullptr;
    while (!pFound && pEnum->Next(1, &pPin, nullptr) == S_OK)
    {
        PIN_INFO info = {};
        if (SUCCEEDED(pPin->QueryPinInfo(&info)))
        {
            // QueryPinInfo returns the owning filter with a reference added, which must be dropped
            // for each pin examined.
            if (info.pFilter) info.pFilter->Release();
            if (wcscmp(info.achName, pId) == 0)
            {
                pFound = pPin;
                // Skips the Release below, so the enumerator's reference passes to the caller; the
                // loop then ends because pFound is set.
                continue;
            }
        }
        pPin->Release();
    }
    pEnum->Release();
    return pFound;
}

CDirectChain::CDirectChain(IBaseFilter* pFilter, const CPushSource::Config& source,
                           const CRecordingSink::Config& sink)
    : m_pFilter(pFilter)
{
    CPushSource::Create(source, &m_pSource);
    CRecordingSink::Create(sink, &m_pSink);
    m_pFilterIn = FindPinByDirection(pFilter, PINDIR_INPUT);
    m_pFilterOut = FindPinByDirection(pFilter, PINDIR_OUTPUT);
    m_pFilter->JoinFilterGraph(&m_Graph, L"filter");
    if (m_pSource) m_pSource->JoinFilterGraph(&m_Graph, L"source");
    if (m_pSink) m_pSink->JoinFilterGraph(&m_Graph, L"sink");
}

CDirectChain::~CDirectChain()
{
    if (m_pSource)
    {
        // Disconnect clears only the pin it is called on, so both ends of each connection are
        // disconnected separately.
        m_pSource->OutputPin()->Disconnect();
        m_pSource->JoinFilterGraph(nullptr, nullptr);
    }
    if (m_pSink)
    {
        m_pSink->InputPin()->Disconnect();
        m_pSink->JoinFilterGraph(nullptr, nullptr);
    }
    if (m_pFilterIn)
    {
        m_pFilterIn->Disconnect();
        m_pFilterIn->Release();
    }
    if (m_pFilterOut)
    {
        m_pFilterOut->Disconnect();
        m_pFilterOut->Release();
    }
    m_pFilter->JoinFilterGraph(nullptr, nullptr);
    if (m_pSource) m_pSource->Release();
    if (m_pSink) m_pSink->Release();
}

HRESULT CDirectChain::Connect()
{
    if (!m_pSource || !m_pSink || !m_pFilterIn || !m_pFilterOut) return E_UNEXPECTED;
    HRESULT hr = m_pSource->OutputPin()->Connect(m_pFilterIn, nullptr);
    if (FAILED(hr)) return hr;
    // The input is connected by now, so the filter can offer output types that depend on it. If
    // this fails, the first connection stays until the destructor.
    return m_pFilterOut->Connect(m_pSink->InputPin(), nullptr);
}
