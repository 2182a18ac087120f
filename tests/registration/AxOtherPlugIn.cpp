// regax_other.dll: a filter loaded into the process before another DLL is registered.
#include "TestPlugIn.h"
#include "TestPlugInIds.h"

namespace
{

CTestFilterFactory<IInPlaceFactory> g_filter(FK_INPLACE, &CLSID_AxOther, L"RegisterAX Other",
                                             nullptr, nullptr, 2);

}  // namespace

CTestFactory* const g_pTestFactories[] = {&g_filter};
const int g_cTestFactories = sizeof(g_pTestFactories) / sizeof(g_pTestFactories[0]);
