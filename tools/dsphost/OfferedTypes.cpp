// Connecting a filter's input for dsphost info and reading its output pin's offers.
#include "OfferedTypes.h"

#include <dshow.h>

#include "ComPtr.h"
#include "MediaTypeText.h"
#include "RiffWave.h"
#include "platformguids.h"

namespace
{
// Finds out what a filter can output by connecting its input in a temporary graph and listing its
// output pin's media types. ProbeOfferedTypes writes a short silent WAV file, loads it into a
// source filter, and joins source, parser and filter in that order through Connect, which picks
// pins with FirstPin. Each step runs only if the one before it succeeded. Once the graph exists,
// the exits take the caller's filter out of it again.
HRESULT FirstPin(IBaseFilter* pFilter, PIN_DIRECTION eDirection, IPin** ppPin)
{
    *ppPin = nullptr;
    TComPtr<IEnumPins> pEnum;
    HRESULT hr = pFilter->EnumPins(pEnum.Out());
    if (FAILED(hr)) return hr;
    for (;;)
    {
        TComPtr<IPin> pPin;
        if (pEnum->Next(1, pPin.Out(), nullptr) != S_OK) return VFW_E_NOT_FOUND;
        PIN_DIRECTION eThis = PINDIR_INPUT;
        // A pin that cannot tell its direction is passed over. The pin handed out gets a reference
        // of its own, which the caller must release.
        if (SUCCEEDED(pPin->QueryDirection(&eThis)) && eThis == eDirection)
        {
            *ppPin = pPin.Get();
            (*ppPin)->AddRef();
            return S_OK;
        }
    }
}

// Joins the first output pin of one filter to the first input pin of the other. ConnectDirect puts
// no converter between them, and the null media type leaves the choice of format to the two pins.
HRESULT Connect(IGraphBuilder* pGraph, IBaseFilter* pFrom, IBaseFilter* pTo)
{
    TComPtr<IPin> pOut;
    TComPtr<IPin> pIn;
    HRESULT hr = FirstPin(pFrom, PINDIR_OUTPUT, pOut.Out());
    if (SUCCEEDED(hr)) hr = FirstPin(pTo, PINDIR_INPUT, pIn.Out());
    if (SUCCEEDED(hr)) hr = pGraph->ConnectDirect(pOut.Get(), pIn.Get(), nullptr);
    return hr;
}

// A silent WAV file in the temporary folder, deleted with the object.
class CSilentWavFile
{
public:
    CSilentWavFile() = default;
    CSilentWavFile(const CSilentWavFile&) = delete;
    CSilentWavFile& operator=(const CSilentWavFile&) = delete;
    ~CSilentWavFile()
    {
        // The path is empty when no temporary file was made, so there is nothing to delete.
        if (!m_path.empty()) DeleteFileW(m_path.c_str());
    }

    // Silence is 0x80 for 8-bit samples, which are unsigned, and zero bytes for the rest. At 44100
    // Hz, 16-bit stereo, the data is 4410 frames of 4 bytes, 17640 bytes.
    bool Write(const WAVEFORMATEX& wfx, std::wstring* pWhy)
    {
        wchar_t szDir[MAX_PATH];
        wchar_t szFile[MAX_PATH];
        DWORD cch = GetTempPathW(MAX_PATH, szDir);
        if (cch == 0 || cch >= MAX_PATH || GetTempFileNameW(szDir, L"dsp", 0, szFile) == 0)
        {
            *pWhy = L"no temporary file can be made";
            return false;
        }
        // With a unique number of 0, GetTempFileNameW has already created the file, so the path is
        // kept before writing: the destructor then deletes it even if WriteWavFile fails.
        m_path = szFile;
        // A tenth of a second, whole frames.
        std::vector<BYTE> silence(static_cast<size_t>(wfx.nSamplesPerSec / 10) * wfx.nBlockAlign,
                                  wfx.wBitsPerSample == 8 ? 0x80 : 0);
        return WriteWavFile(m_path.c_str(), &wfx, silence.data(),
                            static_cast<DWORD>(silence.size()), pWhy);
    }
    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
};
}  // namespace

HRESULT ProbeOfferedTypes(IBaseFilter* pFilter, const WAVEFORMATEX& wfx,
                          std::vector<std::wstring>* pTypes, std::wstring* pWhy)
{
    pTypes->clear();
    // Declared before the COM pointers and so destroyed after them, which lets the graph and
    // reader go before the file is deleted.
    CSilentWavFile file;
    if (!file.Write(wfx, pWhy)) return E_FAIL;
    TComPtr<IGraphBuilder> pGraph;
    TComPtr<IBaseFilter> pSource;
    TComPtr<IBaseFilter> pParser;
    TComPtr<IFileSourceFilter> pFileSource;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, pGraph.OutVoid());
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              pSource.OutVoid());
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(CLSID_DspWaveParser, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              pParser.OutVoid());
    if (SUCCEEDED(hr)) hr = pSource->QueryInterface(IID_IFileSourceFilter, pFileSource.OutVoid());
    // The source filter needs its file before its output can be connected to the parser.
    if (SUCCEEDED(hr)) hr = pFileSource->Load(file.Path().c_str(), nullptr);
    if (SUCCEEDED(hr)) hr = pGraph->AddFilter(pSource.Get(), L"File Source");
    if (SUCCEEDED(hr)) hr = pGraph->AddFilter(pParser.Get(), L"WAVE Parser");
    if (SUCCEEDED(hr)) hr = pGraph->AddFilter(pFilter, L"Plug-in");
    if (SUCCEEDED(hr)) hr = Connect(pGraph.Get(), pSource.Get(), pParser.Get());
    if (FAILED(hr))
    {
        *pWhy = L"the source graph cannot be built";
        // The graph pointer is null if creating the graph was the step that failed. If the filter
        // was not added yet, the result of removing it is ignored.
        if (pGraph) pGraph->RemoveFilter(pFilter);
        return hr;
    }
    // Kept apart from the steps above so that a refusal by the filter under test gets its own
    // message.
    hr = Connect(pGraph.Get(), pParser.Get(), pFilter);
    if (FAILED(hr))
    {
        *pWhy = L"the filter's input refuses the parser's connection";
        pGraph->RemoveFilter(pFilter);
        return hr;
    }
    TComPtr<IPin> pOut;
    TComPtr<IEnumMediaTypes> pEnum;
    hr = FirstPin(pFilter, PINDIR_OUTPUT, pOut.Out());
    if (SUCCEEDED(hr)) hr = pOut->EnumMediaTypes(pEnum.Out());
    for (; SUCCEEDED(hr) && pEnum;)
    {
        AM_MEDIA_TYPE* pmt = nullptr;
        // The end of the list leaves hr alone, so a pin that offers nothing yields success and an
        // empty vector.
        if (pEnum->Next(1, &pmt, nullptr) != S_OK || pmt == nullptr) break;
        pTypes->push_back(DescribeMediaType(*pmt));
        DeleteEnumeratedType(pmt);
    }
    if (FAILED(hr)) *pWhy = L"the output pin lists no types";
    // Taking the filter out disconnects it; the caller's reference keeps it alive.
    pGraph->RemoveFilter(pFilter);
    return hr;
}
