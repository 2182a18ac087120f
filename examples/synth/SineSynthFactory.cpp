// The sine synth example's factory and its registration with the library at load time.
#include "PlugInBases.h"
#include "SineSynth.h"
#include "SineSynthProcessor.h"

namespace
{
// Both live until the DLL unloads; the registration runs among the DLL's static
// initialisers, after the factory object it names.
CSynthFactoryOf<CSineSynthProcessor> g_SineSynthFactory(
    CLSID_SineSynthExample, L"Example Sine Synth",
    L"Adds a 440 Hz sine tone at -12 dBFS to 16-bit and float audio");
[[maybe_unused]] const long g_hrSineSynthRegistered =
    CActiveMovieManager::AddFactory(&g_SineSynthFactory);
}  // namespace
