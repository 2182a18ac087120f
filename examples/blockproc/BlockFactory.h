// Factory of the block processor example: one static object, handed to the library
// while the plug-in DLL loads.
#pragma once

#include "ActiveMovieManager.h"

class CBlockFactory final : public IAsyncFactory
{
public:
    // IFilterFactory
    const CLSID* STDMETHODCALLTYPE GetClsid() override;
    const WCHAR* STDMETHODCALLTYPE GetName() override;
    IUnknown* STDMETHODCALLTYPE CreateInstance() override;

    // IPlugInInfo
    const WCHAR* STDMETHODCALLTYPE GetDescription() override;
    const WCHAR* STDMETHODCALLTYPE GetHelpFilePath() override;
    DWORD STDMETHODCALLTYPE GetHelpFileTopic() override;
};
