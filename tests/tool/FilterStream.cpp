// One source-filter-sink run in a filter graph.
#include "FilterStream.h"

#include <control.h>
#include <uuids.h>

#include "RecordingSink.h"
#include "RecordingSinkPin.h"
#include "PushSourcePin.h"

namespace
{
// Runs a filter graph once, from source through the given filter to sink, and returns the bytes
// the sink took in. StreamThroughFilter creates and releases the graph, source and sink,
// ConnectAndRun takes the steps from adding the filters to waiting for the end, and FindPin looks
// up the filter's pins by direction. Failure travels as an HRESULT: the steps after the first
// failed one are skipped, while the cleanup still runs. A pin from FindPin carries a reference
// that its caller releases.
HRESULT FindPin(IBaseFilter* pFilter, PIN_DIRECTION eDirection, IPin** ppPin)
{
    *ppPin = nullptr;
    IEnumPins* pEnum = nullptr;
    HRESULT hr = pFilter->EnumPins(&pEnum);
    if (FAILED(hr))
    {
        return hr;
    }
    IPin* pPin = nullptr;
    // The found pin ends the loop before another Next, and its reference passes to the caller;
    // pins of the other direction are released at once.
    while (*ppPin == nullptr && pEnum->Next(1, &pPin, nullptr) == S_OK)
    {
        PIN_DIRECTION eThis = PINDIR_INPUT;
        if (SUCCEEDED(pPin->QueryDirection(&eThis)) && eThis == eDirection)
        {
            *ppPin = pPin;
        }
        else
        {
            pPin->Release();
        }
    }
    pEnum->Release();
    return *ppPin != nullptr ? S_OK : E_FAIL;
}

// Adds, connects and runs; the caller's Stop and release follow whatever this returns.
HRESULT ConnectAndRun(IGraphBuilder* pGraph, CPushSource* pSource, IBaseFilter* pFilter,
                      CRecordingSink* pSink, IMediaControl* pControl, DWORD dwTimeoutMs)
{
    HRESULT hr = pGraph->AddFilter(pSource, L"Source");
    if (SUCCEEDED(hr)) hr = pGraph->AddFilter(pFilter, L"Plug-in");
    if (SUCCEEDED(hr)) hr = pGraph->AddFilter(pSink, L"Sink");
    IPin* pIn = nullptr;
    IPin* pOut = nullptr;
    if (SUCCEEDED(hr)) hr = FindPin(pFilter, PINDIR_INPUT, &pIn);
    if (SUCCEEDED(hr)) hr = FindPin(pFilter, PINDIR_OUTPUT, &pOut);
    if (SUCCEEDED(hr)) hr = pGraph->ConnectDirect(pSource->OutputPin(), pIn, nullptr);
    if (SUCCEEDED(hr)) hr = pGraph->ConnectDirect(pOut, pSink->InputPin(), nullptr);
    if (pIn != nullptr) pIn->Release();
    if (pOut != nullptr) pOut->Release();
    if (SUCCEEDED(hr)) hr = pControl->Run();
    if (SUCCEEDED(hr)) hr = pSink->WaitForEndOfStream(dwTimeoutMs);
    return hr;
}
}  // namespace

HRESULT StreamThroughFilter(IBaseFilter* pFilter, const CPushSource::Config& config,
                            std::vector<BYTE>* pData, DWORD dwTimeoutMs)
{
    pData->clear();
    IGraphBuilder* pGraph = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, reinterpret_cast<void**>(&pGraph));
    if (FAILED(hr))
    {
        return hr;
    }
    CPushSource* pSource = nullptr;
    CRecordingSink* pSink = nullptr;
    IMediaControl* pControl = nullptr;
    CRecordingSink::Config sinkConfig;
    sinkConfig.m_bRecordData = true;
    hr = CPushSource::Create(config, &pSource);
    if (SUCCEEDED(hr)) hr = CRecordingSink::Create(sinkConfig, &pSink);
    if (SUCCEEDED(hr))
    {
        hr = pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl));
    }
    if (SUCCEEDED(hr))
    {
        hr = ConnectAndRun(pGraph, pSource, pFilter, pSink, pControl, dwTimeoutMs);
        HRESULT hrStop = pControl->Stop();
        // A failure from ConnectAndRun wins over one from Stop, so a timeout is still reported as
        // a timeout.
        if (SUCCEEDED(hr)) hr = hrStop;
    }
    // Read after Stop and only on success, so a failed run leaves *pData as it was cleared at the
    // top.
    if (SUCCEEDED(hr))
    {
        *pData = pSink->Data();
    }
    if (pControl != nullptr) pControl->Release();
    // The caller keeps its own reference to the filter, but the graph's must go: the tests expect
    // their last Release to return 0.
    pGraph->RemoveFilter(pFilter);
    pGraph->Release();
    if (pSource != nullptr) pSource->Release();
    if (pSink != nullptr) pSink->Release();
    return hr;
}
