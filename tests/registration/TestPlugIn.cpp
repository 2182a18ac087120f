// Common part of the registration test plug-ins: adds the listed factories while the DLL
// loads, the processors it makes, and the exports the suites watch.
#include "TestPlugIn.h"

#include "ProcessorDouble.h"

namespace
{

constexpr int MAX_TEST_FACTORIES = 16;
HRESULT g_hrAdded[MAX_TEST_FACTORIES];
LONG g_cProcessorsMade;

}  // namespace

IUnknown* NewTestProcessor(FactoryKind kind)
{
    CProcessorDouble::Options options;
    // Every kind other than these two, FK_PROPPAGE included, gets an in-place processor.
    options.m_eKind = kind == FK_BUFTOBUF ? KindBufToBuf
                      : kind == FK_ASYNC  ? KindAsync
                                          : KindInPlace;
    CProcessorDouble* pProcessor = new (std::nothrow) CProcessorDouble(options);
    if (!pProcessor) return nullptr;
    ++g_cProcessorsMade;
    return pProcessor->Identity();
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD dwReason, LPVOID)
{
    if (dwReason != DLL_PROCESS_ATTACH) return TRUE;
    // The C runtime has constructed the DLL's global factories before it calls DllMain, so their
    // names and identifiers are already set here.
    for (int n = 0; n < g_cTestFactories && n < MAX_TEST_FACTORIES; ++n)
        g_hrAdded[n] = g_pTestFactories[n]->Add();
    // A refused factory does not fail the load; its HRESULT stays in g_hrAdded for
    // RegTestAddResult.
    return TRUE;
}

extern "C"
{
    HRESULT RegTestAddResult(int n)
    {
        // The last test matches the cap in DllMain: of 20 listed factories, 16 to 19 are never
        // added and have no result.
        if (n < 0 || n >= g_cTestFactories || n >= MAX_TEST_FACTORIES) return E_INVALIDARG;
        return g_hrAdded[n];
    }

    const char* RegTestInfoCalls(int n)
    {
        if (n < 0 || n >= g_cTestFactories) return nullptr;
        // Points into the factory's own string, so copy it before the next IPlugInInfo call or
        // RegTestClearCalls changes it.
        return g_pTestFactories[n]->m_calls.c_str();
    }

    void RegTestClearCalls()
    {
        for (int n = 0; n < g_cTestFactories; ++n) g_pTestFactories[n]->m_calls.clear();
    }

    LONG RegTestProcessorsMade()
    {
        return g_cProcessorsMade;
    }

    LONG RegTestProcessorsLive()
    {
        return CProcessorDouble::Live();
    }

}  // extern "C"
