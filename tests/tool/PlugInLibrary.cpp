// Loading a sample plug-in and making its filters for the in-process tests.
#include "PlugInLibrary.h"

#include <string>

#include "ToolRunner.h"

// Loads a plug-in DLL by its full path and makes filters straight from its DllGetClassObject, so
// the class needs no registration. The constructor reports nothing itself: a missing DLL or export
// leaves the function pointer null, which IsLoaded shows and CreateFilter answers with
// E_UNEXPECTED.
CPlugInLibrary::CPlugInLibrary(const wchar_t* pName)
{
    std::wstring path = BinDirectory() + L"\\" + pName;
    HMODULE hModule = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (hModule != nullptr)
    {
        m_pfnGetClassObject = reinterpret_cast<PFNDllGetClassObject>(
            reinterpret_cast<void*>(GetProcAddress(hModule, "DllGetClassObject")));
    }
}

HRESULT CPlugInLibrary::CreateFilter(const CLSID& clsid, IBaseFilter** ppFilter) const
{
    *ppFilter = nullptr;
    if (m_pfnGetClassObject == nullptr)
    {
        return E_UNEXPECTED;
    }
    IClassFactory* pFactory = nullptr;
    HRESULT hr = m_pfnGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&pFactory));
    if (FAILED(hr))
    {
        return hr;
    }
    hr = pFactory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(ppFilter));
    // The factory goes whether or not it made a filter.
    pFactory->Release();
    return hr;
}
