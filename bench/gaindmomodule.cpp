// BenchGainDmo.dll: the COM server of CGainDmo, loaded by the DMO Wrapper Filter through
// the class key the benchmark registers.
#include <windows.h>
#include <objbase.h>

#include "gaindmo.h"

namespace
{

LONG g_cLocks = 0;

// Static class object: never deleted, its references do not count.
class CGainDmoClass : public IClassFactory
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr) return E_POINTER;
        if (riid != IID_IUnknown && riid != IID_IClassFactory)
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // Aggregation asks for IUnknown, as COM requires.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override
    {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (pUnkOuter != nullptr && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
        IUnknown* pInner = CGainDmo::Create(pUnkOuter);
        if (pInner == nullptr) return E_OUTOFMEMORY;
        const HRESULT hr = pInner->QueryInterface(riid, ppv);
        pInner->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override
    {
        if (fLock)
            InterlockedIncrement(&g_cLocks);
        else
            InterlockedDecrement(&g_cLocks);
        return S_OK;
    }
};

CGainDmoClass g_GainDmoClass;

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_BenchGainDmo) return CLASS_E_CLASSNOTAVAILABLE;
    return g_GainDmoClass.QueryInterface(riid, ppv);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return CGainDmo::Live() == 0 && g_cLocks == 0 ? S_OK : S_FALSE;
}
