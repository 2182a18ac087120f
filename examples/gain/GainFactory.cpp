// The gain example's factory and its registration with the library at load time.
#include "GainControl.h"
#include "GainProcessor.h"
#include "PlugInBases.h"

namespace
{
// Both live until the DLL unloads. The registration runs among the DLL's static
// initialisers, after the factory object it names, before any COM entry point can be
// called.
CInPlaceFactoryOf<CGainProcessor> g_GainFactory(
    CLSID_GainExample, L"Example Gain",
    L"Multiplies 16-bit and float audio by a gain set in decibels");
[[maybe_unused]] const long g_hrGainRegistered = CActiveMovieManager::AddFactory(&g_GainFactory);
}  // namespace
