// Building, connecting and running the dsphost process graph.
#include "ProcessGraph.h"

#include <uuids.h>
#include <evcode.h>
#include <vfwmsgs.h>
#include <mmreg.h>

#include "Console.h"
#include "FormatMessages.h"
#include "GraphPins.h"
#include "OutputFormat.h"
#include "ProgressBar.h"
#include "WavParser.h"
#include "WavReaderFilter.h"
#include "WavReaderPin.h"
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
// Codes not listed here do not fail a run; DrainEvents frees them and goes on. An entry with false
// carries no HRESULT, so DrainEvents reports it as E_FAIL.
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
    // This code gets an exit code of its own, so that a caller can tell a plug-in that threw from
    // one that returned an error.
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

// The input file's format as our parser reads it; SampleNone when it cannot.
SAudioFormat ReadInputFormat(const wchar_t* pPath)
{
    SWavLayout layout;
    // Opened independently of the source filter, so that the format is also known with the
    // platform's source, where m_pReader is null and cannot be asked.
    HANDLE hFile = CreateFileW(pPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return SAudioFormat();
    const HRESULT hr = ParseWavFile(hFile, &layout);
    CloseHandle(hFile);
    return SUCCEEDED(hr) ? layout.m_Format : SAudioFormat();
}

std::wstring ConversionText(ESampleType eFrom, ESampleType eTo)
{
    if (eFrom == SampleNone || eTo == SampleNone || eFrom == eTo) return std::wstring();
    return DescribeConversion(eFrom, eTo);
}
}  // namespace

// Stops the graph before releasing it, because filters must not go away while their streaming
// threads may still run. m_pWriter and m_pReader are plain pointers to objects held by
// m_pWriterFilter and m_pSource, so they are cleared before those references go. m_pGraph is null
// when CreateFilters failed at its first step, hence the test.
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
    m_pReader = nullptr;
    m_pParser.Reset();
    m_pSource.Reset();
    m_pGraph.Reset();
}

// Runs the steps in the order in which they depend on each other, and the first failure skips the
// rest. Files are opened on filters that exist, and the graph connects filters it already holds.
// Connections go from the source downstream, because a transform's output formats depend on its
// connected input. SetFileFormat comes last, since it reads the type the writer's pin was
// connected with. links must hold at least one entry: links[0] is read here and links.back() in
// SetFileFormat.
EExitCode CProcessGraph::Build(const wchar_t* pInputPath, const std::vector<SChainLink>& links,
                               const wchar_t* pOutputPath, const SProcessSetup& setup)
{
    EExitCode eCode = CreateFilters(setup);
    if (eCode == kExitOk) eCode = OpenFiles(pInputPath, pOutputPath);
    if (eCode == kExitOk) eCode = AddFilters(links);
    if (eCode == kExitOk)
    {
        CFailContextScope context(links[0].m_label);
        eCode = ConnectInput(pInputPath, links[0].m_pFilter);
    }
    for (size_t i = 0; eCode == kExitOk && i < links.size(); ++i)
    {
        const bool bLast = i + 1 == links.size();
        eCode =
            ConnectLink(links[i], bLast ? m_pWriterFilter.Get() : links[i + 1].m_pFilter, bLast);
    }
    if (eCode == kExitOk) eCode = SetFileFormat(links, setup);
    if (eCode != kExitOk)
    {
        return eCode;
    }
    // The rate arriving at the writer, which may differ from the input file's; ShowProgress
    // divides the written frames by it.
    m_nSamplesPerSec = InputSampleRate(m_pWriterFilter.Get());
    return kExitOk;
}

// Creates the graph manager, the source side and the writer, but adds no filter to the graph yet.
// The source side is either the WAV reader, with m_pReader set, or the platform's file source plus
// a parser, with m_pParser set. Later methods tell the two apart by these members.
EExitCode CProcessGraph::CreateFilters(const SProcessSetup& setup)
{
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, m_pGraph.OutVoid());
    if (FAILED(hr))
    {
        return Fail(kExitFailure, L"no filter graph manager: %ls", DescribeError(hr));
    }
    if (!setup.m_bPlatformSource)
    {
        hr = CWavReaderFilter::Create(nullptr, &m_pReader);
        if (SUCCEEDED(hr))
        {
            // The interface reference taken here keeps the reader alive, and the reference from
            // its creation is dropped right after. From then on m_pReader is borrowed from
            // m_pSource and must not outlive it. The writer below follows the same pattern with
            // m_pWriterFilter.
            hr = m_pReader->NonDelegatingQueryInterface(IID_IBaseFilter, m_pSource.OutVoid());
            m_pReader->NonDelegatingRelease();
        }
        if (SUCCEEDED(hr) && setup.m_cFramesPerBuffer != 0)
        {
            hr = m_pReader->SetFramesPerBuffer(setup.m_cFramesPerBuffer);
        }
        if (FAILED(hr))
        {
            m_pReader = nullptr;
            return Fail(kExitFailure, L"no WAV reader: %ls", DescribeError(hr));
        }
    }
    else
    {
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

// Loads the input before any pin is connected, because the source takes its media type from the
// file. Both kinds of source are driven through IFileSourceFilter; the difference lies in how a
// failure is reported.
EExitCode CProcessGraph::OpenFiles(const wchar_t* pInputPath, const wchar_t* pOutputPath)
{
    TComPtr<IFileSourceFilter> pFileSource;
    HRESULT hr = m_pSource->QueryInterface(IID_IFileSourceFilter, pFileSource.OutVoid());
    if (SUCCEEDED(hr))
    {
        hr = pFileSource->Load(pInputPath, nullptr);
    }
    if (FAILED(hr) && m_pReader != nullptr)
    {
        // These two errors mean that the file's content is unsuitable, so they give kExitBadWav;
        // other failures of the reader count as a file that cannot be opened.
        return hr == VFW_E_INVALID_FILE_FORMAT || hr == VFW_E_UNSUPPORTED_AUDIO
                   ? Fail(kExitBadWav, L"the WAV reader cannot read '%ls': %ls", pInputPath,
                          DescribeError(hr))
                   : Fail(kExitInputMissing, L"the WAV reader cannot open '%ls': %ls", pInputPath,
                          DescribeError(hr));
    }
    if (FAILED(hr))
    {
        return Fail(kExitInputMissing, L"the File Source cannot open '%ls': %ls", pInputPath,
                    DescribeError(hr));
    }
    // Kept for SetFileFormat, which falls back on the input's encoding, channel mask and valid
    // bits. A file that cannot be parsed leaves SampleNone and does not fail the build.
    m_Input = ReadInputFormat(pInputPath);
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

EExitCode CProcessGraph::AddFilters(const std::vector<SChainLink>& links)
{
    struct SNamedFilter
    {
        IBaseFilter* m_pFilter;
        std::wstring m_name;
    };
    std::vector<SNamedFilter> filters;
    filters.push_back({m_pSource.Get(), m_pReader != nullptr ? L"WAV Reader" : L"File Source"});
    if (m_pParser) filters.push_back({m_pParser.Get(), L"WAVE Parser"});
    // A single link is named "Plug-in"; two become "Plug-in 1" and "Plug-in 2", which keeps the
    // names in the graph distinct.
    for (size_t i = 0; i < links.size(); ++i)
    {
        filters.push_back({links[i].m_pFilter, links.size() == 1
                                                   ? std::wstring(L"Plug-in")
                                                   : L"Plug-in " + std::to_wstring(i + 1)});
    }
    filters.push_back({m_pWriterFilter.Get(), L"WAV Writer"});
    for (const SNamedFilter& filter : filters)
    {
        const HRESULT hr = m_pGraph->AddFilter(filter.m_pFilter, filter.m_name.c_str());
        if (FAILED(hr))
        {
            return Fail(kExitFailure, L"the graph does not take the %ls filter: %ls",
                        filter.m_name.c_str(), DescribeError(hr));
        }
    }
    return kExitOk;
}

// Connects from the reader's own output pin with no type given, leaving the choice to the two
// pins. On failure the reader's layout tells what the file holds, and DescribeRefusal gets that
// format together with the plug-in's pin.
EExitCode CProcessGraph::ConnectReader(const wchar_t* pInputPath, IBaseFilter* pPlugIn)
{
    TComPtr<IPin> pIn;
    HRESULT hr = FindPin(pPlugIn, PINDIR_INPUT, pIn.Out());
    if (SUCCEEDED(hr)) hr = m_pGraph->ConnectDirect(m_pReader->OutputPin(), pIn.Get(), nullptr);
    if (FAILED(hr))
    {
        SWavLayout layout;
        m_pReader->GetLayout(&layout);
        return Fail(kExitFormatRefused,
                    L"the plug-in does not accept the input's format: '%ls' is %ls, and %ls",
                    pInputPath, DescribeAudioFormat(layout.m_Format).c_str(),
                    DescribeRefusal(layout.m_Format, pIn.Get()).c_str());
    }
    return kExitOk;
}

// The WAV reader is connected in one step; the platform source needs two, source to parser and
// parser to plug-in. The exit codes separate the causes: a failure of the first step, or a parser
// with nothing to offer, is laid on the file, while a parser that does offer types leaves the
// plug-in as the one refusing.
EExitCode CProcessGraph::ConnectInput(const wchar_t* pInputPath, IBaseFilter* pPlugIn)
{
    if (m_pReader != nullptr) return ConnectReader(pInputPath, pPlugIn);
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

// Makes one connection, from a plug-in to the filter after it. A requested output type is tried
// exactly as given, with no fallback; without one, ConnectKeepingFormat chooses. What follows the
// success return serves to explain the failure.
EExitCode CProcessGraph::ConnectLink(const SChainLink& link, IBaseFilter* pNext, bool bNextIsWriter)
{
    CFailContextScope context(link.m_label);
    IBaseFilter* pPlugIn = link.m_pFilter;
    const AM_MEDIA_TYPE* pOutputType = link.m_pOutputType;
    const HRESULT hr = pOutputType != nullptr
                           ? ConnectFilters(m_pGraph.Get(), pPlugIn, pNext, pOutputType)
                           : ConnectKeepingFormat(m_pGraph.Get(), pPlugIn, pNext);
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
    if (!bNextIsWriter)
    {
        return Fail(kExitFormatRefused,
                    L"the next plug-in accepts none of the formats this plug-in offers: %ls; "
                    L"name one with --format RATE:CHANNELS:ENCODING",
                    DescribeError(hr));
    }
    // A converting plug-in offers catalogue formats, which may all lie beyond what it
    // makes from this input (another rate, say): the plug-in refuses, not the writer.
    const SOfferedTypes offers = JudgeOfferedTypes(pPlugIn, pNext);
    const std::wstring input = InputFormatText(pPlugIn);
    // The counts nest, so the tests run from the widest to the narrowest and the first zero names
    // the cause. With 8 offered and 0 accepted by the plug-in itself, the second test answers;
    // with 8, 3 and 0 the third does, and the writer is named.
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

// Chooses the file's format from the type on the writer's input pin, the setup and the input
// file's format. When the received block cannot be interpreted, m_fileFormat stays empty and
// OutputFormat describes the connection instead.
EExitCode CProcessGraph::SetFileFormat(const std::vector<SChainLink>& links,
                                       const SProcessSetup& setup)
{
    const CMediaType& mt = m_pWriter->InputPin()->ConnectionType();
    SAudioFormat received;
    if (FAILED(ReadAudioFormat(reinterpret_cast<const WAVEFORMATEX*>(mt.Format()),
                               mt.FormatLength(), &received)))
    {
        // Not an encoding we convert: the writer writes it as its block says.
        return kExitOk;
    }
    // An encoding named in the setup wins. Otherwise the file returns to the input's encoding, so
    // a 16-bit input run through a float plug-in is written as 16-bit. The received encoding is
    // kept when the last link names an output type or the input's encoding is unknown.
    ESampleType eType = setup.m_eOutput;
    if (eType == SampleNone)
    {
        eType = links.back().m_pOutputType != nullptr || m_Input.m_eType == SampleNone
                    ? received.m_eType
                    : m_Input.m_eType;
    }
    // The input's mask and valid bits stay where its channels and encoding do.
    const bool bSameChannels = received.m_nChannels == m_Input.m_nChannels;
    // A mask from the connection has priority. The input's mask describes its own channel count:
    // with 6 channels in and 2 received it would not fit, so 0 is passed.
    const DWORD dwMask = received.m_dwChannelMask != 0 ? received.m_dwChannelMask
                         : bSameChannels               ? m_Input.m_dwChannelMask
                                                       : 0;
    const WORD wValidBits = bSameChannels && eType == m_Input.m_eType ? m_Input.m_wValidBits : 0;
    const SAudioFormat file =
        FileFormatFor(eType, received.m_nChannels, received.m_nSamplesPerSec, dwMask, wValidBits);
    WAVEFORMATEXTENSIBLE wfx = {};
    ULONG cbFormat = 0;
    HRESULT hr = BuildAudioFormat(file, &wfx, &cbFormat);
    if (SUCCEEDED(hr)) hr = m_pWriter->SetOutputFormat(&wfx.Format, cbFormat);
    if (SUCCEEDED(hr)) m_fileFormat = DescribeFormat(&wfx.Format, cbFormat);
    if (SUCCEEDED(hr)) hr = m_pWriter->SetDither(setup.m_bDither);
    if (FAILED(hr))
    {
        return Fail(kExitFailure, L"the WAV writer does not take %ls: %ls",
                    DescribeAudioFormat(file).c_str(), DescribeError(hr));
    }
    return kExitOk;
}

// Empties the event queue without waiting and returns the verdict: S_FALSE while neither
// completion nor an error was seen, S_OK after EC_COMPLETE, or the HRESULT of the first error,
// with its text in pWhy. An error replaces an S_OK found earlier in the same call, but EC_COMPLETE
// does not replace an error.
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
            // E_FAIL stands when the event carries no result or a success code, so that an error
            // event cannot come out as success.
            if (pError->m_bHasResult && FAILED(static_cast<HRESULT>(lParam1)))
            {
                hrReported = static_cast<HRESULT>(lParam1);
            }
            *pWhy = std::wstring(L"a filter reported ") + pError->m_pName;
            if (pError->m_bHasResult)
            {
                *pWhy += std::wstring(L": ") + DescribeError(hrReported);
            }
            // The extra text is a string that FreeEventParams releases below, so it is copied into
            // pWhy first.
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
    // The rate is 0 when the writer's input format could not be read, and no progress is shown
    // then. With 24000 frames at 48000 Hz the bar is given 0.5 seconds.
    if (m_nSamplesPerSec != 0)
    {
        pProgress->Show(static_cast<double>(FramesWritten()) / m_nSamplesPerSec, dInputSeconds);
    }
}

// Starts the graph, polls it until completion or an error, stops it and turns the outcome into an
// exit code. Build must have succeeded before.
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
        // The handle remains the graph's property and must not be closed here.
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
        // The result of the wait is not needed: whether an event came or 100 ms passed, the queue
        // is drained and the bar updated. S_FALSE from DrainEvents keeps the loop going.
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
    // Needed after completion too, since EC_COMPLETE does not stop the graph by itself.
    hr = pControl->Stop();
    // An earlier failure keeps its exit code. Otherwise a late error event is preferred to the
    // result of Stop, because it carries the reason.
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
    // Filled by SetFileFormat once the writer has accepted a format for the file; without it the
    // connection's format is described.
    if (!m_fileFormat.empty()) return m_fileFormat;
    const CMediaType& mt = m_pWriter->InputPin()->ConnectionType();
    return DescribeFormat(reinterpret_cast<const WAVEFORMATEX*>(mt.Format()), mt.FormatLength());
}

std::wstring CProcessGraph::InputConversion() const
{
    ESampleType eFile = SampleNone;
    ESampleType eDelivered = SampleNone;
    // With the platform source there is no reader to ask, and the text is empty.
    if (m_pReader == nullptr || FAILED(m_pReader->GetConversion(&eFile, &eDelivered)))
    {
        return std::wstring();
    }
    return ConversionText(eFile, eDelivered);
}

std::wstring CProcessGraph::OutputConversion() const
{
    ESampleType eReceived = SampleNone;
    ESampleType eWritten = SampleNone;
    if (m_pWriter == nullptr || FAILED(m_pWriter->GetConversion(&eReceived, &eWritten)))
    {
        return std::wstring();
    }
    return ConversionText(eReceived, eWritten);
}

LONGLONG CProcessGraph::FramesWritten() const
{
    return m_pWriter == nullptr ? 0 : m_pWriter->FramesWritten();
}
