// The gain example's page factories and their registration with the library at load time:
// the editor from a dialog template in this DLL, and the meter, whose page object makes
// its own window and so has no template.
#include "GainControl.h"
#include "GainMeterPage.h"
#include "GainPage.h"
#include "GainPageIds.h"
#include "PlugInBases.h"

namespace
{
// Both live until the DLL unloads; registered among the DLL's static initialisers.
CPropPageFactoryOf<CGainPage> g_GainPageFactory(CLSID_GainPage, L"Gain", IDD_GAIN_PAGE);
CPropPageFactoryOf<CGainMeterPage> g_GainMeterPageFactory(CLSID_GainMeterPage, L"Level Meter");
[[maybe_unused]] const long g_hrGainPageRegistered =
    CActiveMovieManager::AddFactory(&g_GainPageFactory);
[[maybe_unused]] const long g_hrGainMeterPageRegistered =
    CActiveMovieManager::AddFactory(&g_GainMeterPageFactory);
}  // namespace
