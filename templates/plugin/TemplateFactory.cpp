// The template plug-in's factory and its hand-over to the library at load time.
#include "TemplateFactory.h"

#include "TemplateProcessor.h"

const CLSID* STDMETHODCALLTYPE CTemplateFactory::GetClsid()
{
    return &CLSID_TemplatePlugIn;
}

const WCHAR* STDMETHODCALLTYPE CTemplateFactory::GetName()
{
    return L"Template Attenuator";
}

IUnknown* STDMETHODCALLTYPE CTemplateFactory::CreateInstance()
{
    return CTemplateProcessor::Create();
}

const WCHAR* STDMETHODCALLTYPE CTemplateFactory::GetDescription()
{
    return L"Halves the level of 16-bit and float audio";
}

const WCHAR* STDMETHODCALLTYPE CTemplateFactory::GetHelpFilePath()
{
    return nullptr;
}

DWORD STDMETHODCALLTYPE CTemplateFactory::GetHelpFileTopic()
{
    return 0;
}

namespace
{
// Both live until the DLL unloads. AddFactory runs among the DLL's static initialisers,
// after the factory object it names and before any COM entry point can be called.
CTemplateFactory g_TemplateFactory;
[[maybe_unused]] const long g_hrTemplateAdded = CActiveMovieManager::AddFactory(&g_TemplateFactory);
}  // namespace
