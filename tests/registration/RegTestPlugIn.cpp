// regtest_plugin.dll: one factory of every kind, with the information values the
// registration suite reads back.
#include "TestPlugIn.h"
#include "TestPlugInIds.h"

namespace
{

// Defines static factories whose fixed names, strings and topics end up in the registry when the
// DLL is registered. The table at the end sets their order, and g_templateCases repeats both order
// and values, so a change here needs the same change there.
CTestFilterFactory<IInPlaceFactory> g_filter(FK_INPLACE, &CLSID_RegTestFilter,
                                             L"Registration Test Filter",
                                             L"Leaves every sample as it is",
                                             L"C:\\Help\\regtest.chm", 42);
CTestPageFactory g_page(&CLSID_RegTestPage, L"Registration Test Page");
// Null strings here, empty ones in g_longName: null leaves the value out of the host key, while
// empty writes a value that holds only its terminator.
CTestFilterFactory<ISynthFactory> g_synth(FK_SYNTH, &CLSID_RegTestSynth, L"Registration Test Synth",
                                          nullptr, nullptr, 7);
CTestFilterFactory<IInPlaceFactory> g_longName(FK_INPLACE, &CLSID_RegTestLongName,
                                               g_szRegTestLongName, L"", L"", 0);
// The topic is the largest DWORD, so a narrower store would show.
CTestFilterFactory<IBufToBufFactory> g_converter(FK_BUFTOBUF, &CLSID_RegTestConverter,
                                                 L"Registration Test Converter",
                                                 L"Converts nothing", L"conv.hlp", 0xFFFFFFFF);
CTestFilterFactory<IAsyncFactory> g_async(FK_ASYNC, &CLSID_RegTestAsync, L"Registration Test Async",
                                          L"Delivers later", nullptr, 3);

}  // namespace

CTestFactory* const g_pTestFactories[] = {&g_filter,   &g_page,      &g_synth,
                                          &g_longName, &g_converter, &g_async};
const int g_cTestFactories = sizeof(g_pTestFactories) / sizeof(g_pTestFactories[0]);
