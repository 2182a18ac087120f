// The template plug-in's factory: one static object, handed to the library while the DLL
// loads, that makes one processor per filter.
#pragma once

#include "ActiveMovieManager.h"

// {AE62629D-5675-4EC7-BA37-58B2B3E3A7DE}: make a new one for your plug-in.
static const CLSID CLSID_TemplatePlugIn = {
    0xAE62629D, 0x5675, 0x4EC7, {0xBA, 0x37, 0x58, 0xB2, 0xB3, 0xE3, 0xA7, 0xDE}};

class CTemplateFactory final : public IInPlaceFactory
{
public:
    // IFilterFactory
    const CLSID* STDMETHODCALLTYPE GetClsid() override;
    const WCHAR* STDMETHODCALLTYPE GetName() override;
    IUnknown* STDMETHODCALLTYPE CreateInstance() override;

    // IPlugInInfo: what registration writes under the host key.
    const WCHAR* STDMETHODCALLTYPE GetDescription() override;
    const WCHAR* STDMETHODCALLTYPE GetHelpFilePath() override;
    DWORD STDMETHODCALLTYPE GetHelpFileTopic() override;
};
