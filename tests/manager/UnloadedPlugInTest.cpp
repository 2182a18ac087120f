// A plug-in DLL freed by its host while another plug-in keeps the library loaded: the
// library's registry still holds that DLL's factories, so the DLL stays mapped and its
// classes are still served, instead of the next lookup reading unmapped memory.
#include <gtest/gtest.h>

#include <windows.h>
#include <strmif.h>

#include "GainControl.h"

namespace
{
typedef HRESULT(STDAPICALLTYPE* PFNDllGetClassObject)(REFCLSID, REFIID, void**);
typedef HRESULT(STDAPICALLTYPE* PFNDllCanUnloadNow)();

CLSID CountingPlugInClsid()
{
    return {0x9D3C1A40, 0x6E2B, 0x4F7A, {0xB5, 0xC8, 0, 0, 0, 0, 0, 1}};
}

template <typename TFunction>
TFunction Export(HMODULE hModule, const char* pName)
{
    return reinterpret_cast<TFunction>(reinterpret_cast<void*>(GetProcAddress(hModule, pName)));
}
}  // namespace

TEST(UnloadedPlugInTest, AFreedPlugInStaysLoadedWhileTheRegistryHoldsItsFactoriesAndIsStillServed)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    const HMODULE hKeeper = LoadLibraryW(L"manager_plugin_1.dll");  // keeps the library loaded
    ASSERT_NE(nullptr, hKeeper);
    HMODULE hGain = LoadLibraryW(L"ExampleGain.dll");
    ASSERT_NE(nullptr, hGain);
    auto pfnGainCanUnload = Export<PFNDllCanUnloadNow>(hGain, "DllCanUnloadNow");
    ASSERT_NE(nullptr, pfnGainCanUnload);
    EXPECT_EQ(S_OK, pfnGainCanUnload());
    // What a host's CoFreeUnusedLibraries does after that answer.
    EXPECT_TRUE(FreeLibrary(hGain));
    ASSERT_EQ(hGain, GetModuleHandleW(L"ExampleGain.dll"));

    // The keeper's lookup walks every entry, the gain's too; both classes are served.
    auto pfnGetClassObject = Export<PFNDllGetClassObject>(hKeeper, "DllGetClassObject");
    ASSERT_NE(nullptr, pfnGetClassObject);
    for (const CLSID& clsid : {CountingPlugInClsid(), CLSID_GainExample})
    {
        IClassFactory* pClass = nullptr;
        ASSERT_EQ(S_OK,
                  pfnGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&pClass)));
        IBaseFilter* pFilter = nullptr;
        EXPECT_EQ(S_OK, pClass->CreateInstance(nullptr, IID_IBaseFilter,
                                               reinterpret_cast<void**>(&pFilter)));
        ASSERT_NE(nullptr, pFilter);
        EXPECT_EQ(0u, pFilter->Release());
        EXPECT_EQ(0u, pClass->Release());
    }
    auto pfnCanUnload = Export<PFNDllCanUnloadNow>(hKeeper, "DllCanUnloadNow");
    ASSERT_NE(nullptr, pfnCanUnload);
    EXPECT_EQ(S_OK, pfnCanUnload());
    FreeLibrary(hKeeper);
    CoUninitialize();
}
