// regtest_empty.dll: a plug-in that adds no factory.
#include "TestPlugIn.h"

CTestFactory* const g_pTestFactories[] = {nullptr};
const int g_cTestFactories = 0;
