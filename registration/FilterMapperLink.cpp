// Filter-mapper registration of a template through the shared setup record.
#include "FilterMapperLink.h"

#include <uuids.h>

#include "FilterSetup.h"
#include "setup.h"

// Gets hold of one of two filter mapper interfaces and sends templates through it. Create fills
// one of the two pointers, RegisterTemplate picks the setup helper that matches the filled one,
// and the destructor releases what Create stored. Create must succeed first, and calls to
// RegisterTemplate must not overlap, because they share g_FilterSetup.
CFilterMapperLink::~CFilterMapperLink()
{
    if (m_pMapper2) m_pMapper2->Release();
    if (m_pMapper) m_pMapper->Release();
}

HRESULT CFilterMapperLink::Create()
{
    IFilterMapper2* pMapper2 = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFilterMapper2, reinterpret_cast<void**>(&pMapper2));
    // A failure here is not reported: it only leads to the version-1 attempt, whose result
    // replaces it.
    if (SUCCEEDED(hr) && pMapper2)
    {
        m_pMapper2 = pMapper2;
        return S_OK;
    }

    IFilterMapper* pMapper = nullptr;
    hr = CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                          reinterpret_cast<void**>(&pMapper));
    if (FAILED(hr)) return hr;
    if (!pMapper) return E_NOINTERFACE;
    m_pMapper = pMapper;
    return S_OK;
}

HRESULT CFilterMapperLink::RegisterTemplate(const CFactoryTemplate& rTemplate, BOOL bRegister)
{
    g_FilterSetup.clsID = rTemplate.m_ClsID;
    g_FilterSetup.strName = rTemplate.m_Name;
    if (m_pMapper2) return AMovieSetupRegisterFilter2(&g_FilterSetup, m_pMapper2, bRegister);
    if (m_pMapper) return AMovieSetupRegisterFilter(&g_FilterSetup, m_pMapper, bRegister);
    // Reached while both pointers are null, that is, before a successful Create.
    return E_UNEXPECTED;
}
