// CActiveMovieManager::UnregisterServer: removes the filter-mapper entries, COM class
// keys and host keys of every filter template in the registry.
#include "ActiveMovieManager.h"

#include "DeleteKeyTree.h"
#include "FactoryRegistry.h"
#include "FilterMapperLink.h"
#include "KeyNames.h"
#include "TemplateSetup.h"

namespace
{

// Deletes prefix\{clsid} under HKEY_CLASSES_ROOT; a key that is already gone is no
// failure, so the result is not needed.
void DeleteClassTree(const WCHAR* pszPrefix, const WCHAR* pszClsid)
{
    WCHAR szKey[KEYNAME_CHARS];
    if (SUCCEEDED(MakeKeyName(pszPrefix, pszClsid, szKey))) DeleteKeyTree(HKEY_CLASSES_ROOT, szKey);
}

}  // namespace

long CActiveMovieManager::UnregisterServer()
{
    CFilterMapperLink mapper;
    HRESULT hr = mapper.Create();
    if (FAILED(hr)) return hr;

    // The count is read again after every template. Property pages keep their keys.
    HRESULT hrMapper = S_OK;
    for (int n = 0; n < g_cTemplates; ++n)
    {
        if (!g_TemplateInfo[n]) continue;
        const CFactoryTemplate& rTemplate = g_Templates[n];
        hr = mapper.RegisterTemplate(rTemplate, FALSE);
        if (FAILED(hr)) return hr;
        hrMapper = hr;

        // While the class keys still exist, so COM can reach the filter.
        CallFilterSetup(rTemplate, FALSE);

        WCHAR szClsid[CLSID_CHARS];
        if (FAILED(FormatClsid(*rTemplate.m_ClsID, szClsid))) continue;
        DeleteClassTree(HostKeyPrefix(g_TemplateKinds[n]), szClsid);
        DeleteClassTree(g_szClassKeyPrefix, szClsid);
    }
    return hrMapper;
}
