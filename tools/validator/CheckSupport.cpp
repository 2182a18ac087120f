// What the validator's checks share: objects through the DLL's class object, the
// probe, a working format, sample scans and state streams in memory.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>

#include "ActiveMovieManager.h"
#include "ComPtr.h"
#include "PlugInModule.h"
#include "ProcessorProbe.h"
#include "StreamGraph.h"
#include "ValidatorChecks.h"

namespace
{
// Gives the validator's checks their common steps: making filters straight from the loaded DLL,
// finding an input format a filter accepts, streaming once through it, and examining samples or
// saved state. CreateClassObject lies beneath the format searches and StreamOnce, which try a
// filter by building a CStreamGraph around it. The SCheckContext passed along supplies the module,
// the class, the report, the strictness and the random generator. StreamOnce installs the
// processor probe before it builds its graph, and ProbeFinding reports what the probe has seen.
typedef HRESULT(STDAPICALLTYPE* PFNDllGetClassObject)(REFCLSID, REFIID, void**);
typedef HRESULT(STDAPICALLTYPE* PFNDllCanUnloadNow)();
}  // namespace

// Calls the DLL's own export and class factory, not CoCreateInstance, so the object comes from the
// module held by ctx whatever is registered on the machine.
HRESULT CreateClassObject(const SCheckContext& ctx, REFIID riid, void** ppv)
{
    *ppv = nullptr;
    PFNDllGetClassObject pfn = reinterpret_cast<PFNDllGetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(ctx.m_pModule->Handle(), "DllGetClassObject")));
    // E_NOTIMPL marks a DLL without the export, as it does in DllCanUnloadNowOf.
    if (pfn == nullptr) return E_NOTIMPL;
    TComPtr<IClassFactory> pFactory;
    HRESULT hr = pfn(ctx.m_class.m_clsid, IID_IClassFactory, pFactory.OutVoid());
    if (FAILED(hr)) return hr;
    // A DLL may report success and still hand back no factory; this turns that into an error
    // instead of a call through null.
    if (!pFactory) return E_POINTER;
    return pFactory->CreateInstance(nullptr, riid, ppv);
}

HRESULT DllCanUnloadNowOf(const SCheckContext& ctx)
{
    PFNDllCanUnloadNow pfn = reinterpret_cast<PFNDllCanUnloadNow>(
        reinterpret_cast<void*>(GetProcAddress(ctx.m_pModule->Handle(), "DllCanUnloadNow")));
    return pfn != nullptr ? pfn() : E_NOTIMPL;
}

// Needs a live filter because the probe is installed through a processor object. Once it is in
// place, later calls return at once and do not look at pFilter.
bool EnsureProbe(SCheckContext& ctx, IBaseFilter* pFilter)
{
    if (ProcessorProbeInstalled()) return true;
    // The filter passes interfaces it does not answer itself on to its processor.
    TComPtr<IUnknown> pProcessor;
    if (FAILED(pFilter->QueryInterface(IID_IPlugInProcessor, pProcessor.OutVoid())) || !pProcessor)
    {
        return false;
    }
    return InstallProcessorProbe(ctx.m_pModule->Handle(), pProcessor.Get(), ctx.m_class.m_lKind);
}

std::wstring FormatText(const CPushSource::Config& config)
{
    wchar_t szText[96];
    std::swprintf(szText, 96, L"%lu Hz %u ch %ls",
                  static_cast<unsigned long>(config.m_nSamplesPerSec),
                  static_cast<unsigned>(config.m_nChannels),
                  config.m_eFormat == CPushSource::FormatFloat32 ? L"float" : L"16-bit");
    return szText;
}

// Tries up to 2 x 2 x 8 = 32 inputs, the sample format outermost: each rate in stereo and mono is
// tried in the preferred format before the other gets a turn. *pConfig is written only on success.
bool FindWorkingFormat(SCheckContext& ctx, CPushSource::Config* pConfig, bool bPreferFloat)
{
    static const DWORD kRates[] = {44100, 48000, 96000, 22050, 11025, 88200, 192000, 176400};
    const CPushSource::SampleFormat eFirst =
        bPreferFloat ? CPushSource::FormatFloat32 : CPushSource::FormatPcm16;
    const CPushSource::SampleFormat eSecond =
        bPreferFloat ? CPushSource::FormatPcm16 : CPushSource::FormatFloat32;
    for (CPushSource::SampleFormat eFormat : {eFirst, eSecond})
    {
        for (WORD nChannels : {static_cast<WORD>(2), static_cast<WORD>(1)})
        {
            for (DWORD nRate : kRates)
            {
                // Each attempt gets a fresh filter and graph, so a refused connection leaves
                // nothing behind for the next. Being declared first, the filter pointer is
                // released after the graph is destroyed.
                TComPtr<IBaseFilter> pFilter;
                // Ends the search, because a failure to create the filter has nothing to do with
                // the format being tried.
                if (FAILED(CreateClassObject(ctx, IID_IBaseFilter, pFilter.OutVoid())))
                    return false;
                CPushSource::Config config;
                config.m_eFormat = eFormat;
                config.m_nChannels = nChannels;
                config.m_nSamplesPerSec = nRate;
                config.m_cFramesPerBuffer = 512;
                config.m_llTotalFrames = 2048;
                CStreamGraph graph;
                std::wstring why;
                if (SUCCEEDED(graph.Build(pFilter.Get(), config, false, &why)))
                {
                    *pConfig = config;
                    return true;
                }
            }
        }
    }
    return false;
}

void FailNoWorkingFormat(SCheckContext& ctx, const wchar_t* pName)
{
    // The count and the ranges in this text repeat the tables of FindWorkingFormat and have to
    // change with them.
    ctx.m_pReport->Fail(
        pName,
        L"no graph could be built: the filter took none of 32 inputs (16-bit PCM and 32-bit "
        L"float, mono and stereo, 11025 to 192000 Hz) with an output the sink accepts. The "
        L"rule: CheckInputFormat returns TRUE for at least one common format, and a "
        L"buffer-to-buffer or asynchronous plug-in then accepts an output for it "
        L"(CheckFormatPair returns TRUE for one of the catalogue's formats)");
}

// Returns false for a format it cannot scan, with the counts at 0 and the index at -1, so a caller
// must check the result before reading zero counts as a good one. An extensible tag counts as such
// a format, even around float samples.
bool ScanSamples(const WAVEFORMATEX& wfx, const std::vector<BYTE>& data, LONGLONG* pcNonFinite,
                 LONGLONG* pcSubnormal, LONGLONG* piFirstBad)
{
    *pcNonFinite = 0;
    *pcSubnormal = 0;
    *piFirstBad = -1;
    const bool bFloat = wfx.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && wfx.wBitsPerSample == 32;
    const bool bPcm = wfx.wFormatTag == WAVE_FORMAT_PCM && wfx.wBitsPerSample == 16;
    if (bPcm) return true;  // every 16-bit value is a finite sample
    if (!bFloat) return false;
    // The division drops an incomplete value at the end: 10 bytes are scanned as 2 floats.
    const size_t cValues = data.size() / sizeof(float);
    for (size_t i = 0; i < cValues; ++i)
    {
        float v;
        std::memcpy(&v, &data[i * sizeof(float)], sizeof(float));
        const int iClass = std::fpclassify(v);
        if (iClass == FP_NAN || iClass == FP_INFINITE)
        {
            // Tested before the increment, so only the first bad value is recorded. The index
            // counts values, not frames: in stereo, 5 is the second channel of frame 2.
            if (*pcNonFinite == 0) *piFirstBad = static_cast<LONGLONG>(i);
            ++*pcNonFinite;
        }
        else if (iClass == FP_SUBNORMAL)
        {
            ++*pcSubnormal;
        }
    }
    return true;
}

HRESULT SaveState(IBaseFilter* pFilter, std::vector<BYTE>* pBytes)
{
    pBytes->clear();
    TComPtr<IPersistStream> pPersist;
    HRESULT hr = pFilter->QueryInterface(IID_IPersistStream, pPersist.OutVoid());
    if (FAILED(hr)) return hr;
    TComPtr<IStream> pStream;
    // TRUE makes the stream free its memory block on its last release, so there is no handle to
    // clean up on the early returns.
    hr = CreateStreamOnHGlobal(nullptr, TRUE, pStream.Out());
    if (FAILED(hr)) return hr;
    hr = pPersist->Save(pStream.Get(), TRUE);
    if (FAILED(hr)) return hr;
    STATSTG stat = {};
    // The stream's size tells how much was saved; STATFLAG_NONAME leaves out the name, which the
    // caller would otherwise have to free.
    hr = pStream->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    pBytes->resize(static_cast<size_t>(stat.cbSize.QuadPart));
    LARGE_INTEGER zero = {};
    // Save leaves the position after the data it wrote, and reading from there would return
    // nothing.
    pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG cbRead = 0;
    if (!pBytes->empty())
    {
        hr = pStream->Read(pBytes->data(), static_cast<ULONG>(pBytes->size()), &cbRead);
        if (FAILED(hr)) return hr;
    }
    // A short read counts as failure, while a filter that saves nothing succeeds with an empty
    // vector.
    return cbRead == pBytes->size() ? S_OK : E_FAIL;
}

HRESULT LoadState(IBaseFilter* pFilter, const std::vector<BYTE>& bytes)
{
    TComPtr<IPersistStream> pPersist;
    HRESULT hr = pFilter->QueryInterface(IID_IPersistStream, pPersist.OutVoid());
    if (FAILED(hr)) return hr;
    TComPtr<IStream> pStream;
    hr = CreateStreamOnHGlobal(nullptr, TRUE, pStream.Out());
    if (FAILED(hr)) return hr;
    if (!bytes.empty())
    {
        hr = pStream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
        if (FAILED(hr)) return hr;
    }
    LARGE_INTEGER zero = {};
    // Rewinds past the write above so that Load starts at the first byte. An empty vector skips
    // the write and gives the filter an empty stream.
    pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return pPersist->Load(pStream.Get());
}

HWND HiddenParentWindow()
{
    static HWND s_hwnd = nullptr;
    // Created on the first call, without WS_VISIBLE, and reused afterwards. The window belongs to
    // the thread that made it, and a failed creation returns null and is tried again on the next
    // call.
    if (s_hwnd == nullptr)
    {
        s_hwnd = CreateWindowExW(0, L"STATIC", L"dsphost validate", WS_POPUP, 0, 0, 640, 480,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    return s_hwnd;
}

long Scaled(const SCheckContext& ctx, long lAtOne, long lAtTen)
{
    // Linear from lAtOne at strictness 1 to lAtTen at 10. Multiplying before dividing keeps the
    // precision: 100 to 1000 at strictness 5 gives 100 + 900 * 4 / 9 = 500. The division truncates
    // toward lAtOne, so 1 to 5 at strictness 3 is still 1.
    return lAtOne + (lAtTen - lAtOne) * (ctx.m_lStrictness - 1) / 9;
}

// With a null pFilter it makes a filter for this run alone. pRun should arrive fresh: the counters
// at the end are added to, and a failed build returns with only the result and the reason set.
void StreamOnce(SCheckContext& ctx, IBaseFilter* pFilter, const CPushSource::Config& config,
                bool bRecord, DWORD dwTimeoutMs, LONGLONG llMaxBytes, SOneRun* pRun)
{
    TComPtr<IBaseFilter> pOwn;
    if (pFilter == nullptr)
    {
        pRun->m_hrBuild = CreateClassObject(ctx, IID_IBaseFilter, pOwn.OutVoid());
        if (FAILED(pRun->m_hrBuild))
        {
            pRun->m_why = L"no filter of the class can be made";
            return;
        }
        pFilter = pOwn.Get();
    }
    // The result is ignored on purpose of the flow here: the run goes ahead with or without a
    // probe.
    EnsureProbe(ctx, pFilter);
    CStreamGraph graph;
    pRun->m_hrBuild = graph.Build(pFilter, config, bRecord, &pRun->m_why);
    if (FAILED(pRun->m_hrBuild)) return;
    pRun->m_wfxOut = graph.OutputFormat();
    // A negative limit asks for the computed one, which needs the output format and so can only be
    // worked out after Build.
    if (llMaxBytes < 0) llMaxBytes = OutputLimit(config, config.m_llTotalFrames, pRun->m_wfxOut);
    pRun->m_outcome = graph.RunToEnd(dwTimeoutMs, llMaxBytes);
    // Stops the graph before the sink's totals, data and sample list are read.
    graph.Control()->Stop();
    pRun->m_llBytesOut = graph.Sink()->BytesReceived();
    if (bRecord) pRun->m_data = graph.Sink()->Data();
    const WORD nBlockAlign = pRun->m_wfxOut.nBlockAlign;
    for (const CRecordingSink::Event& e : graph.Sink()->Samples())
    {
        if (e.m_cbData == 0) ++pRun->m_cEmptySamples;
        // The zero test guards the remainder. With 4-byte frames a 10-byte sample counts as
        // partial; an empty one leaves no remainder and is counted only above.
        if (nBlockAlign != 0 && e.m_cbData % nBlockAlign != 0) ++pRun->m_cPartialFrames;
    }
}

std::wstring ProbeFinding()
{
    return FirstProbeViolation();
}

LONGLONG OutputLimit(const CPushSource::Config& config, LONGLONG llInputFrames,
                     const WAVEFORMATEX& wfxOut)
{
    // Without a known output rate: the largest the tests and the catalogue have.
    const LONGLONG llBytesPerSecond =
        wfxOut.nAvgBytesPerSec != 0 ? wfxOut.nAvgBytesPerSec : 192000LL * 8;
    const LONGLONG llInputMs = llInputFrames * 1000 / config.m_nSamplesPerSec;
    // Allows twice the input's duration plus the tail limit. One second of input with output at
    // 192000 bytes per second gives 384000 bytes, plus 192000 for each tail second, plus 65536.
    // The fixed part leaves room when a short input rounds down to 0 ms. The input rate must not
    // be 0.
    return llBytesPerSecond * (2 * llInputMs + 1000 * kTailLimitSeconds) / 1000 + 65536;
}

bool RandomWorkingFormat(SCheckContext& ctx, CPushSource::Config* pConfig)
{
    static const DWORD kRates[] = {11025, 22050, 44100, 48000, 88200, 96000, 176400, 192000};
    // The 32 formats in a random order; the first the filter connects with.
    int order[32];
    for (int i = 0; i < 32; ++i) order[i] = i;
    // Draws on the context's generator, so the order depends on its state and a repeated call
    // normally gets another one.
    std::shuffle(order, order + 32, ctx.m_random);
    for (int i : order)
    {
        TComPtr<IBaseFilter> pFilter;
        if (FAILED(CreateClassObject(ctx, IID_IBaseFilter, pFilter.OutVoid()))) return false;
        CPushSource::Config config;
        // Each number packs one format: bit 4 picks float, bit 3 stereo, and the low three bits
        // the rate, so kRates must keep 8 entries. 21 is 16 + 4 + 1: float, mono, kRates[5] =
        // 96000 Hz.
        config.m_eFormat = (i & 16) != 0 ? CPushSource::FormatFloat32 : CPushSource::FormatPcm16;
        config.m_nChannels = static_cast<WORD>((i & 8) != 0 ? 2 : 1);
        config.m_nSamplesPerSec = kRates[i & 7];
        config.m_cFramesPerBuffer = 512;
        config.m_llTotalFrames = 2048;
        CStreamGraph graph;
        std::wstring why;
        if (SUCCEEDED(graph.Build(pFilter.Get(), config, false, &why)))
        {
            *pConfig = config;
            return true;
        }
    }
    return false;
}
