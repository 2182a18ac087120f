// The gain example's factory and its registration with the library at load time.
#include "GainFactory.h"

#include "GainControl.h"
#include "GainProcessor.h"

const CLSID* STDMETHODCALLTYPE CGainFactory::GetClsid()
{
    return &CLSID_GainExample;
}

const WCHAR* STDMETHODCALLTYPE CGainFactory::GetName()
{
    return L"Example Gain";
}

IUnknown* STDMETHODCALLTYPE CGainFactory::CreateInstance()
{
    return CGainProcessor::Create();
}

const WCHAR* STDMETHODCALLTYPE CGainFactory::GetDescription()
{
    return L"Multiplies 16-bit and float audio by a gain set in decibels";
}

const WCHAR* STDMETHODCALLTYPE CGainFactory::GetHelpFilePath()
{
    return nullptr;
}

DWORD STDMETHODCALLTYPE CGainFactory::GetHelpFileTopic()
{
    return 0;
}

namespace
{
// Both live until the DLL unloads. The registration runs among the DLL's static
// initialisers, after the factory object it names, before any COM entry point can be
// called.
CGainFactory g_GainFactory;
[[maybe_unused]] const long g_hrGainRegistered = CActiveMovieManager::AddFactory(&g_GainFactory);
}  // namespace
