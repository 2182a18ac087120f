// A plug-in whose in-place processor declares parameters and names no page of its own,
// for the generic page in the platform's property frame.
#include "ParameterGain.h"

namespace
{
TParameterGainFactory<IInPlaceFactory, CParameterGainInPlace> g_factory;
[[maybe_unused]] const long g_hrAdded = CActiveMovieManager::AddFactory(&g_factory);
}  // namespace
