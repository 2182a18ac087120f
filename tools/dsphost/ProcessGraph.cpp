// Building, connecting and running the dsphost process graph.
#include "ProcessGraph.h"

#include <uuids.h>
#include <evcode.h>
#include <vfwmsgs.h>
#include <mmreg.h>

#include "Console.h"
#include "OutputFormat.h"
#include "ProgressBar.h"
#include "WavWriterFilter.h"
#include "WavWriterPin.h"
#include "platformguids.h"

namespace
{
// The first pin of the filter in that direction.
HRESULT FindPin(IBaseFilter* pFilter, PIN_DIRECTION eDirection, IPin** ppPin)
{
    *ppPin = nullptr;
    TComPtr<IEnumPins> pEnum;
    HRESULT hr = pFilter->EnumPins(pEnum.Out());
    if (FAILED(hr))
    {
        return hr;
    }
    IPin* pPin = nullptr;
    // Asks for one pin at a time. The reference of the matching pin passes to the caller; a pin of
    // the other direction, or one that cannot tell its direction, is released before the next is
    // fetched.
    while (pEnum->Next(1, &pPin, nullptr) == S_OK)
    {
        PIN_DIRECTION eThis = PINDIR_INPUT;
        if (SUCCEEDED(pPin->QueryDirection(&eThis)) && eThis == eDirection)
        {
            *ppPin = pPin;
            return S_OK;
        }
        pPin->Release();
    }
    return VFW_E_NOT_FOUND;
}

// Connects the first output pin of pFrom to the first input pin of pTo, with no filter
// put between them; with pmt, with exactly that type.
HRESULT ConnectFilters(IGraphBuilder* pGraph, IBaseFilter* pFrom, IBaseFilter* pTo,
                       const AM_MEDIA_TYPE* pmt = nullptr)
{
    // Both pin references end with this call; once connected, the pins keep each other. A filter
    // without a pin in the needed direction gives VFW_E_NOT_FOUND, and no connection is tried.
    TComPtr<IPin> pOut;
    TComPtr<IPin> pIn;
    HRESULT hr = FindPin(pFrom, PINDIR_OUTPUT, pOut.Out());
    if (SUCCEEDED(hr))
    {
        hr = FindPin(pTo, PINDIR_INPUT, pIn.Out());
    }
    if (SUCCEEDED(hr))
    {
        // With a null pmt the two pins negotiate the type themselves.
        hr = pGraph->ConnectDirect(pOut.Get(), pIn.Get(), pmt);
    }
    return hr;
}

// Connects the plug-in's output to the writer in the plug-in's input format when the
// plug-in can keep it (a converting plug-in would otherwise take its first offer), else
// in any format the two agree on.
HRESULT ConnectKeepingFormat(IGraphBuilder* pGraph, IBaseFilter* pPlugIn, IBaseFilter* pWriter)
{
    TComPtr<IPin> pIn;
    AM_MEDIA_TYPE mt = {};
    // This needs the plug-in's input to be connected already, which is why Build connects the
    // parser to the plug-in first. With no input type to copy, the code goes straight to the open
    // negotiation below.
    if (SUCCEEDED(FindPin(pPlugIn, PINDIR_INPUT, pIn.Out())) &&
        SUCCEEDED(pIn->ConnectionMediaType(&mt)))
    {
        const HRESULT hr = ConnectFilters(pGraph, pPlugIn, pWriter, &mt);
        // ConnectionMediaType hands over a copy whose format block and pUnk belong to the caller,
        // so both are freed whether or not the connection was made.
        CoTaskMemFree(mt.pbFormat);
        if (mt.pUnk != nullptr)
        {
            mt.pUnk->Release();
        }
        if (SUCCEEDED(hr))
        {
            return hr;
        }
    }
    // A refusal of the exact input type is not an error: a plug-in that turns 48000 Hz into 22050
    // Hz, for example, gets its second chance here.
    return ConnectFilters(pGraph, pPlugIn, pWriter);
}

// The sample rate of the media type on the filter's first input pin, or 0.
DWORD InputSampleRate(IBaseFilter* pFilter)
{
    TComPtr<IPin> pIn;
    AM_MEDIA_TYPE mt = {};
    if (FAILED(FindPin(pFilter, PINDIR_INPUT, pIn.Out())) ||
        FAILED(pIn->ConnectionMediaType(&mt)))
    {
        return 0;
    }
    DWORD nRate = 0;
    // The size check comes before the cast because a format block may be shorter than
    // WAVEFORMATEX: a 16-byte PCM block is below its 18 bytes and yields 0.
    if (mt.pbFormat != nullptr && mt.cbFormat >= sizeof(WAVEFORMATEX))
    {
        nRate = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat)->nSamplesPerSec;
    }
    CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk != nullptr)
    {
        mt.pUnk->Release();
    }
    return nRate;
}
}

// The graph is stopped before any reference is dropped, so that no filter is released while it
// streams. The plug-in's filter is not held in a member here; its owner is the caller of Build.
CProcessGraph::~CProcessGraph()
{
    if (m_pGraph)
    {
        TComPtr<IMediaControl> pControl;
        if (SUCCEEDED(m_pGraph->QueryInterface(IID_IMediaControl, pControl.OutVoid())))
        {
            pControl->Stop();
        }
    }
    // A bare pointer into the object that m_pWriterFilter keeps alive, so it is cleared before
    // that reference goes.
    m_pWriter = nullptr;
    m_pWriterFilter.Reset();
    m_pParser.Reset();
    m_pSource.Reset();
    m_pGraph.Reset();
}

// Makes the filters, gives reader and writer their files, adds all four to the graph and connects
// them from the source downwards. The order matters, as each connection settles the type that the
// next filter builds on. A failure returns at once with its own exit code, and what was made so
// far stays in the members for the destructor.
EExitCode CProcessGraph::Build(const wchar_t* pInputPath, IBaseFilter* pPlugIn,
                               const wchar_t* pOutputPath, const AM_MEDIA_TYPE* pOutputType)
{
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, m_pGraph.OutVoid());
    if (FAILED(hr))
    {
        return Fail(kExitFailure, L"no filter graph manager: %ls", DescribeError(hr));
    }
    hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          m_pSource.OutVoid());
    if (FAILED(hr))
    {
        return Fail(kExitFailure, L"no File Source (Async) filter: %ls", DescribeError(hr));
    }
    hr = CoCreateInstance(CLSID_DspWaveParser, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          m_pParser.OutVoid());
    if (FAILED(hr))
    {
        return Fail(kExitFailure, L"no WAVE Parser filter: %ls", DescribeError(hr));
    }
    hr = CWavWriterFilter::Create(nullptr, &m_pWriter);
    if (SUCCEEDED(hr))
    {
        // The interface pointer takes over the lifetime: the reference from Create is given back
        // right after, and m_pWriter stays valid only as long as m_pWriterFilter holds the object.
        // If the query fails, that release leaves m_pWriter dangling, hence the reset below.
        hr = m_pWriter->NonDelegatingQueryInterface(IID_IBaseFilter, m_pWriterFilter.OutVoid());
        m_pWriter->NonDelegatingRelease();
    }
    if (FAILED(hr))
    {
        m_pWriter = nullptr;
        return Fail(kExitFailure, L"no WAV writer: %ls", DescribeError(hr));
    }

    TComPtr<IFileSourceFilter> pFileSource;
    hr = m_pSource->QueryInterface(IID_IFileSourceFilter, pFileSource.OutVoid());
    if (SUCCEEDED(hr))
    {
        hr = pFileSource->Load(pInputPath, nullptr);
    }
    if (FAILED(hr))
    {
        return Fail(kExitInputMissing, L"the File Source cannot open '%ls': %ls", pInputPath,
                    DescribeError(hr));
    }
    TComPtr<IFileSinkFilter> pFileSink;
    hr = m_pWriterFilter->QueryInterface(IID_IFileSinkFilter, pFileSink.OutVoid());
    if (SUCCEEDED(hr))
    {
        hr = pFileSink->SetFileName(pOutputPath, nullptr);
    }
    if (FAILED(hr))
    {
        return Fail(kExitOutputError, L"the WAV writer refuses '%ls': %ls", pOutputPath,
                    DescribeError(hr));
    }

    struct SNamedFilter
    {
        IBaseFilter* m_pFilter;
        const wchar_t* m_pName;
    };
    // The names also serve the error message below. ConnectDirect needs both filters to be in the
    // graph, so all are added before the first connection.
    const SNamedFilter filters[] = {
        {m_pSource.Get(), L"File Source"},
        {m_pParser.Get(), L"WAVE Parser"},
        {pPlugIn, L"Plug-in"},
        {m_pWriterFilter.Get(), L"WAV Writer"},
    };
    for (const SNamedFilter& filter : filters)
    {
        hr = m_pGraph->AddFilter(filter.m_pFilter, filter.m_pName);
        if (FAILED(hr))
        {
            return Fail(kExitFailure, L"the graph does not take the %ls filter: %ls",
                        filter.m_pName, DescribeError(hr));
        }
    }

    hr = ConnectFilters(m_pGraph.Get(), m_pSource.Get(), m_pParser.Get());
    if (FAILED(hr))
    {
        return Fail(kExitBadWav, L"the WAVE Parser cannot read '%ls': %ls", pInputPath,
                    DescribeError(hr));
    }
    hr = ConnectFilters(m_pGraph.Get(), m_pParser.Get(), pPlugIn);
    if (FAILED(hr))
    {
        return Fail(kExitFormatRefused, L"the plug-in does not accept the input's format: %ls",
                    DescribeError(hr));
    }
    // A requested type is passed as the only choice, with no fallback; without one, the plug-in's
    // input format is tried first.
    hr = pOutputType != nullptr
             ? ConnectFilters(m_pGraph.Get(), pPlugIn, m_pWriterFilter.Get(), pOutputType)
             : ConnectKeepingFormat(m_pGraph.Get(), pPlugIn, m_pWriterFilter.Get());
    // The same failed connection is blamed on the plug-in when a format was asked for, and on the
    // writer when the two were free to agree.
    if (FAILED(hr) && pOutputType != nullptr)
    {
        return Fail(kExitFormatRefused, L"the plug-in does not produce %ls from this input: %ls",
                    DescribeFormat(reinterpret_cast<const WAVEFORMATEX*>(pOutputType->pbFormat),
                                   pOutputType->cbFormat)
                        .c_str(),
                    DescribeError(hr));
    }
    if (FAILED(hr))
    {
        return Fail(kExitFormatRefused,
                    L"the WAV writer does not accept the plug-in's output format: %ls",
                    DescribeError(hr));
    }
    // Taken at the writer, not at the input, because a plug-in may change the rate and
    // FramesWritten counts frames at the output rate.
    m_nSamplesPerSec = InputSampleRate(m_pWriterFilter.Get());
    return kExitOk;
}

// Returns S_OK when the stream is complete, S_FALSE when it is still running, and a failure code
// with *pWhy filled when it broke off. It waits up to dwWaitMs, then drains the event queue
// without waiting.
HRESULT CProcessGraph::PollEvents(IMediaEvent* pEvent, DWORD dwWaitMs, std::wstring* pWhy)
{
    LONG lCode = 0;
    HRESULT hrWait = pEvent->WaitForCompletion(static_cast<long>(dwWaitMs), &lCode);
    if (hrWait == S_OK && lCode == EC_COMPLETE)
    {
        return S_OK;
    }
    if (hrWait == S_OK && (lCode == EC_ERRORABORT || lCode == EC_USERABORT))
    {
        *pWhy = lCode == EC_USERABORT ? L"the graph was aborted" : L"a filter aborted streaming";
        return E_ABORT;
    }
    // E_ABORT from the wait means only that the time ran out, the normal case while the graph is
    // running, so it goes on to the queue.
    if (FAILED(hrWait) && hrWait != E_ABORT)
    {
        *pWhy = std::wstring(L"waiting for the graph failed: ") + DescribeError(hrWait);
        return hrWait;
    }
    // Abort events may stay in the queue while the wait goes on; look at all of them.
    HRESULT hr = S_FALSE;
    LONG_PTR lParam1 = 0;
    LONG_PTR lParam2 = 0;
    // The first completion or abort settles the result and ends the loop; other events are taken
    // out and dropped.
    while (hr == S_FALSE && pEvent->GetEvent(&lCode, &lParam1, &lParam2, 0) == S_OK)
    {
        if (lCode == EC_COMPLETE)
        {
            hr = S_OK;
        }
        else if (lCode == EC_ERRORABORT || lCode == EC_USERABORT)
        {
            // An error abort carries the filter's HRESULT in its first parameter, read before the
            // parameters are freed.
            HRESULT hrReported = lCode == EC_ERRORABORT ? static_cast<HRESULT>(lParam1) : E_ABORT;
            *pWhy = std::wstring(L"a filter aborted streaming: ") + DescribeError(hrReported);
            // A filter may report an abort with a success code. E_FAIL replaces it, as Run would
            // otherwise take S_OK for completion and S_FALSE for still running.
            hr = FAILED(hrReported) ? hrReported : E_FAIL;
        }
        pEvent->FreeEventParams(lCode, lParam1, lParam2);
    }
    return hr;
}

void CProcessGraph::ShowProgress(IMediaSeeking* pSeeking, double dInputSeconds,
                                 CProgressBar* pProgress)
{
    LONGLONG llPosition = 0;
    LONGLONG llDuration = 0;
    if (pSeeking != nullptr && SUCCEEDED(pSeeking->GetDuration(&llDuration)) &&
        SUCCEEDED(pSeeking->GetCurrentPosition(&llPosition)) && llDuration > 0)
    {
        // Media times count units of 100 ns, so 25000000 shows as 2.5 s.
        pProgress->Show(llPosition / 1e7, llDuration / 1e7);
        return;
    }
    // The graph reports nothing without a seeking target (a renderer answering
    // IMediaSeeking); the writer's count then gives the position.
    if (m_nSamplesPerSec != 0)
    {
        // For example, 96000 frames written at 48000 Hz show as 2 s, set against the input's
        // length. With the rate unknown (0) nothing is shown, which also avoids the division by
        // zero.
        pProgress->Show(static_cast<double>(FramesWritten()) / m_nSamplesPerSec, dInputSeconds);
    }
}

// Needs a graph connected by Build. Polls until the stream completes, fails or passes the limit,
// and then stops the graph on each of these ways out.
EExitCode CProcessGraph::Run(DWORD dwTimeoutMs, double dInputSeconds, CProgressBar* pProgress)
{
    TComPtr<IMediaControl> pControl;
    TComPtr<IMediaEvent> pEvent;
    TComPtr<IMediaSeeking> pSeeking;
    HRESULT hr = m_pGraph->QueryInterface(IID_IMediaControl, pControl.OutVoid());
    if (SUCCEEDED(hr))
    {
        hr = m_pGraph->QueryInterface(IID_IMediaEvent, pEvent.OutVoid());
    }
    if (FAILED(hr))
    {
        return Fail(kExitFailure, L"the graph has no media control: %ls", DescribeError(hr));
    }
    // Seeking serves only the progress display, so its absence is no failure; ShowProgress accepts
    // null.
    if (FAILED(m_pGraph->QueryInterface(IID_IMediaSeeking, pSeeking.OutVoid())))
    {
        pSeeking.Reset();
    }
    hr = pControl->Run();
    if (FAILED(hr))
    {
        return Fail(kExitProcessingFailed, L"the graph does not run: %ls", DescribeError(hr));
    }
    // The 64-bit tick count does not wrap in practice, so a plain comparison with the deadline is
    // enough.
    const ULONGLONG ullDeadline = GetTickCount64() + dwTimeoutMs;
    const DWORD kPollMs = 100;
    EExitCode eCode = kExitOk;
    for (;;)
    {
        std::wstring why;
        hr = PollEvents(pEvent.Get(), kPollMs, &why);
        if (hr == S_OK)
        {
            break;
        }
        if (FAILED(hr))
        {
            pProgress->Finish();
            eCode = Fail(kExitProcessingFailed, L"processing failed: %ls", why.c_str());
            break;
        }
        ShowProgress(pSeeking.Get(), dInputSeconds, pProgress);
        // Checked after each poll, so completion wins over a limit passed during the same wait,
        // and the limit can be overrun by about one poll of 100 ms.
        if (GetTickCount64() >= ullDeadline)
        {
            pProgress->Finish();
            eCode = Fail(kExitProcessingFailed, L"processing did not end within %lu s",
                         static_cast<unsigned long>(dwTimeoutMs / 1000));
            break;
        }
    }
    // The loop leaves on completion without drawing, so the last position is shown here.
    if (eCode == kExitOk)
    {
        ShowProgress(pSeeking.Get(), dInputSeconds, pProgress);
    }
    pProgress->Finish();
    hr = pControl->Stop();
    // A failed stop counts only after a good run; otherwise the first error, already reported,
    // keeps its exit code.
    if (FAILED(hr) && eCode == kExitOk)
    {
        eCode = Fail(kExitProcessingFailed, L"the graph does not stop: %ls", DescribeError(hr));
    }
    return eCode;
}

std::wstring CProcessGraph::OutputFormat() const
{
    if (m_pWriter == nullptr)
    {
        return L"no format";
    }
    // The type is read from the writer's input connection, so it is the format agreed on in Build,
    // not merely the one requested.
    const CMediaType& mt = m_pWriter->InputPin()->ConnectionType();
    return DescribeFormat(reinterpret_cast<const WAVEFORMATEX*>(mt.Format()), mt.FormatLength());
}

LONGLONG CProcessGraph::FramesWritten() const
{
    // Without a writer, before Build or after its creation failed, the count is 0.
    return m_pWriter == nullptr ? 0 : m_pWriter->FramesWritten();
}
