// An in-place plug-in built for Microsoft's ABI (clang, x86_64-pc-windows-msvc) with no
// system headers and no C run time: it binds to DShowProxy.dll's decorated names only.
// MsvcAbi.h mirrors the layouts of the library's public header.
#include "MsvcAbi.h"

// The class this plug-in serves. {5B2E4D71-93A0-4C6F-8E15-7A0B3C9D2E48}
const _GUID CLSID_MsvcInPlace = {
    0x5B2E4D71, 0x93A0, 0x4C6F, {0x8E, 0x15, 0x7A, 0x0B, 0x3C, 0x9D, 0x2E, 0x48}};
// The plug-in's own interface, reached through the filter. {C4A3F0D2-1B7E-4E59-A6C8-2F0D91B47E63}
const _GUID IID_IMsvcProbe = {
    0xC4A3F0D2, 0x1B7E, 0x4E59, {0xA6, 0xC8, 0x2F, 0x0D, 0x91, 0xB4, 0x7E, 0x63}};

struct IInPlaceProcessor : public IPlugInProcessor
{
    virtual BOOL __stdcall ProcessInPlace(BYTE* pBuffer, LONG cFrames) = 0;
};

// Counters of the processor's calls, read by the test through the filter.
struct IMsvcProbe : public IUnknown
{
    virtual LONG __stdcall Calls(int nWhich) = 0;  // a MsvcProbeCall
    virtual LONG __stdcall References() = 0;
};

enum MsvcProbeCall
{
    CALL_CREATE_INSTANCE,
    CALL_GET_PAGES,
    CALL_START,
    CALL_PROCESS,
    CALL_FRAMES,
    CALL_STOP,
    CALL_COUNT,
};

LONG g_cCalls[CALL_COUNT];

// One processor object, made once: without a C run time there is no heap. It negates
// every 16-bit sample it is given.
class CProcessor final : public TStatelessProcessor<IInPlaceProcessor>, public IMsvcProbe
{
public:
    constexpr CProcessor() {}

    HRESULT __stdcall QueryInterface(const _GUID& riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (SameGuid(riid, IID_IUnknown) || SameGuid(riid, IID_IPlugInProcessor))
            *ppv = static_cast<IInPlaceProcessor*>(this);
        else if (SameGuid(riid, IID_IMsvcProbe))
            *ppv = static_cast<IMsvcProbe*>(this);
        else
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        ++m_cRef;
        return S_OK;
    }
    ULONG __stdcall AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG __stdcall Release() override { return static_cast<ULONG>(--m_cRef); }

    HRESULT __stdcall GetPages(CAUUID* pPages) override
    {
        ++g_cCalls[CALL_GET_PAGES];
        return TStatelessProcessor::GetPages(pPages);
    }
    BOOL __stdcall StartProcessing() override
    {
        ++g_cCalls[CALL_START];
        return 1;
    }
    BOOL __stdcall StopProcessing() override
    {
        ++g_cCalls[CALL_STOP];
        return 1;
    }
    BOOL __stdcall ProcessInPlace(BYTE* pBuffer, LONG cFrames) override
    {
        ++g_cCalls[CALL_PROCESS];
        g_cCalls[CALL_FRAMES] += cFrames;
        short* pSamples = reinterpret_cast<short*>(pBuffer);
        for (LONG i = 0; i < 2 * cFrames; ++i) pSamples[i] = static_cast<short>(-pSamples[i]);
        return 1;
    }

    LONG __stdcall Calls(int nWhich) override
    {
        return (nWhich >= 0 && nWhich < CALL_COUNT) ? g_cCalls[nWhich] : -1;
    }
    LONG __stdcall References() override { return m_cRef; }

private:
    LONG m_cRef = 0;
};

constinit TSingleProcessorFactory<IInPlaceFactory, CProcessor, IInPlaceProcessor> g_factory(
    &CLSID_MsvcInPlace, L"Microsoft-ABI in-place plug-in", &g_cCalls[CALL_CREATE_INSTANCE]);
HRESULT g_hrAdded = -1;

extern "C"
{
    int __stdcall MsvcPlugInEntry(void*, unsigned long ulReason, void*)
    {
        return AddOnAttach(ulReason, &g_factory, &g_hrAdded);
    }

    // The result of the AddFactory made on load.
    __declspec(dllexport) HRESULT __stdcall MsvcPlugInAddResult()
    {
        return g_hrAdded;
    }
}
