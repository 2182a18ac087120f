// CActiveMovieManager::UnregisterServer through the test plug-in's DllUnregisterServer.
#include "RegistrationFixture.h"

#include "BoxWatch.h"

namespace
{

// The tests drive registration and removal through the plug-in's own DLL entry points and then
// look in HKEY_CLASSES_ROOT for what is left. One plug-in module serves them through s_pPlugIn, so
// its processor counter carries on from earlier calls. This limit applies to the one call that
// runs under a watch.
constexpr DWORD WATCH_TIMEOUT_MS = 20000;

// Writes a value at each level of a chain of subkeys below root.
void CreateDeepKeys(const std::wstring& root)
{
    std::wstring key = root;
    // key grows by one level per pass: root\Extra, then root\Extra\Deeper, and so on down to
    // Bottom. RegDeleteKey refuses a key that still has subkeys, so removal has to work from the
    // bottom up.
    for (const WCHAR* pszLevel : {L"Extra", L"Deeper", L"Deepest", L"Bottom"})
    {
        key += L"\\";
        key += pszLevel;
        HKEY hKey = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CLASSES_ROOT, key.c_str(), &hKey));
        const DWORD dw = 1;
        RegSetValueExW(hKey, L"Level", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dw),
                       sizeof(dw));
        RegCloseKey(hKey);
    }
    // A second child beside Extra makes the removal go through more than one subkey of root.
    HKEY hKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyW(HKEY_CLASSES_ROOT, (root + L"\\Sibling").c_str(), &hKey));
    RegCloseKey(hKey);
}

}  // namespace

TEST_F(RegistrationTest, UnregisterServerRemovesTheFiltersEntriesButKeepsThePagesClassKeys)
{
    ASSERT_EQ(S_OK, s_pPlugIn->Register());

    EXPECT_EQ(S_OK, s_pPlugIn->Unregister());

    for (int n = 0; n < g_cTemplateCases; ++n)
    {
        const CTemplateCase& c = g_templateCases[n];
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, PlugInHostKey(*c.pClsid)));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, SynthHostKey(*c.pClsid)));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, MapperInstanceKey(*c.pClsid)));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, MapperV1Key(*c.pClsid)));
        EXPECT_FALSE(MapperFindsFilter(*c.pClsid));
        // For a filter the expected value is false. For a property page it is IsAdded(c), so a
        // page that was added must still have its class key.
        EXPECT_EQ(!c.IsFilter() && IsAdded(c), KeyExists(HKEY_CLASSES_ROOT, ClassKey(*c.pClsid)));
    }
    if (IsAdded(g_templateCases[1]))
    {
        // The key that stays must also stay usable: its default value still has to name this DLL.
        const std::wstring server = ClassKey(CLSID_RegTestPage) + L"\\InprocServer32";
        EXPECT_EQ(s_pPlugIn->Path(), ReadValue(HKEY_CLASSES_ROOT, server, nullptr).String());
    }
}

TEST_F(RegistrationTest, UnregisterServerSucceedsForAPlugInThatWasNeverRegistered)
{
    EXPECT_EQ(S_OK, s_pPlugIn->Unregister());

    // Without a registration before it, even the page has no class key, so this also shows that
    // unregistering creates none.
    for (int n = 0; n < g_cTemplateCases; ++n)
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey(*g_templateCases[n].pClsid)))
            << g_templateCases[n].label;
}

TEST_F(RegistrationTest, UnregisterServerRemovesAClassKeyWithSubkeysSeveralLevelsDeep)
{
    ASSERT_EQ(S_OK, s_pPlugIn->Register());
    CreateDeepKeys(ClassKey(CLSID_RegTestFilter));
    CreateDeepKeys(SynthHostKey(CLSID_RegTestSynth));

    EXPECT_EQ(S_OK, s_pPlugIn->Unregister());

    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey(CLSID_RegTestFilter)));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, SynthHostKey(CLSID_RegTestSynth)));
}

TEST_F(RegistrationTest, UnregisterServerCreatesAndReleasesOneProcessorPerFilterTemplate)
{
    ASSERT_EQ(S_OK, s_pPlugIn->Register());
    // The counter runs from the loading of the DLL and Register may raise it too, so only the
    // difference across Unregister is compared.
    const LONG cMade = s_pPlugIn->ProcessorsMade();

    ASSERT_EQ(S_OK, s_pPlugIn->Unregister());

    EXPECT_EQ(cMade + AddedFilterTemplates(), s_pPlugIn->ProcessorsMade());
    EXPECT_EQ(0, s_pPlugIn->ProcessorsLive());
}

TEST_F(RegistrationTest, UnregisterServerWithoutComRemovesNothingAndShowsNoBox)
{
    ASSERT_EQ(S_OK, s_pPlugIn->Register());

    const CWatchedCall call = RunWatched([] { return s_pPlugIn->Unregister(); }, WATCH_TIMEOUT_MS);

    ASSERT_TRUE(call.bFinished);
    EXPECT_EQ(CO_E_NOTINITIALIZED, call.hr);
    EXPECT_EQ(0, call.cBoxes);
    // One key of each kind is still there, so the call has to fail before it deletes anything
    // instead of leaving half a registration.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, ClassKey(CLSID_RegTestFilter)));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, PlugInHostKey(CLSID_RegTestFilter)));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, MapperInstanceKey(CLSID_RegTestFilter)));
}
