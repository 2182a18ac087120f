// Fixture of the registration suite: regtest_plugin.dll loaded once for the program, COM
// initialised per test, and every class of the plug-in removed from the registry after
// each test. The table lists the plug-in's factories in the order it adds them. A kind
// whose wrapper this build lacks is refused by AddFactory; its cases are left out.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ActiveMovieManager.h"
#include "RegistryProbe.h"
#include "TestPlugInIds.h"
#include "TestPlugInModule.h"

struct CTemplateCase
{
    const char* label;
    int nFactory;  // index in the plug-in's list
    const CLSID* pClsid;
    FactoryKind kind;
    const WCHAR* pszName;
    const WCHAR* pszDescription;
    const WCHAR* pszHelpPath;
    DWORD dwTopic;

    bool IsFilter() const { return kind != FK_PROPPAGE; }
};

extern const CTemplateCase g_templateCases[];
extern const int g_cTemplateCases;

class RegistrationTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Removes every class of the plug-in, whatever a test left.
    static void RemoveAll();
    // Whether the plug-in's AddFactory call for the case succeeded.
    static bool IsAdded(const CTemplateCase& c);
    // Filter templates in the registry.
    static int AddedFilterTemplates();

    static CTestPlugInModule* s_pPlugIn;
    HRESULT m_hrCom = E_UNEXPECTED;
};
