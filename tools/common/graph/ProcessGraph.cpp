// Building, connecting and running the dsphost process graph.
#include "ProcessGraph.h"

#include <uuids.h>
#include <evcode.h>
#include <vfwmsgs.h>
#include <mmreg.h>

#include "Console.h"
#include "GraphPins.h"
#include "OutputFormat.h"
#include "ProgressBar.h"
#include "WavWriterFilter.h"
#include "WavWriterPin.h"
#include "platformguids.h"

namespace
{
// The graph events that end a run as failed; m_bHasResult: the first parameter is the
// failing HRESULT.
struct SErrorEvent
{
    LONG m_lCode;
    const wchar_t* m_pName;
    bool m_bHasResult;
};
const SErrorEvent kErrorEvents[] = {
    {EC_ERRORABORT, L"EC_ERRORABORT", true},
    {EC_ERRORABORTEX, L"EC_ERRORABORTEX", true},
    {EC_USERABORT, L"EC_USERABORT (the graph was aborted)", false},
    {EC_ERROR_STILLPLAYING, L"EC_ERROR_STILLPLAYING", true},
    {EC_STREAM_ERROR_STOPPED, L"EC_STREAM_ERROR_STOPPED", true},
    {EC_STREAM_ERROR_STILLPLAYING, L"EC_STREAM_ERROR_STILLPLAYING", true},
    {EC_FILE_CLOSED, L"EC_FILE_CLOSED (the source file was closed)", false},
};

// The message and exit code of a run ended by an error event whose HRESULT is hr.
EExitCode FailRun(const wchar_t* pWhen, HRESULT hr, const std::wstring& why)
{
    if (hr == RPC_E_SERVERFAULT)
    {
        return Fail(kExitPlugInThrew,
                    L"%ls: the plug-in threw a C++ exception (the library stopped it at its "
                    L"boundary); %ls",
                    pWhen, why.c_str());
    }
    return Fail(kExitProcessingFailed, L"%ls: %ls", pWhen, why.c_str());
}

// The format of the filter's input connection, described; "an unknown format" without.
std::wstring InputFormatText(IBaseFilter* pFilter)
{
    TComPtr<IPin> pIn;
    AM_MEDIA_TYPE mt = {};
    if (FAILED(FindPin(pFilter, PINDIR_INPUT, pIn.Out())) || FAILED(pIn->ConnectionMediaType(&mt)))
    {
        return L"an unknown format";
    }
    const std::wstring text =
        DescribeFormat(reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat), mt.cbFormat);
    CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk != nullptr)
    {
        mt.pUnk->Release();
    }
    return text;
}

const SErrorEvent* FindErrorEvent(LONG lCode)
{
    for (const SErrorEvent& error : kErrorEvents)
    {
        if (error.m_lCode == lCode)
        {
            return &error;
        }
    }
    return nullptr;
}
}  // namespace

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
    m_pWriter = nullptr;
    m_pWriterFilter.Reset();
    m_pParser.Reset();
    m_pSource.Reset();
    m_pGraph.Reset();
}

EExitCode CProcessGraph::Build(const wchar_t* pInputPath, IBaseFilter* pPlugIn,
                               const wchar_t* pOutputPath, const AM_MEDIA_TYPE* pOutputType)
{
    EExitCode eCode = CreateFilters();
    if (eCode == kExitOk) eCode = OpenFiles(pInputPath, pOutputPath);
    if (eCode == kExitOk) eCode = AddFilters(pPlugIn);
    if (eCode == kExitOk) eCode = ConnectInput(pInputPath, pPlugIn);
    if (eCode == kExitOk) eCode = ConnectOutput(pPlugIn, pOutputType);
    if (eCode != kExitOk)
    {
        return eCode;
    }
    m_nSamplesPerSec = InputSampleRate(m_pWriterFilter.Get());
    return kExitOk;
}

EExitCode CProcessGraph::CreateFilters()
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
        hr = m_pWriter->NonDelegatingQueryInterface(IID_IBaseFilter, m_pWriterFilter.OutVoid());
        m_pWriter->NonDelegatingRelease();
    }
    if (FAILED(hr))
    {
        m_pWriter = nullptr;
        return Fail(kExitFailure, L"no WAV writer: %ls", DescribeError(hr));
    }
    return kExitOk;
}

EExitCode CProcessGraph::OpenFiles(const wchar_t* pInputPath, const wchar_t* pOutputPath)
{
    TComPtr<IFileSourceFilter> pFileSource;
    HRESULT hr = m_pSource->QueryInterface(IID_IFileSourceFilter, pFileSource.OutVoid());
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
    return kExitOk;
}

EExitCode CProcessGraph::AddFilters(IBaseFilter* pPlugIn)
{
    struct SNamedFilter
    {
        IBaseFilter* m_pFilter;
        const wchar_t* m_pName;
    };
    const SNamedFilter filters[] = {
        {m_pSource.Get(), L"File Source"},
        {m_pParser.Get(), L"WAVE Parser"},
        {pPlugIn, L"Plug-in"},
        {m_pWriterFilter.Get(), L"WAV Writer"},
    };
    for (const SNamedFilter& filter : filters)
    {
        const HRESULT hr = m_pGraph->AddFilter(filter.m_pFilter, filter.m_pName);
        if (FAILED(hr))
        {
            return Fail(kExitFailure, L"the graph does not take the %ls filter: %ls",
                        filter.m_pName, DescribeError(hr));
        }
    }
    return kExitOk;
}

EExitCode CProcessGraph::ConnectInput(const wchar_t* pInputPath, IBaseFilter* pPlugIn)
{
    HRESULT hr = ConnectFilters(m_pGraph.Get(), m_pSource.Get(), m_pParser.Get());
    if (FAILED(hr))
    {
        return Fail(kExitBadWav, L"the WAVE Parser cannot read '%ls': %ls", pInputPath,
                    DescribeError(hr));
    }
    hr = ConnectFilters(m_pGraph.Get(), m_pParser.Get(), pPlugIn);
    if (FAILED(hr) && !OffersMediaType(m_pParser.Get()))
    {
        // Nothing was on offer for the plug-in to refuse.
        return Fail(kExitBadWav,
                    L"the WAVE Parser offers no media type for '%ls' (it does not describe "
                    L"this format, for example this many channels)",
                    pInputPath);
    }
    if (FAILED(hr))
    {
        return Fail(kExitFormatRefused, L"the plug-in does not accept the input's format: %ls",
                    DescribeError(hr));
    }
    return kExitOk;
}

EExitCode CProcessGraph::ConnectOutput(IBaseFilter* pPlugIn, const AM_MEDIA_TYPE* pOutputType)
{
    const HRESULT hr =
        pOutputType != nullptr
            ? ConnectFilters(m_pGraph.Get(), pPlugIn, m_pWriterFilter.Get(), pOutputType)
            : ConnectKeepingFormat(m_pGraph.Get(), pPlugIn, m_pWriterFilter.Get());
    if (FAILED(hr) && pOutputType != nullptr)
    {
        return Fail(kExitFormatRefused, L"the plug-in does not produce %ls from this input: %ls",
                    DescribeFormat(reinterpret_cast<const WAVEFORMATEX*>(pOutputType->pbFormat),
                                   pOutputType->cbFormat)
                        .c_str(),
                    DescribeError(hr));
    }
    if (SUCCEEDED(hr))
    {
        return kExitOk;
    }
    // A converting plug-in offers catalogue formats, which may all lie beyond what it
    // makes from this input (another rate, say): the plug-in refuses, not the writer.
    const SOfferedTypes offers = JudgeOfferedTypes(pPlugIn, m_pWriterFilter.Get());
    const std::wstring input = InputFormatText(pPlugIn);
    if (offers.m_cOffered == 0)
    {
        return Fail(kExitFormatRefused,
                    L"the plug-in offers no output format for this input (%ls); name one with "
                    L"--format RATE:CHANNELS:ENCODING",
                    input.c_str());
    }
    if (offers.m_cSourceAccepts == 0)
    {
        return Fail(kExitFormatRefused,
                    L"the plug-in offers no output format for this input (%ls): it refuses "
                    L"each of the %ls it offers; name one with --format RATE:CHANNELS:ENCODING",
                    input.c_str(), CountText(offers.m_cOffered, L"format", L"formats").c_str());
    }
    if (offers.m_cBothAccept == 0)
    {
        return Fail(kExitFormatRefused,
                    L"the WAV writer accepts none of the plug-in's output formats for this input "
                    L"(%ls); name one with --format RATE:CHANNELS:ENCODING",
                    input.c_str());
    }
    return Fail(kExitFormatRefused,
                L"the plug-in's output and the WAV writer agree on a format, but do not "
                L"connect: %ls",
                DescribeError(hr));
}

HRESULT CProcessGraph::DrainEvents(IMediaEventEx* pEvent, std::wstring* pWhy)
{
    HRESULT hr = S_FALSE;
    LONG lCode = 0;
    LONG_PTR lParam1 = 0;
    LONG_PTR lParam2 = 0;
    while (pEvent->GetEvent(&lCode, &lParam1, &lParam2, 0) == S_OK)
    {
        const SErrorEvent* pError = FindErrorEvent(lCode);
        if (pError != nullptr && !FAILED(hr))
        {
            // The first error decides; the events after it are only freed.
            HRESULT hrReported = E_FAIL;
            if (pError->m_bHasResult && FAILED(static_cast<HRESULT>(lParam1)))
            {
                hrReported = static_cast<HRESULT>(lParam1);
            }
            *pWhy = std::wstring(L"a filter reported ") + pError->m_pName;
            if (pError->m_bHasResult)
            {
                *pWhy += std::wstring(L": ") + DescribeError(hrReported);
            }
            if (lCode == EC_ERRORABORTEX && lParam2 != 0)
            {
                *pWhy += std::wstring(L" (") + reinterpret_cast<const wchar_t*>(lParam2) + L")";
            }
            hr = hrReported;
        }
        else if (lCode == EC_COMPLETE && hr == S_FALSE)
        {
            hr = S_OK;
        }
        pEvent->FreeEventParams(lCode, lParam1, lParam2);
    }
    return hr;
}

void CProcessGraph::ShowProgress(double dInputSeconds, CProgressBar* pProgress)
{
    if (m_nSamplesPerSec != 0)
    {
        pProgress->Show(static_cast<double>(FramesWritten()) / m_nSamplesPerSec, dInputSeconds);
    }
}

EExitCode CProcessGraph::Run(double dInputSeconds, CProgressBar* pProgress)
{
    TComPtr<IMediaControl> pControl;
    TComPtr<IMediaEventEx> pEvent;
    HRESULT hr = m_pGraph->QueryInterface(IID_IMediaControl, pControl.OutVoid());
    if (SUCCEEDED(hr))
    {
        hr = m_pGraph->QueryInterface(IID_IMediaEventEx, pEvent.OutVoid());
    }
    OAEVENT hEventHandle = 0;
    if (SUCCEEDED(hr))
    {
        hr = pEvent->GetEventHandle(&hEventHandle);
    }
    if (FAILED(hr))
    {
        return Fail(kExitFailure, L"the graph has no media events: %ls", DescribeError(hr));
    }
    hr = pControl->Run();
    std::wstring why;
    if (FAILED(hr))
    {
        m_bStartFailed = true;
        // A start that fails in the plug-in also queues its error event, which says more.
        const HRESULT hrEvent = DrainEvents(pEvent.Get(), &why);
        if (FAILED(hrEvent))
        {
            return FailRun(L"the graph does not run", hrEvent, why);
        }
        return Fail(kExitProcessingFailed, L"the graph does not run: %ls", DescribeError(hr));
    }
    const DWORD kPollMs = 100;
    EExitCode eCode = kExitOk;
    for (;;)
    {
        WaitForSingleObject(reinterpret_cast<HANDLE>(hEventHandle), kPollMs);
        hr = DrainEvents(pEvent.Get(), &why);
        ShowProgress(dInputSeconds, pProgress);
        if (hr == S_OK)
        {
            break;
        }
        if (FAILED(hr))
        {
            pProgress->Finish();
            eCode = FailRun(L"processing failed", hr, why);
            break;
        }
    }
    pProgress->Finish();
    hr = pControl->Stop();
    if (eCode == kExitOk)
    {
        // An error raised while stopping still fails the run.
        HRESULT hrLate = DrainEvents(pEvent.Get(), &why);
        if (FAILED(hrLate))
        {
            eCode = FailRun(L"processing failed while stopping", hrLate, why);
        }
        else if (FAILED(hr))
        {
            eCode = Fail(kExitProcessingFailed, L"the graph does not stop: %ls", DescribeError(hr));
        }
    }
    return eCode;
}

std::wstring CProcessGraph::OutputFormat() const
{
    if (m_pWriter == nullptr)
    {
        return L"no format";
    }
    const CMediaType& mt = m_pWriter->InputPin()->ConnectionType();
    return DescribeFormat(reinterpret_cast<const WAVEFORMATEX*>(mt.Format()), mt.FormatLength());
}

LONGLONG CProcessGraph::FramesWritten() const
{
    return m_pWriter == nullptr ? 0 : m_pWriter->FramesWritten();
}
