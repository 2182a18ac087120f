// The plug-in's factory table and the fixture that loads it and cleans up after a test.
#include "RegistrationFixture.h"

// Describes what the plug-in should register and prepares each test around it. The plug-in is
// loaded once into s_pPlugIn and shared, while COM, the registry entries and the call log are set
// up afresh for each test. SetUp first checks how AddFactory answered for every row, then starts
// COM, removes leftovers and clears the log.
const CTemplateCase g_templateCases[] = {
    {"InPlaceFilter", 0, &CLSID_RegTestFilter, FK_INPLACE, L"Registration Test Filter",
     L"Leaves every sample as it is", L"C:\\Help\\regtest.chm", 42},
    {"PropertyPage", 1, &CLSID_RegTestPage, FK_PROPPAGE, L"Registration Test Page", nullptr,
     nullptr, 0},
    {"SoftSynthWithoutStrings", 2, &CLSID_RegTestSynth, FK_SYNTH, L"Registration Test Synth",
     nullptr, nullptr, 7},
    {"InPlaceWithLongNameAndEmptyStrings", 3, &CLSID_RegTestLongName, FK_INPLACE,
     g_szRegTestLongName, L"", L"", 0},
    {"BufToBufFilter", 4, &CLSID_RegTestConverter, FK_BUFTOBUF, L"Registration Test Converter",
     L"Converts nothing", L"conv.hlp", 0xFFFFFFFF},
    {"AsyncFilter", 5, &CLSID_RegTestAsync, FK_ASYNC, L"Registration Test Async", L"Delivers later",
     nullptr, 3},
};
const int g_cTemplateCases = sizeof(g_templateCases) / sizeof(g_templateCases[0]);

CTestPlugInModule* RegistrationTest::s_pPlugIn;

void RegistrationTest::SetUpTestSuite()
{
    // Suite set-up can run again, for example when gtest repeats the tests; the check keeps the
    // one loaded module.
    if (!s_pPlugIn) s_pPlugIn = new CTestPlugInModule(ProgramDirectory() + L"regtest_plugin.dll");
}

void RegistrationTest::SetUp()
{
    ASSERT_TRUE(s_pPlugIn->IsLoaded()) << "regtest_plugin.dll did not load";
    for (int n = 0; n < g_cTemplateCases; ++n)
    {
        const CTemplateCase& c = g_templateCases[n];
        const HRESULT hr = s_pPlugIn->AddResult(c.nFactory);
        // In-place and synth factories must be accepted in every build; the other kinds may answer
        // E_NOTIMPL.
        const bool bAlwaysBuilt = c.kind == FK_INPLACE || c.kind == FK_SYNTH;
        ASSERT_TRUE(hr == S_OK || (hr == E_NOTIMPL && !bAlwaysBuilt)) << c.label << " " << hr;
    }
    m_hrCom = CoInitialize(nullptr);
    ASSERT_EQ(S_OK, m_hrCom);
    // Clears what an aborted earlier run may have left; it needs COM for the filter mapper.
    RemoveAll();
    s_pPlugIn->ClearCalls();
}

void RegistrationTest::TearDown()
{
    // m_hrCom starts as a failure, so a SetUp that stopped before CoInitialize is covered too.
    // S_FALSE passes this test and is balanced below.
    if (FAILED(m_hrCom)) return;
    RemoveAll();
    // Lets COM drop the plug-in references its class loading took.
    CoFreeUnusedLibraries();
    CoUninitialize();
}

void RegistrationTest::RemoveAll()
{
    for (int n = 0; n < g_cTemplateCases; ++n) RemoveClassRegistration(*g_templateCases[n].pClsid);
    RemoveEmptyHostKeyParents();
}

bool RegistrationTest::IsAdded(const CTemplateCase& c)
{
    return s_pPlugIn->AddResult(c.nFactory) == S_OK;
}

int RegistrationTest::AddedFilterTemplates()
{
    int cFilters = 0;
    // Each row adds 0 or 1. With every kind built the sum is 5, as the page is no filter.
    for (int n = 0; n < g_cTemplateCases; ++n)
        cFilters += g_templateCases[n].IsFilter() && IsAdded(g_templateCases[n]);
    return cFilters;
}
