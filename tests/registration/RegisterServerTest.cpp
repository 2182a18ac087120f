// CActiveMovieManager::RegisterServer through the test plug-in's DllRegisterServer: COM
// class keys, host keys, filter-mapper entries, the filters' own setup, failures.
#include "RegistrationFixture.h"

#include "BoxWatch.h"

namespace
{

// Calls DllRegisterServer of the shared plug-in through s_pPlugIn and then reads the registry
// back, mostly by walking g_templateCases and comparing each row with the keys of its class. Rows
// whose factory this build refused are skipped or expected to be absent. The fixture gives each
// test a clean registry and an empty call log, so what is found was written by that test. The last
// two tests force failures, one without COM and one with a key that cannot be created, and check
// how far the registration got.
constexpr DWORD WATCH_TIMEOUT_MS = 20000;

// The default value of a class key holds at most 127 characters of the name; shorter names come
// back unchanged. The filter mapper gets the whole name, which a separate test checks.
std::wstring Cut127(const WCHAR* psz)
{
    return std::wstring(psz).substr(0, 127);
}

// Checks a REG_SZ value: the string, its terminator and its byte count.
void ExpectString(const CRegValue& value, const std::wstring& expected, const char* pszWhat)
{
    // A fatal failure here leaves only this helper, so the caller goes on with its next value.
    ASSERT_EQ(ERROR_SUCCESS, value.lResult) << pszWhat;
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), value.dwType) << pszWhat;
    EXPECT_EQ(expected, value.String()) << pszWhat;
    EXPECT_TRUE(value.IsTerminated()) << pszWhat;
    // The stored size includes the terminator: "Both" must take (4 + 1) * 2 = 10 bytes.
    EXPECT_EQ((expected.size() + 1) * sizeof(WCHAR), value.data.size()) << pszWhat;
}

}  // namespace

TEST_F(RegistrationTest, RegisterServerWritesEveryClassKeyWithTheModulePathAndThreadingModelBoth)
{
    ASSERT_EQ(S_OK, s_pPlugIn->Register());

    for (int n = 0; n < g_cTemplateCases; ++n)
    {
        const CTemplateCase& c = g_templateCases[n];
        SCOPED_TRACE(c.label);
        const std::wstring key = ClassKey(*c.pClsid);
        // A refused factory must leave no trace, so its key is checked for absence rather than
        // passed over.
        if (!IsAdded(c))
        {
            EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key));
            continue;
        }
        ExpectString(ReadValue(HKEY_CLASSES_ROOT, key, nullptr), Cut127(c.pszName), "name");
        ExpectString(ReadValue(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", nullptr),
                     s_pPlugIn->Path(), "server");
        ExpectString(ReadValue(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", L"ThreadingModel"),
                     L"Both", "threading model");
    }
}

TEST_F(RegistrationTest, RegisterServerWritesEachFilterHostKeyUnderItsKindWithItsInformation)
{
    ASSERT_EQ(S_OK, s_pPlugIn->Register());

    for (int n = 0; n < g_cTemplateCases; ++n)
    {
        const CTemplateCase& c = g_templateCases[n];
        if (!c.IsFilter() || !IsAdded(c)) continue;
        SCOPED_TRACE(c.label);
        const bool bSynth = c.kind == FK_SYNTH;
        const std::wstring key = bSynth ? SynthHostKey(*c.pClsid) : PlugInHostKey(*c.pClsid);
        // Synths and the other filters have separate host keys, and a class may appear under only
        // one of them.
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT,
                               bSynth ? PlugInHostKey(*c.pClsid) : SynthHostKey(*c.pClsid)));

        const CRegValue description = ReadValue(HKEY_CLASSES_ROOT, key, L"Description");
        // A null string means that no value is written. An empty string still means a value, of
        // two bytes, and goes through ExpectString.
        if (c.pszDescription)
            ExpectString(description, c.pszDescription, "description");
        else
            EXPECT_EQ(ERROR_FILE_NOT_FOUND, description.lResult);
        const CRegValue helpPath = ReadValue(HKEY_CLASSES_ROOT, key, L"HelpFilePath");
        if (c.pszHelpPath)
            ExpectString(helpPath, c.pszHelpPath, "help path");
        else
            EXPECT_EQ(ERROR_FILE_NOT_FOUND, helpPath.lResult);

        const CRegValue topic = ReadValue(HKEY_CLASSES_ROOT, key, L"HelpFileTopic");
        ASSERT_EQ(ERROR_SUCCESS, topic.lResult);
        EXPECT_EQ(static_cast<DWORD>(REG_DWORD), topic.dwType);
        // Dword() gives 0 for data of the wrong size, so the size is checked apart from the
        // number; otherwise a topic of 0 could pass by accident.
        EXPECT_EQ(4u, topic.data.size());
        EXPECT_EQ(c.dwTopic, topic.Dword());
        // The topic is written for every filter, the strings only when not null: three values for
        // the in-place filter, two for the async one, one for the synth.
        EXPECT_EQ(1 + (c.pszDescription ? 1 : 0) + (c.pszHelpPath ? 1 : 0),
                  ValueCount(HKEY_CLASSES_ROOT, key));
    }
}

TEST_F(RegistrationTest, RegisterServerGivesAPropertyPageOnlyItsClassKeys)
{
    // Row 1 of the table is the property page.
    if (!IsAdded(g_templateCases[1])) GTEST_SKIP() << "property pages are not in this build";
    ASSERT_EQ(S_OK, s_pPlugIn->Register());

    // Proves that the page was registered at all, without which the absences below would mean
    // nothing.
    ASSERT_TRUE(KeyExists(HKEY_CLASSES_ROOT, ClassKey(CLSID_RegTestPage) + L"\\InprocServer32"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, PlugInHostKey(CLSID_RegTestPage)));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, SynthHostKey(CLSID_RegTestPage)));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, MapperInstanceKey(CLSID_RegTestPage)));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, MapperV1Key(CLSID_RegTestPage)));
    EXPECT_FALSE(MapperFindsFilter(CLSID_RegTestPage));
}

TEST_F(RegistrationTest, RegisterServerRegistersEveryFilterWithTheMapperUnderItsWholeName)
{
    ASSERT_EQ(S_OK, s_pPlugIn->Register());

    for (int n = 0; n < g_cTemplateCases; ++n)
    {
        const CTemplateCase& c = g_templateCases[n];
        if (!c.IsFilter() || !IsAdded(c)) continue;
        SCOPED_TRACE(c.label);
        // Unlike the class key, the mapper entry is not cut, which shows with the long name of
        // factory 3.
        const CRegValue name =
            ReadValue(HKEY_CLASSES_ROOT, MapperInstanceKey(*c.pClsid), L"FriendlyName");
        ASSERT_EQ(ERROR_SUCCESS, name.lResult);
        EXPECT_EQ(std::wstring(c.pszName), name.String());
        EXPECT_TRUE(MapperFindsFilter(*c.pClsid));
    }
}

TEST_F(RegistrationTest, RegisterServerAsksEachFilterForItsInformationOnceInSlotOrder)
{
    ASSERT_EQ(S_OK, s_pPlugIn->Register());

    for (int n = 0; n < g_cTemplateCases; ++n)
    {
        const CTemplateCase& c = g_templateCases[n];
        const bool bAsked = c.IsFilter() && IsAdded(c);
        // The log gains one letter for each question, in the order asked. SetUp has cleared it, so
        // a filter asked twice or in another order gives a different string, and the page, which
        // has no such information, gives an empty one.
        EXPECT_EQ(bAsked ? "DPT" : "", s_pPlugIn->InfoCalls(c.nFactory)) << c.label;
    }
}

TEST_F(RegistrationTest, RegisterServerCreatesAndReleasesOneProcessorPerFilterTemplate)
{
    // The count runs on across tests because the plug-in stays loaded, so only the difference is
    // compared.
    const LONG cMade = s_pPlugIn->ProcessorsMade();
    ASSERT_EQ(0, s_pPlugIn->ProcessorsLive());

    ASSERT_EQ(S_OK, s_pPlugIn->Register());

    EXPECT_EQ(cMade + AddedFilterTemplates(), s_pPlugIn->ProcessorsMade());
    EXPECT_EQ(0, s_pPlugIn->ProcessorsLive());
}

TEST_F(RegistrationTest, RegisteringTwiceRewritesTheSameEntriesAndKeepsValuesNoLongerWritten)
{
    // The synth returns no description; one written earlier stays.
    const std::wstring synthKey = SynthHostKey(CLSID_RegTestSynth);
    HKEY hKey = nullptr;
    // Plants a description before the plug-in is registered, in a key that registration will open
    // again rather than replace.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CLASSES_ROOT, synthKey.c_str(), &hKey));
    const WCHAR szOld[] = L"Old description";
    RegSetValueExW(hKey, L"Description", 0, REG_SZ, reinterpret_cast<const BYTE*>(szOld),
                   sizeof(szOld));
    RegCloseKey(hKey);

    ASSERT_EQ(S_OK, s_pPlugIn->Register());
    ASSERT_EQ(S_OK, s_pPlugIn->Register());

    ExpectString(ReadValue(HKEY_CLASSES_ROOT, synthKey, L"Description"), szOld, "old description");
    // The planted description and the topic; a second registration adds no further value.
    EXPECT_EQ(2, ValueCount(HKEY_CLASSES_ROOT, synthKey));
    EXPECT_EQ("DPTDPT", s_pPlugIn->InfoCalls(0));
    EXPECT_TRUE(MapperFindsFilter(CLSID_RegTestFilter));
    ExpectString(ReadValue(HKEY_CLASSES_ROOT, ClassKey(CLSID_RegTestFilter), nullptr),
                 L"Registration Test Filter", "name");
}

TEST_F(RegistrationTest, RegisterServerWithoutComShowsTheErrorBoxAndWritesNothing)
{
    // The fixture has initialised COM on this thread, so the call goes through RunWatched, which
    // also reports the message boxes and gives up after the timeout.
    const CWatchedCall call = RunWatched([] { return s_pPlugIn->Register(); }, WATCH_TIMEOUT_MS);

    ASSERT_TRUE(call.bFinished);
    EXPECT_EQ(CO_E_NOTINITIALIZED, call.hr);
    // Fatal, because the details of the box mean something only if exactly one was shown.
    ASSERT_EQ(1, call.cBoxes);
    EXPECT_EQ(L"Plug-In Error", call.box.caption);
    EXPECT_EQ(L"DirectShow not installed", call.box.text);
    EXPECT_EQ(nullptr, call.box.hwndOwner);
    EXPECT_TRUE(call.box.bHasOk);
    EXPECT_FALSE(call.box.bHasCancel);
    // The error has to come before the first key is written, so even class keys, which need no
    // filter mapper, must be missing.
    for (int n = 0; n < g_cTemplateCases; ++n)
    {
        const CTemplateCase& c = g_templateCases[n];
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey(*c.pClsid))) << c.label;
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, MapperInstanceKey(*c.pClsid))) << c.label;
    }
    EXPECT_EQ("", s_pPlugIn->InfoCalls(0));
}

TEST_F(RegistrationTest, RegisterServerEndsTheWalkWithTheErrorOfAKeyItCannotCreate)
{
    // Below a volatile key only volatile keys can be made, so the synth's InprocServer32
    // key cannot be created.
    HKEY hKey = nullptr;
    // The class key is made in advance as a volatile one; registration opens it and can set its
    // name, but fails on the ordinary subkey.
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CLASSES_ROOT, ClassKey(CLSID_RegTestSynth).c_str(), 0, nullptr,
                              REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &hKey, nullptr));
    RegCloseKey(hKey);

    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_CHILD_MUST_BE_VOLATILE), s_pPlugIn->Register());

    // The filter before the synth is registered in full; the synth keeps the class key it
    // got and nothing more; the filter after it is not registered at all.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, PlugInHostKey(CLSID_RegTestFilter)));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, MapperInstanceKey(CLSID_RegTestFilter)));
    EXPECT_EQ(L"Registration Test Synth",
              ReadValue(HKEY_CLASSES_ROOT, ClassKey(CLSID_RegTestSynth), nullptr).String());
    // From here on the checks fix the order of the steps: the class name comes first, then the
    // server key, and only after that the host key, the information calls and the mapper entry.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey(CLSID_RegTestSynth) + L"\\InprocServer32"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, SynthHostKey(CLSID_RegTestSynth)));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, MapperInstanceKey(CLSID_RegTestSynth)));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey(CLSID_RegTestLongName)));
    EXPECT_EQ("", s_pPlugIn->InfoCalls(2));
    EXPECT_EQ("", s_pPlugIn->InfoCalls(3));
}
