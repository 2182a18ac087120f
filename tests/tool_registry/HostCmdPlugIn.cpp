// The host-command test plug-ins' factories: an in-place filter with full host data, a
// soft synth without description or help path, and a property page (refused by a build
// without the page wrapper).
#include "HostCommandIds.h"
#include "TestPlugIn.h"

namespace
{

CTestFilterFactory<IInPlaceFactory> g_filter(FK_INPLACE, &CLSID_HostCmdFilter, HOSTCMD_FILTER_NAME,
                                             HOSTCMD_FILTER_DESCRIPTION, HOSTCMD_HELP_PATH, 12);
CTestFilterFactory<ISynthFactory> g_synth(FK_SYNTH, &CLSID_HostCmdSynth, HOSTCMD_SYNTH_NAME,
                                          nullptr, nullptr, 3);
CTestPageFactory g_page(&CLSID_HostCmdPage, HOSTCMD_PAGE_NAME);

}  // namespace

CTestFactory* const g_pTestFactories[] = {&g_filter, &g_synth, &g_page};
const int g_cTestFactories = sizeof(g_pTestFactories) / sizeof(g_pTestFactories[0]);
