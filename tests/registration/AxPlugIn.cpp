// regax_plugin.dll: a filter and a page, registered by path through RegisterAX.
#include "TestPlugIn.h"
#include "TestPlugInIds.h"

namespace
{

CTestFilterFactory<IInPlaceFactory> g_filter(FK_INPLACE, &CLSID_AxFilter, L"RegisterAX Filter",
                                             L"Registered by path", nullptr, 1);
CTestPageFactory g_page(&CLSID_AxPage, L"RegisterAX Page");

}  // namespace

CTestFactory* const g_pTestFactories[] = {&g_filter, &g_page};
const int g_cTestFactories = sizeof(g_pTestFactories) / sizeof(g_pTestFactories[0]);
