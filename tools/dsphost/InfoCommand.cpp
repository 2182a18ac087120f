// dsphost info: one filter as a host meets it before connecting it: its class and kind,
// its parameters with their ranges, units and current values, its pins with the input
// formats they accept and the types they offer, its property pages and the size of its
// persisted state.
#include <windows.h>
#include <dshow.h>
#include <medparam.h>

#include <string>
#include <vector>

#include "ActiveMovieManager.h"
#include "Arguments.h"
#include "ComPtr.h"
#include "ComScope.h"
#include "Console.h"
#include "FilterSource.h"
#include "HostKeys.h"
#include "MediaTypeText.h"
#include "OfferedTypes.h"
#include "ParameterTable.h"
#include "PlugInClasses.h"
#include "PlugInModule.h"
#include "RegistryCommands.h"

namespace
{
// Builds one filter, from a DLL or through COM, and prints what it reports about itself, section
// by section. RunInfoCommand parses the options, creates the filter, finds its name and kind, then
// hands the filter to one Print function after another. A section that cannot be read prints its
// reason and the next still runs; only bad options, COM or the creation of the filter end the
// command early. The pin section also carries data forward: formats accepted by input pins are
// collected and one of them is used to connect the filter and read its output types.
const SOptionSpec kInfoOptions[] = {
    DSPHOST_FILTER_OPTIONS,
};

// The input formats offered to an input pin: every rate at every shape below.
const DWORD kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 192000};
// With 3 channel counts and 10 rates, these 5 shapes make 150 formats offered to each input pin.
// Their order matters, since it becomes the order of the accepted list that ProbeFormat searches
// from the front.
const struct
{
    bool m_bFloat;
    WORD m_wBits;
    const wchar_t* m_pName;
} kSampleFormats[] = {
    {false, 8, L"8-bit PCM"},   {false, 16, L"16-bit PCM"},  {false, 24, L"24-bit PCM"},
    {false, 32, L"32-bit PCM"}, {true, 32, L"32-bit float"},
};
const WORD kChannels[] = {1, 2, 6};

std::wstring PinName(IPin* pPin, PIN_DIRECTION* pDirection)
{
    PIN_INFO info = {};
    // On failure *pDirection is left alone, so the caller has to give it a value first; PrintPins
    // presets it to input.
    if (FAILED(pPin->QueryPinInfo(&info))) return L"?";
    // QueryPinInfo returns the owning filter with a reference added, which would keep the filter
    // alive if it were not released here.
    if (info.pFilter != nullptr) info.pFilter->Release();
    *pDirection = info.dir;
    return info.achName;
}

// Prints what the input pin accepts and appends each accepted format to *pAccepted.
void PrintAcceptedFormats(IPin* pPin, std::vector<WAVEFORMATEX>* pAccepted)
{
    int cAccepted = 0;
    for (const auto& format : kSampleFormats)
    {
        for (WORD nChannels : kChannels)
        {
            std::wstring rates;
            for (DWORD nRate : kRates)
            {
                WAVEFORMATEX wfx;
                MakeWaveFormat(format.m_bFloat, format.m_wBits, nChannels, nRate, &wfx);
                // The media type points at wfx instead of copying it, so both live in the same
                // pass of the loop and the type is used only for this one query.
                AM_MEDIA_TYPE mt = AudioMediaType(&wfx);
                // Compared with S_OK and not tested with SUCCEEDED, because a pin refuses a type
                // with S_FALSE, which is a success code too.
                if (pPin->QueryAccept(&mt) == S_OK)
                {
                    rates += L" " + std::to_wstring(nRate);
                    pAccepted->push_back(wfx);
                    ++cAccepted;
                }
            }
            // One line per sample format and channel count, with the accepted rates gathered on
            // it; a shape accepted at no rate prints nothing. Each rate brings its own leading
            // space, which is why the text has none after "at".
            if (!rates.empty())
            {
                PrintOut(L"      accepts %ls, %u ch at%ls Hz\n", format.m_pName, nChannels,
                         rates.c_str());
            }
        }
    }
    if (cAccepted == 0) PrintOut(L"      accepts none of the usual PCM and float formats\n");
}

void PrintOfferedTypes(IPin* pPin)
{
    TComPtr<IEnumMediaTypes> pEnum;
    HRESULT hr = pPin->EnumMediaTypes(pEnum.Out());
    if (FAILED(hr) || !pEnum)
    {
        // An enumerator can be missing although the call succeeded; E_POINTER then stands in, so
        // that an error is described and not a success.
        PrintOut(L"      offers no type now: %ls\n", DescribeError(FAILED(hr) ? hr : E_POINTER));
        return;
    }
    int cTypes = 0;
    for (;;)
    {
        AM_MEDIA_TYPE* pmt = nullptr;
        // The fetched count may be null because just one type is asked for. Anything but S_OK ends
        // the list, so a failing enumerator ends it in the same way as an exhausted one.
        if (pEnum->Next(1, &pmt, nullptr) != S_OK || pmt == nullptr) break;
        PrintOut(L"      offers %ls\n", DescribeMediaType(*pmt).c_str());
        DeleteEnumeratedType(pmt);
        ++cTypes;
    }
    if (cTypes == 0) PrintOut(L"      offers no type while unconnected\n");
}

// The input format the output's offers are read for: 44.1 kHz stereo 16-bit or float when
// accepted, else the first accepted.
const WAVEFORMATEX* ProbeFormat(const std::vector<WAVEFORMATEX>& accepted)
{
    // 8-bit, 24-bit and 32-bit integer formats at 44100 Hz stereo are passed over. When both
    // 16-bit and float are accepted there, 16-bit is found first, as it was offered first. The
    // result points into the vector and holds only while that is unchanged.
    for (const WAVEFORMATEX& wfx : accepted)
    {
        if (wfx.nSamplesPerSec == 44100 && wfx.nChannels == 2 &&
            (wfx.wBitsPerSample == 16 || wfx.wFormatTag == WAVE_FORMAT_IEEE_FLOAT))
            return &wfx;
    }
    return accepted.empty() ? nullptr : &accepted[0];
}

void PrintOfferedOnceConnected(IBaseFilter* pFilter, const std::vector<WAVEFORMATEX>& accepted)
{
    const WAVEFORMATEX* pwfx = ProbeFormat(accepted);
    // Nothing was accepted, as with a filter that has no input pin, so there is no format to
    // connect with and the section is left out.
    if (pwfx == nullptr) return;
    // A copy, because AudioMediaType wants a pointer it may write through while the list is const.
    // The media type refers to this copy until the function ends.
    WAVEFORMATEX wfx = *pwfx;
    AM_MEDIA_TYPE mt = AudioMediaType(&wfx);
    std::vector<std::wstring> types;
    std::wstring why;
    HRESULT hr = ProbeOfferedTypes(pFilter, wfx, &types, &why);
    PrintOut(L"  with the input connected as %ls:\n", DescribeMediaType(mt).c_str());
    if (FAILED(hr))
    {
        PrintOut(L"      the output's offers cannot be read: %ls: %ls\n", why.c_str(),
                 DescribeError(hr));
        return;
    }
    for (const std::wstring& type : types) PrintOut(L"      output offers %ls\n", type.c_str());
    if (types.empty()) PrintOut(L"      output offers no type\n");
}

void PrintPins(IBaseFilter* pFilter)
{
    // Shared by all input pins of the filter: each appends to it, and the probe after the loop
    // picks one format from the whole.
    std::vector<WAVEFORMATEX> accepted;
    TComPtr<IEnumPins> pEnum;
    if (FAILED(pFilter->EnumPins(pEnum.Out())) || !pEnum)
    {
        PrintOut(L"  pins: cannot be enumerated\n");
        return;
    }
    for (;;)
    {
        TComPtr<IPin> pPin;
        if (pEnum->Next(1, pPin.Out(), nullptr) != S_OK) break;
        PIN_DIRECTION dir = PINDIR_INPUT;
        const std::wstring name = PinName(pPin.Get(), &dir);
        PrintOut(L"  pin \"%ls\" (%ls)\n", name.c_str(),
                 dir == PINDIR_INPUT ? L"input" : L"output");
        if (dir == PINDIR_INPUT) PrintAcceptedFormats(pPin.Get(), &accepted);
        PrintOfferedTypes(pPin.Get());
    }
    // Runs after the loop, once every pin has been described unconnected, because the probe
    // connects the filter's input.
    PrintOfferedOnceConnected(pFilter, accepted);
}

// A page class's name: its class key if registered, else its name in the DLL.
std::wstring PageName(REFCLSID clsid, const std::vector<SPlugInClass>& classes)
{
    // The DLL's own list is searched first and the registry is read only for a class that is not
    // in it. The list is empty for a filter made through COM, so its pages are named from their
    // class keys.
    for (const SPlugInClass& c : classes)
    {
        if (IsEqualCLSID(c.m_clsid, clsid)) return c.m_name;
    }
    const SClassKey key = ReadClassKey(clsid);
    return key.m_bExists ? key.m_name : L"(not registered, not in this DLL)";
}

void PrintPages(IBaseFilter* pFilter, const std::vector<SPlugInClass>& classes)
{
    TComPtr<ISpecifyPropertyPages> pSpecify;
    if (FAILED(pFilter->QueryInterface(IID_ISpecifyPropertyPages, pSpecify.OutVoid())))
    {
        PrintOut(L"  property pages: the filter has no ISpecifyPropertyPages\n");
        return;
    }
    CAUUID pages = {};
    HRESULT hr = pSpecify->GetPages(&pages);
    if (FAILED(hr))
    {
        PrintOut(L"  property pages: GetPages fails: %ls\n", DescribeError(hr));
        return;
    }
    PrintOut(L"  property pages: %lu\n", static_cast<unsigned long>(pages.cElems));
    // The null test guards against a filter that reports a count without an array.
    for (ULONG i = 0; i < pages.cElems && pages.pElems != nullptr; ++i)
    {
        PrintOut(L"    %ls %ls\n", GuidText(pages.pElems[i]).c_str(),
                 PageName(pages.pElems[i], classes).c_str());
    }
    // GetPages allocates the array with the COM task allocator and leaves it to the caller to
    // free; a null pointer is accepted here.
    CoTaskMemFree(pages.pElems);
}

void PrintState(IBaseFilter* pFilter)
{
    TComPtr<IPersistStream> pPersist;
    if (FAILED(pFilter->QueryInterface(IID_IPersistStream, pPersist.OutVoid())))
    {
        PrintOut(L"  state: the filter has no IPersistStream\n");
        return;
    }
    ULARGE_INTEGER cbMax = {};
    HRESULT hr = pPersist->GetSizeMax(&cbMax);
    if (FAILED(hr))
    {
        PrintOut(L"  state: GetSizeMax fails: %ls\n", DescribeError(hr));
        return;
    }
    // The stream is a 24-byte version header followed by the plug-in's block.
    const ULONGLONG cbHeader = 24;
    const ULONGLONG cbTotal = cbMax.QuadPart;
    // The subtraction is unsigned, so a total below the header size is shown as 0 instead of
    // wrapping to a huge number. A total of 100 bytes prints as 76 of state and 100 in the stream.
    PrintOut(L"  state: %llu bytes of plug-in state (%llu in the stream with its header)\n",
             cbTotal >= cbHeader ? cbTotal - cbHeader : 0ULL, cbTotal);
}

// One line per parameter: name, kind, range with unit (or labels), default and current
// value, as --set takes them.
void PrintParameters(IBaseFilter* pFilter)
{
    CParameterTable table;
    const HRESULT hr = table.Read(pFilter);
    if (FAILED(hr))
    {
        PrintOut(L"  parameters: cannot be read: %ls\n", DescribeError(hr));
        return;
    }
    PrintOut(L"  parameters: %u\n", static_cast<unsigned>(table.Count()));
    for (size_t i = 0; i < table.Count(); ++i)
    {
        const SParameterEntry& entry = table.At(i);
        MP_DATA value = 0.0f;
        // The table index doubles as the parameter index of the interface. A parameter whose value
        // cannot be read still gets its line, with the error text in place of the value.
        const HRESULT hrValue = table.Params()->GetParam(static_cast<DWORD>(i), &value);
        PrintOut(L"    \"%ls\" %ls, %ls, default %ls, now %ls\n", entry.m_name.c_str(),
                 ParameterKindName(entry.m_eType), table.DescribeRange(i).c_str(),
                 table.FormatValue(i, entry.m_fDefault).c_str(),
                 SUCCEEDED(hrValue) ? table.FormatValue(i, value).c_str() : DescribeError(hrValue));
    }
}

void PrintInterfaces(IBaseFilter* pFilter)
{
    static const struct
    {
        const IID* m_pIid;
        const wchar_t* m_pName;
    } kInterfaces[] = {
        {&IID_IPersistStream, L"IPersistStream"},
        {&IID_ISpecifyPropertyPages, L"ISpecifyPropertyPages"},
        {&IID_IPerformanceMonitor, L"IPerformanceMonitor"},
        {&IID_IAMovieSetup, L"IAMovieSetup"},
        {&IID_IMediaSeeking, L"IMediaSeeking"},
        {&IID_IMediaParamInfo, L"IMediaParamInfo"},
        {&IID_IMediaParams, L"IMediaParams"},
    };
    std::wstring present;
    for (const auto& i : kInterfaces)
    {
        TComPtr<IUnknown> pUnknown;
        // The query only tests for presence; the pointer is released at the end of each pass.
        if (SUCCEEDED(pFilter->QueryInterface(*i.m_pIid, pUnknown.OutVoid())))
        {
            present += present.empty() ? L"" : L", ";
            present += i.m_pName;
        }
    }
    PrintOut(L"  interfaces: %ls\n", present.c_str());
}
}  // namespace

void PrintInfoUsage()
{
    PrintOut(
        L"  dsphost info [--plugin PLUGIN.dll] (--clsid {CLSID} | --name NAME)\n"
        L"      The filter's class and kind, its parameters (range, unit, default and\n"
        L"      current value, as --set takes them), its pins with the input formats they\n"
        L"      accept and the media types they offer, its property pages and the size of\n"
        L"      its persisted state. With --plugin the filter is made from the DLL; without it,\n"
        L"      through COM from the registered class.\n");
}

EExitCode RunInfoCommand(int argc, wchar_t** argv, int iFirst)
{
    CArguments args;
    EExitCode eCode = args.Parse(argc, argv, iFirst, kInfoOptions,
                                 sizeof(kInfoOptions) / sizeof(kInfoOptions[0]));
    if (eCode != kExitOk) return eCode;
    // Declared before the module and the filter so that it is destroyed after both, which keeps
    // COM initialised while the filter is released.
    CComScope com;
    if (FAILED(com.Result()))
    {
        return Fail(kExitFailure, L"COM cannot be initialised: %ls", DescribeError(com.Result()));
    }
    // Destroyed in reverse: the filter, then the DLL.
    CPlugInModule module;
    TComPtr<IBaseFilter> pFilter;
    CLSID clsid = {};
    eCode = CreateFilterFromOptions(args, &module, pFilter.Out(), &clsid);
    if (eCode != kExitOk) return eCode;

    std::vector<SPlugInClass> classes;
    std::wstring name;
    const wchar_t* pKind = L"kind unknown: made through COM";
    // Only adds the name and the kind. If the classes cannot be read the command carries on with
    // an empty list, and the kind keeps its text for a filter made through COM.
    if (args.Has(L"--plugin") && ReadPlugInClasses(args.Value(L"--plugin"), &classes) == kExitOk)
    {
        for (const SPlugInClass& c : classes)
        {
            if (!IsEqualCLSID(c.m_clsid, clsid)) continue;
            name = c.m_name;
            pKind = KindName(c.m_lKind);
            break;
        }
    }
    // Reached with an empty name when no DLL was given or its list gave none. The class key's name
    // may be empty as well, and the heading then shows empty quotes.
    if (name.empty()) name = ReadClassKey(clsid).m_name;
    PrintOut(L"filter %ls \"%ls\" (%ls)\n", GuidText(clsid).c_str(), name.c_str(), pKind);
    PrintInterfaces(pFilter.Get());
    // Parameters are printed before the pins so that the current values are those from before the
    // probe connects the filter.
    PrintParameters(pFilter.Get());
    PrintPins(pFilter.Get());
    PrintPages(pFilter.Get(), classes);
    PrintState(pFilter.Get());
    return kExitOk;
}
