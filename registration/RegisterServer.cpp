// CActiveMovieManager::RegisterServer: COM class keys, filter-mapper entries, the
// filters' own setup registration and the host keys of every template in the registry.
#include "ActiveMovieManager.h"

#include "ClassKeys.h"
#include "ErrorBox.h"
#include "FactoryRegistry.h"
#include "FilterMapperLink.h"
#include "HostKey.h"
#include "KeyNames.h"
#include "ModulePath.h"
#include "TemplateSetup.h"
#include "TypeLibrary.h"
#include "dllentry.h"

namespace
{

// Names the registered module in g_hInst for the scope's life and puts the kept handle
// back on every return.
class CModuleHandleScope
{
public:
    explicit CModuleHandleScope(HINSTANCE hModule) : m_hKept(g_hInst) { g_hInst = hModule; }
    ~CModuleHandleScope() { g_hInst = m_hKept; }
    CModuleHandleScope(const CModuleHandleScope&) = delete;
    CModuleHandleScope& operator=(const CModuleHandleScope&) = delete;

private:
    const HINSTANCE m_hKept;
};

// Registers template n and stores a filter template's mapper result in *phrMapper.
// Returns S_OK, or the failure that ends the walk: the mapper's, or that of a key that
// could not be created.
HRESULT RegisterTemplate(int n, const WCHAR* pszModulePath, CFilterMapperLink& rMapper,
                         HRESULT* phrMapper)
{
    const CFactoryTemplate& rTemplate = g_Templates[n];
    WCHAR szClsid[CLSID_CHARS];
    HRESULT hr = FormatClsid(*rTemplate.m_ClsID, szClsid);
    if (FAILED(hr)) return hr;

    LONG lResult = WriteClassKeys(szClsid, rTemplate.m_Name, pszModulePath);
    if (lResult != ERROR_SUCCESS) return HRESULT_FROM_WIN32(lResult);

    IPlugInInfo* pInfo = g_TemplateInfo[n];
    if (!pInfo) return S_OK;

    hr = rMapper.RegisterTemplate(rTemplate, TRUE);
    if (FAILED(hr)) return hr;
    *phrMapper = hr;

    CallFilterSetup(rTemplate, TRUE);

    lResult = WriteHostKey(szClsid, g_TemplateKinds[n], pInfo);
    if (lResult != ERROR_SUCCESS) return HRESULT_FROM_WIN32(lResult);
    return S_OK;
}

}  // namespace

long CActiveMovieManager::RegisterServer(HINSTANCE hModule)
{
    CModuleHandleScope moduleScope(hModule);

    CFilterMapperLink mapper;
    HRESULT hr = mapper.Create();
    if (FAILED(hr))
    {
        ShowDirectShowMissing();
        return hr;
    }

    CModulePath modulePath;
    hr = modulePath.Read(hModule);
    if (FAILED(hr)) return hr;

    RegisterModuleTypeLib(modulePath.Get());

    // The count is read again after every template. A key that cannot be created ends
    // the walk with its own failure, so a partial registration never reports success.
    HRESULT hrMapper = S_OK;
    bool bFilters = false;
    for (int n = 0; n < g_cTemplates; ++n)
    {
        hr = RegisterTemplate(n, modulePath.Get(), mapper, &hrMapper);
        if (FAILED(hr)) return hr;
        bFilters = bFilters || g_TemplateInfo[n];
    }
    // The library's generic parameter page, which a filter names for a processor with
    // parameters and no page: COM reaches it through this module's class objects. Like
    // every page, it keeps its keys when a module unregisters.
    if (bFilters)
    {
        WCHAR szClsid[CLSID_CHARS];
        hr = FormatClsid(CLSID_DspParameterPage, szClsid);
        if (FAILED(hr)) return hr;
        const LONG lResult = WriteClassKeys(szClsid, L"Parameters", modulePath.Get());
        if (lResult != ERROR_SUCCESS) return HRESULT_FROM_WIN32(lResult);
    }
    return hrMapper;
}
