// The generic page's factory (as a plug-in's page factory), creation function, template
// and class object.
#include "ParameterPageCreation.h"

#include <new>

#include "ParameterPage.h"
#include "PropPage.h"
#include "classfactory.h"

namespace
{
// The page factory of the contract, for the library's own page object: no dialog
// template, since the page object makes its window.
class CParameterPageFactory : public IPropPageFactory
{
public:
    const CLSID* STDMETHODCALLTYPE GetClsid() override { return &CLSID_DspParameterPage; }
    const WCHAR* STDMETHODCALLTYPE GetName() override { return L"Parameters"; }
    IUnknown* STDMETHODCALLTYPE CreateInstance() override
    {
        return static_cast<IPlugInPageWindow*>(new (std::nothrow) CParameterPage());
    }
    HINSTANCE STDMETHODCALLTYPE GetResourceInstance() override { return nullptr; }
    int STDMETHODCALLTYPE GetDialogID() override { return 0; }
};

CParameterPageFactory g_ParameterPageFactory;

CUnknown* CALLBACK CreateParameterPage(LPUNKNOWN pUnkOuter, HRESULT* phr)
{
    CPropPage* pPage = new (std::nothrow) CPropPage(&g_ParameterPageFactory, pUnkOuter, phr);
    if (!pPage)
    {
        *phr = E_OUTOFMEMORY;
        return nullptr;
    }
    if (FAILED(*phr))
    {
        delete pPage;
        return nullptr;
    }
    return CPropPage::Identity(pPage);
}

const CFactoryTemplate g_ParameterPageTemplate = {L"Parameters", &CLSID_DspParameterPage,
                                                  CreateParameterPage, nullptr, nullptr};
}  // namespace

const CFactoryTemplate* ParameterPageTemplate()
{
    return &g_ParameterPageTemplate;
}

HRESULT GetParameterPageClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (rclsid != CLSID_DspParameterPage) return CLASS_E_CLASSNOTAVAILABLE;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    CClassFactory* pFactory = new (std::nothrow) CClassFactory(ParameterPageTemplate());
    if (!pFactory)
    {
        *ppv = nullptr;
        return E_OUTOFMEMORY;
    }
    pFactory->AddRef();
    *ppv = static_cast<IClassFactory*>(pFactory);
    return S_OK;
}
