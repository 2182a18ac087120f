// The converter example's factory and its registration with the library at load time.
#include "Converter.h"
#include "ConverterProcessor.h"
#include "PlugInBases.h"

namespace
{
// Both live until the DLL unloads; the registration runs among the DLL's static
// initialisers, after the factory object it names.
CBufToBufFactoryOf<CConverterProcessor> g_ConverterFactory(
    CLSID_ConverterExample, L"Example Converter",
    L"Converts 16-bit and float audio between sample rates, mono and stereo, and "
    L"16-bit and float");
[[maybe_unused]] const long g_hrConverterRegistered =
    CActiveMovieManager::AddFactory(&g_ConverterFactory);
}  // namespace
