// The block processor example's factory and its registration at load time.
#include "BlockDecimator.h"
#include "BlockProcessor.h"
#include "PlugInBases.h"

namespace
{
// Both live until the DLL unloads; the registration runs among the DLL's static
// initialisers, after the factory object it names.
CAsyncFactoryOf<CBlockDecimator> g_BlockFactory(
    CLSID_BlockProcessorExample, L"Example Block Processor",
    L"Halves the sample rate of 16-bit and float audio and delivers it in fixed-size "
    L"blocks from a thread of its own");
[[maybe_unused]] const long g_hrBlockRegistered = CActiveMovieManager::AddFactory(&g_BlockFactory);
}  // namespace
