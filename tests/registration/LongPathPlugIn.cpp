// regtest_longpath.dll: a filter registered from a path longer than MAX_PATH.
#include "TestPlugIn.h"
#include "TestPlugInIds.h"

namespace
{

CTestFilterFactory<IInPlaceFactory> g_filter(FK_INPLACE, &CLSID_LongPathFilter, L"Long Path Filter",
                                             nullptr, nullptr, 5);

}  // namespace

CTestFactory* const g_pTestFactories[] = {&g_filter};
const int g_cTestFactories = sizeof(g_pTestFactories) / sizeof(g_pTestFactories[0]);
