// Factories of the gain example's two pages: one static object each, handed to the
// library while the plug-in DLL loads, like the filter's factory.
#pragma once

#include "ActiveMovieManager.h"

// The editor page: a dialog template in this DLL.
class CGainPageFactory final : public IPropPageFactory
{
public:
    const CLSID* STDMETHODCALLTYPE GetClsid() override;
    const WCHAR* STDMETHODCALLTYPE GetName() override;
    IUnknown* STDMETHODCALLTYPE CreateInstance() override;
    HINSTANCE STDMETHODCALLTYPE GetResourceInstance() override;
    int STDMETHODCALLTYPE GetDialogID() override;
};

// The meter page: its page object makes its own window, so there is no template.
class CGainMeterPageFactory final : public IPropPageFactory
{
public:
    const CLSID* STDMETHODCALLTYPE GetClsid() override;
    const WCHAR* STDMETHODCALLTYPE GetName() override;
    IUnknown* STDMETHODCALLTYPE CreateInstance() override;
    HINSTANCE STDMETHODCALLTYPE GetResourceInstance() override;
    int STDMETHODCALLTYPE GetDialogID() override;
};
