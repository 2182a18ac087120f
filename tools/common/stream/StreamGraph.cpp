// Building, running and watching the validator's source -> plug-in -> sink graph.
#include "StreamGraph.h"

#include <evcode.h>
#include <uuids.h>

#include <cstring>
#include <cwchar>

#include "Console.h"
#include "PushSourcePin.h"
#include "RecordingSinkPin.h"

// Connects a source, the filter under test and a sink, runs the graph and turns what happens into
// an SRunOutcome. Build must succeed before RunToEnd, WaitForEnd or SeekToFrame is called, since
// these use its pointers unchecked. The waits poll the graph's event queue and the sink's records
// in turn. FindFilterPin serves Build: it walks the pins until one has the wanted direction and
// passes the enumerator's reference on to the caller, while pins that do not match are released on
// the way.
HRESULT FindFilterPin(IBaseFilter* pFilter, PIN_DIRECTION eDirection, IPin** ppPin)
{
    *ppPin = nullptr;
    TComPtr<IEnumPins> pEnum;
    HRESULT hr = pFilter->EnumPins(pEnum.Out());
    if (FAILED(hr)) return hr;
    IPin* pPin = nullptr;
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
    return *ppPin != nullptr ? S_OK : E_FAIL;
}

std::wstring SRunOutcome::Describe() const
{
    wchar_t szText[256];
    // The order sets which cause is named when several hold. An error event outranks the rest, so
    // a run with both an end of stream and an error event is described by the error.
    if (m_lErrorEvent != 0)
    {
        std::swprintf(szText, 256, L"error event 0x%lX with 0x%08lX (%ls)", m_lErrorEvent,
                      static_cast<unsigned long>(m_hrError), DescribeError(m_hrError));
    }
    else if (FAILED(m_hrError))
    {
        std::swprintf(szText, 256, L"0x%08lX (%ls)", static_cast<unsigned long>(m_hrError),
                      DescribeError(m_hrError));
    }
    else if (m_bOverran)
    {
        std::swprintf(szText, 256, L"the output went on past the limit (an endless tail?)");
    }
    else if (m_bTimedOut)
    {
        std::swprintf(szText, 256, L"no end of stream within the time limit");
    }
    else
    {
        std::swprintf(szText, 256, m_bEndOfStream ? L"complete" : L"no end of stream");
    }
    return szText;
}

CStreamGraph::~CStreamGraph()
{
    // Streaming has to end before the filter is taken out. Each pointer is tested because Build
    // may have stopped partway.
    if (m_pControl) m_pControl->Stop();
    if (m_pGraph && m_pFilter != nullptr) m_pGraph->RemoveFilter(m_pFilter);
    m_pEvent.Reset();
    m_pControl.Reset();
    m_pGraph.Reset();
    if (m_pSource != nullptr) m_pSource->Release();
    if (m_pSink != nullptr) m_pSink->Release();
}

HRESULT CStreamGraph::Build(IBaseFilter* pFilter, const CPushSource::Config& source,
                            bool bRecordData, std::wstring* pWhy)
{
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, m_pGraph.OutVoid());
    if (FAILED(hr))
    {
        *pWhy = L"no filter graph manager";
        return hr;
    }
    m_pGraph->QueryInterface(IID_IMediaControl, m_pControl.OutVoid());
    m_pGraph->QueryInterface(IID_IMediaEvent, m_pEvent.OutVoid());
    CRecordingSink::Config sinkConfig;
    sinkConfig.m_bRecordData = bRecordData;
    hr = CPushSource::Create(source, &m_pSource);
    if (SUCCEEDED(hr)) hr = CRecordingSink::Create(sinkConfig, &m_pSink);
    // The two QueryInterface results above are not kept, so the pointers are tested here. If only
    // they are missing, hr is still a success code and E_NOINTERFACE is returned instead.
    if (FAILED(hr) || !m_pControl || !m_pEvent)
    {
        *pWhy = L"the test filters cannot be made";
        return FAILED(hr) ? hr : E_NOINTERFACE;
    }
    hr = m_pGraph->AddFilter(m_pSource, L"Source");
    if (SUCCEEDED(hr)) hr = m_pGraph->AddFilter(pFilter, L"Plug-in");
    if (FAILED(hr))
    {
        *pWhy = L"the filter cannot join a graph";
        return hr;
    }
    // Set only once the filter has joined, so the destructor does not try to remove one that never
    // got in.
    m_pFilter = pFilter;
    hr = m_pGraph->AddFilter(m_pSink, L"Sink");
    TComPtr<IPin> pIn;
    TComPtr<IPin> pOut;
    if (SUCCEEDED(hr)) hr = FindFilterPin(pFilter, PINDIR_INPUT, pIn.Out());
    if (SUCCEEDED(hr)) hr = FindFilterPin(pFilter, PINDIR_OUTPUT, pOut.Out());
    if (FAILED(hr))
    {
        *pWhy = L"the filter lacks an input or an output pin";
        return hr;
    }
    // ConnectDirect puts no converter in between, so a refusal comes from the pins themselves. The
    // input goes first because many filters offer output types only when their input is connected.
    hr = m_pGraph->ConnectDirect(m_pSource->OutputPin(), pIn.Get(), nullptr);
    if (FAILED(hr))
    {
        *pWhy = L"the input refused the format";
        return hr;
    }
    hr = m_pGraph->ConnectDirect(pOut.Get(), m_pSink->InputPin(), nullptr);
    if (FAILED(hr))
    {
        *pWhy = L"the output offered no format the sink takes";
        return hr;
    }
    AM_MEDIA_TYPE mt = {};
    if (SUCCEEDED(m_pSink->InputPin()->ConnectionMediaType(&mt)))
    {
        if (mt.pbFormat != nullptr && mt.cbFormat >= sizeof(WAVEFORMAT))
        {
            // Copies at most the 18 bytes of WAVEFORMATEX. A 16-byte PCM block leaves cbSize at
            // its initial zero, and of a 40-byte extensible block only the first 18 bytes are
            // kept.
            std::memcpy(&m_wfxOut, mt.pbFormat,
                        mt.cbFormat < sizeof(WAVEFORMATEX) ? mt.cbFormat : sizeof(WAVEFORMATEX));
        }
        // ConnectionMediaType fills in a copy that the caller owns, so its format block and any
        // pUnk are given up here.
        if (mt.pbFormat != nullptr) CoTaskMemFree(mt.pbFormat);
        if (mt.pUnk != nullptr) mt.pUnk->Release();
    }
    return S_OK;
}

void CStreamGraph::DrainEvents(SRunOutcome* pOutcome)
{
    long lCode = 0;
    LONG_PTR lParam1 = 0;
    LONG_PTR lParam2 = 0;
    // A timeout of 0 makes GetEvent return at once when the queue is empty, which ends the loop.
    while (m_pEvent->GetEvent(&lCode, &lParam1, &lParam2, 0) == S_OK)
    {
        const bool bError = lCode == EC_ERRORABORT || lCode == EC_ERRORABORTEX ||
                            lCode == EC_STREAM_ERROR_STOPPED ||
                            lCode == EC_STREAM_ERROR_STILLPLAYING || lCode == EC_USERABORT ||
                            lCode == EC_ERROR_STILLPLAYING;
        // Later errors often follow from the first, so they are taken off the queue without
        // replacing it.
        if (bError && pOutcome->m_lErrorEvent == 0)
        {
            pOutcome->m_lErrorEvent = lCode;
            pOutcome->m_hrError = static_cast<HRESULT>(lParam1);
        }
        // Called for errors and other events alike, since some carry strings that would leak.
        m_pEvent->FreeEventParams(lCode, lParam1, lParam2);
    }
}

SRunOutcome CStreamGraph::RunToEnd(DWORD dwTimeoutMs, LONGLONG llMaxOutputBytes)
{
    SRunOutcome outcome;
    const HRESULT hr = m_pControl->Run();
    // Run may return S_FALSE while the graph is still changing state; that counts as started. On a
    // failure the code is stored first, and a queued error event then replaces it.
    if (FAILED(hr))
    {
        outcome.m_hrError = hr;
        DrainEvents(&outcome);
        return outcome;
    }
    return WaitForEnd(dwTimeoutMs, llMaxOutputBytes);
}

SRunOutcome CStreamGraph::WaitForEnd(DWORD dwTimeoutMs, LONGLONG llMaxOutputBytes)
{
    SRunOutcome outcome;
    const ULONGLONG ullEnd = GetTickCount64() + dwTimeoutMs;
    for (;;)
    {
        // Errors are read before the end of stream is tested, so an error already queued wins.
        DrainEvents(&outcome);
        if (outcome.m_lErrorEvent != 0) break;
        // This wait of up to 10 ms also paces the loop, so the checks below run about that often.
        if (m_pSink->WaitForEndOfStream(10) == S_OK)
        {
            outcome.m_bEndOfStream = true;
            break;
        }
        // A negative limit turns the check off, and a limit of 0 stops at the first byte seen. The
        // end of stream is tested first, so a stream that has already ended is not marked as
        // overrun, however long it was.
        if (llMaxOutputBytes >= 0 && m_pSink->BytesReceived() > llMaxOutputBytes)
        {
            outcome.m_bOverran = true;
            break;
        }
        if (GetTickCount64() >= ullEnd)
        {
            outcome.m_bTimedOut = true;
            break;
        }
        MSG msg;
        // Calls into a single-threaded apartment and window messages arrive through this queue,
        // and could hang if the waiting thread did not empty it.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // Picks up an error queued since the last pass. The outcome can then hold both an end of
    // stream and an error, and Clean() is false.
    DrainEvents(&outcome);
    return outcome;
}

HRESULT CStreamGraph::SeekToFrame(LONGLONG llFrame)
{
    TComPtr<IMediaSeeking> pSeeking;
    HRESULT hr = m_pSource->OutputPin()->QueryInterface(IID_IMediaSeeking, pSeeking.OutVoid());
    if (FAILED(hr)) return hr;
    // SetPositions takes a pointer to the position, hence the local. The stop position is left
    // alone, so its pointer may be null.
    LONGLONG llPosition = CPushSource::FrameToTime(m_pSource->GetConfig(), llFrame);
    return pSeeking->SetPositions(&llPosition, AM_SEEKING_AbsolutePositioning, nullptr,
                                  AM_SEEKING_NoPositioning);
}
