// Registration of the gain DMO and the wrapper filter around it.
#include "dmopeer.h"

#include <dmodshow.h>
#include <dmoreg.h>

#include <cwchar>

#include "gaindmo.h"

namespace
{

// The same id as CLSID_BenchGainDmo in gaindmo.h, written out by hand; the two must change
// together.
const WCHAR g_szKey[] = L"CLSID\\{6E1D3C60-8B0A-4F6B-9C41-2A7D5E93B0C1}";

HRESULT SetValue(HKEY hKey, LPCWSTR pName, LPCWSTR pValue)
{
    // REG_SZ data is counted in bytes with its terminator: "Both" gives (4 + 1) * 2 = 10.
    const DWORD cb = static_cast<DWORD>((wcslen(pValue) + 1) * sizeof(WCHAR));
    const LONG l =
        RegSetValueExW(hKey, pName, 0, REG_SZ, reinterpret_cast<const BYTE*>(pValue), cb);
    return l == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(l));
}

}  // namespace

HRESULT RegisterGainDmo()
{
    WCHAR szPath[MAX_PATH];
    const DWORD cch = GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    // A result of MAX_PATH means that the path was cut off.
    if (cch == 0 || cch >= MAX_PATH) return E_FAIL;
    WCHAR* pSlash = wcsrchr(szPath, L'\\');
    // The count includes the backslash, so the DLL name is written right behind it; without a
    // backslash it replaces the whole path.
    const size_t cchDir = pSlash != nullptr ? static_cast<size_t>(pSlash - szPath + 1) : 0;
    const WCHAR szDll[] = L"BenchGainDmo.dll";
    // The name has 16 characters and a terminator, so a directory part of up to 243 fits into 260.
    if (cchDir + wcslen(szDll) + 1 > MAX_PATH) return E_FAIL;
    wcscpy(szPath + cchDir, szDll);

    WCHAR szServerKey[128];
    swprintf(szServerKey, 128, L"%ls\\InprocServer32", g_szKey);
    HKEY hKey = nullptr;
    // Creates the CLSID key above it too if that is absent. Access denied (5) comes back as
    // 0x80070005.
    const LONG l = RegCreateKeyExW(HKEY_CLASSES_ROOT, szServerKey, 0, nullptr, 0, KEY_WRITE,
                                   nullptr, &hKey, nullptr);
    if (l != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(l));
    // A null name writes the key's default value, where COM looks for the server's path.
    HRESULT hr = SetValue(hKey, nullptr, szPath);
    if (SUCCEEDED(hr)) hr = SetValue(hKey, L"ThreadingModel", L"Both");
    RegCloseKey(hKey);
    return hr;
}

void UnregisterGainDmo()
{
    // Removes the CLSID key together with InprocServer32 below it; the result is ignored, so a key
    // that is absent does no harm.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, g_szKey);
}

// Needs COM initialised on the calling thread and RegisterGainDmo done before, because Init
// creates the DMO from its class id. On failure *ppFilter stays null.
HRESULT CreateDmoWrapper(IBaseFilter** ppFilter)
{
    *ppFilter = nullptr;
    IBaseFilter* pFilter = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_DMOWrapperFilter, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IBaseFilter, reinterpret_cast<void**>(&pFilter));
    if (FAILED(hr)) return hr;
    IDMOWrapperFilter* pWrapper = nullptr;
    hr = pFilter->QueryInterface(IID_IDMOWrapperFilter, reinterpret_cast<void**>(&pWrapper));
    if (SUCCEEDED(hr))
    {
        hr = pWrapper->Init(CLSID_BenchGainDmo, DMOCATEGORY_AUDIO_EFFECT);
        pWrapper->Release();
    }
    if (FAILED(hr))
    {
        pFilter->Release();
        return hr;
    }
    *ppFilter = pFilter;
    return S_OK;
}
