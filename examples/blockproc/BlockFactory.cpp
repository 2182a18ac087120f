// The block processor example's factory and its registration at load time.
#include "BlockFactory.h"

#include "BlockDecimator.h"
#include "BlockProcessor.h"

const CLSID* STDMETHODCALLTYPE CBlockFactory::GetClsid()
{
    return &CLSID_BlockProcessorExample;
}

const WCHAR* STDMETHODCALLTYPE CBlockFactory::GetName()
{
    return L"Example Block Processor";
}

IUnknown* STDMETHODCALLTYPE CBlockFactory::CreateInstance()
{
    return CBlockDecimator::Create();
}

const WCHAR* STDMETHODCALLTYPE CBlockFactory::GetDescription()
{
    return L"Halves the sample rate of 16-bit and float audio and delivers it in fixed-size "
           L"blocks from a thread of its own";
}

const WCHAR* STDMETHODCALLTYPE CBlockFactory::GetHelpFilePath()
{
    return nullptr;
}

DWORD STDMETHODCALLTYPE CBlockFactory::GetHelpFileTopic()
{
    return 0;
}

namespace
{
// Both live until the DLL unloads; the registration runs among the DLL's static
// initialisers, after the factory object it names.
CBlockFactory g_BlockFactory;
[[maybe_unused]] const long g_hrBlockRegistered = CActiveMovieManager::AddFactory(&g_BlockFactory);
}  // namespace
