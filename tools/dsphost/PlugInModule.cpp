// Loading a plug-in DLL and making its filters through the class-object road.
#include "PlugInModule.h"

#include "ComPtr.h"
#include "Console.h"

// Unloads what Load left in m_hModule, but asks the DLL first: a missing DllCanUnloadNow counts as
// consent, while an answer other than S_OK keeps the DLL mapped, since objects whose code lives
// there may still be in use. Filters made by CreateFilter should therefore be released before this
// runs.
CPlugInModule::~CPlugInModule()
{
    if (m_hModule == nullptr)
    {
        return;
    }
    if (m_pfnCanUnloadNow == nullptr || m_pfnCanUnloadNow() == S_OK)
    {
        FreeLibrary(m_hModule);
    }
}

EExitCode CPlugInModule::Load(const wchar_t* pPath)
{
    wchar_t szFull[MAX_PATH];
    DWORD cch = GetFullPathNameW(pPath, MAX_PATH, szFull, nullptr);
    // On success the count leaves out the terminator; for a short buffer it is the size needed. So
    // 259 characters still pass, and from 260 on szFull cannot be used.
    if (cch == 0 || cch >= MAX_PATH)
    {
        return Fail(kExitDllNotLoadable, L"plug-in '%ls': the path is not usable", pPath);
    }
    DWORD dwAttributes = GetFileAttributesW(szFull);
    if (dwAttributes == INVALID_FILE_ATTRIBUTES || (dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        return Fail(kExitDllNotLoadable, L"plug-in '%ls': no such file", pPath);
    }
    m_path = szFull;
    // The altered search path finds DShowProxy.dll next to the plug-in.
    m_hModule = LoadLibraryExW(szFull, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (m_hModule == nullptr)
    {
        return Fail(kExitDllNotLoadable, L"plug-in '%ls' cannot be loaded: %ls", pPath,
                    DescribeError(HRESULT_FROM_WIN32(GetLastError())));
    }
    m_pfnGetClassObject = reinterpret_cast<PFNDllGetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(m_hModule, "DllGetClassObject")));
    m_pfnCanUnloadNow = reinterpret_cast<PFNDllCanUnloadNow>(
        reinterpret_cast<void*>(GetProcAddress(m_hModule, "DllCanUnloadNow")));
    // The module stays loaded on this failure and the destructor frees it. A missing
    // DllCanUnloadNow is tolerated.
    if (m_pfnGetClassObject == nullptr)
    {
        return Fail(kExitNotAPlugIn, L"'%ls' is no plug-in: it exports no DllGetClassObject",
                    pPath);
    }
    return kExitOk;
}

EExitCode CPlugInModule::CreateFilter(const CLSID& clsid, IBaseFilter** ppFilter)
{
    *ppFilter = nullptr;
    wchar_t szClsid[40] = L"";
    // The braced text takes 38 characters and a terminator, so 40 are enough.
    StringFromGUID2(clsid, szClsid, 40);
    if (m_pfnGetClassObject == nullptr)
    {
        return Fail(kExitFailure, L"no plug-in is loaded");
    }
    TComPtr<IClassFactory> pFactory;
    HRESULT hr = m_pfnGetClassObject(clsid, IID_IClassFactory, pFactory.OutVoid());
    if (hr == CLASS_E_CLASSNOTAVAILABLE)
    {
        return Fail(kExitUnknownClass, L"'%ls' serves no class %ls", m_path.c_str(), szClsid);
    }
    // Success with a null class object is a failure too, reported as E_POINTER because hr would
    // then describe a success.
    if (FAILED(hr) || !pFactory)
    {
        return Fail(kExitFailure, L"the class object of %ls cannot be had: %ls", szClsid,
                    DescribeError(FAILED(hr) ? hr : E_POINTER));
    }
    hr = pFactory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(ppFilter));
    if (FAILED(hr) || *ppFilter == nullptr)
    {
        *ppFilter = nullptr;
        return Fail(kExitFailure, L"no filter of class %ls can be made: %ls", szClsid,
                    DescribeError(FAILED(hr) ? hr : E_POINTER));
    }
    return kExitOk;
}
