// Common part of the registration test plug-ins: adds the listed factories while the DLL
// loads, the counting processor, and the exports the suites watch.
#include "TestPlugIn.h"

namespace
{

// While the DLL attaches, DllMain calls Add on the listed factories in order and keeps every
// result under the factory's list index, so a suite can ask for it once LoadLibrary has returned.
// Processors count themselves in two globals as they are built and destroyed. The exports return
// these results and counters as they stand, and nothing here resets the counters.
constexpr int MAX_TEST_FACTORIES = 16;
HRESULT g_hrAdded[MAX_TEST_FACTORIES];
LONG g_cProcessorsMade;
LONG g_cProcessorsLive;

}  // namespace

CTestProcessor::CTestProcessor(FactoryKind kind) : m_kind(kind)
{
    ++g_cProcessorsMade;
    ++g_cProcessorsLive;
}

CTestProcessor::~CTestProcessor()
{
    --g_cProcessorsLive;
}

IPlugInProcessor* CTestProcessor::Processor()
{
    if (m_kind == FK_BUFTOBUF) return static_cast<IBufToBufProcessor*>(this);
    if (m_kind == FK_ASYNC) return static_cast<IAsyncProcessor*>(this);
    return static_cast<IInPlaceProcessor*>(this);
}

HRESULT CTestProcessor::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    // Both identifiers get the same pointer, and m_kind is const, so repeated queries for IUnknown
    // agree as COM identity requires.
    if (riid != IID_IUnknown && riid != IID_IPlugInProcessor)
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = Processor();
    AddRef();
    return S_OK;
}

ULONG CTestProcessor::AddRef()
{
    // The count starts at 0, so the first AddRef or successful QueryInterface makes it 1.
    return static_cast<ULONG>(++m_cRef);
}

ULONG CTestProcessor::Release()
{
    // Copied first, because m_cRef no longer exists after the delete.
    const LONG cRef = --m_cRef;
    if (cRef == 0) delete this;
    return static_cast<ULONG>(cRef);
}

HRESULT CTestProcessor::GetPages(CAUUID* pPages)
{
    if (!pPages) return E_POINTER;
    pPages->cElems = 0;
    pPages->pElems = nullptr;
    return S_OK;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD dwReason, LPVOID)
{
    if (dwReason != DLL_PROCESS_ATTACH) return TRUE;
    for (int n = 0; n < g_cTestFactories && n < MAX_TEST_FACTORIES; ++n)
        g_hrAdded[n] = g_pTestFactories[n]->Add();
    return TRUE;
}

extern "C"
{
    HRESULT RegTestAddResult(int n)
    {
        // A listed factory at index 16 or above was not added and has no slot, hence the second
        // bound.
        if (n < 0 || n >= g_cTestFactories || n >= MAX_TEST_FACTORIES) return E_INVALIDARG;
        return g_hrAdded[n];
    }

    const char* RegTestInfoCalls(int n)
    {
        if (n < 0 || n >= g_cTestFactories) return nullptr;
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
        return g_cProcessorsLive;
    }

}  // extern "C"
