// The converter example's factory and its registration with the library at load time.
#include "ConverterFactory.h"

#include "Converter.h"
#include "ConverterProcessor.h"

const CLSID* STDMETHODCALLTYPE CConverterFactory::GetClsid()
{
    return &CLSID_ConverterExample;
}

const WCHAR* STDMETHODCALLTYPE CConverterFactory::GetName()
{
    return L"Example Converter";
}

IUnknown* STDMETHODCALLTYPE CConverterFactory::CreateInstance()
{
    return CConverterProcessor::Create();
}

const WCHAR* STDMETHODCALLTYPE CConverterFactory::GetDescription()
{
    return L"Converts 16-bit and float audio between sample rates, mono and stereo, and "
           L"16-bit and float";
}

const WCHAR* STDMETHODCALLTYPE CConverterFactory::GetHelpFilePath()
{
    return nullptr;
}

DWORD STDMETHODCALLTYPE CConverterFactory::GetHelpFileTopic()
{
    return 0;
}

namespace
{
// Both live until the DLL unloads; the registration runs among the DLL's static
// initialisers, after the factory object it names.
CConverterFactory g_ConverterFactory;
[[maybe_unused]] const long g_hrConverterRegistered =
    CActiveMovieManager::AddFactory(&g_ConverterFactory);
}  // namespace
