// The sine synth example's factory and its registration with the library at load time.
#include "SineSynthFactory.h"

#include "SineSynth.h"
#include "SineSynthProcessor.h"

const CLSID* STDMETHODCALLTYPE CSineSynthFactory::GetClsid()
{
    return &CLSID_SineSynthExample;
}

const WCHAR* STDMETHODCALLTYPE CSineSynthFactory::GetName()
{
    return L"Example Sine Synth";
}

IUnknown* STDMETHODCALLTYPE CSineSynthFactory::CreateInstance()
{
    return CSineSynthProcessor::Create();
}

const WCHAR* STDMETHODCALLTYPE CSineSynthFactory::GetDescription()
{
    return L"Adds a 440 Hz sine tone at -12 dBFS to 16-bit and float audio";
}

const WCHAR* STDMETHODCALLTYPE CSineSynthFactory::GetHelpFilePath()
{
    return nullptr;
}

DWORD STDMETHODCALLTYPE CSineSynthFactory::GetHelpFileTopic()
{
    return 0;
}

namespace
{
// Both live until the DLL unloads; the registration runs among the DLL's static
// initialisers, after the factory object it names.
CSineSynthFactory g_SineSynthFactory;
[[maybe_unused]] const long g_hrSineSynthRegistered =
    CActiveMovieManager::AddFactory(&g_SineSynthFactory);
}  // namespace
