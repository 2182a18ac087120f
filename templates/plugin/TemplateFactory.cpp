// The template plug-in's factory and its hand-over to the library at load time.
#include "PlugInBases.h"
#include "TemplateProcessor.h"

// {AE62629D-5675-4EC7-BA37-58B2B3E3A7DE}: make a new one for your plug-in.
static const CLSID CLSID_TemplatePlugIn = {
    0xAE62629D, 0x5675, 0x4EC7, {0xBA, 0x37, 0x58, 0xB2, 0xB3, 0xE3, 0xA7, 0xDE}};

namespace
{
// Both live until the DLL unloads. AddFactory runs among the DLL's static initialisers,
// after the factory object it names and before any COM entry point can be called.
CInPlaceFactoryOf<CTemplateProcessor> g_TemplateFactory(
    CLSID_TemplatePlugIn, L"Template Attenuator", L"Halves the level of 16-bit and float audio");
[[maybe_unused]] const long g_hrTemplateAdded = CActiveMovieManager::AddFactory(&g_TemplateFactory);
}  // namespace
