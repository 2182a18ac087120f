// CActiveMovieManager::EnumClasses: the registry's templates as a host tool reads them,
// without registering anything.
#include "ActiveMovieManager.h"

#include "FactoryRegistry.h"

long CActiveMovieManager::EnumClasses(long nIndex, const CLSID** ppClsid, const WCHAR** ppName,
                                      long* plKind)
{
    if (!ppClsid || !ppName || !plKind) return E_POINTER;
    if (nIndex < 0) return E_INVALIDARG;
    if (nIndex >= g_cTemplates) return S_FALSE;
    *ppClsid = g_Templates[nIndex].m_ClsID;
    *ppName = g_Templates[nIndex].m_Name;
    *plKind = g_TemplateKinds[nIndex];
    return S_OK;
}
