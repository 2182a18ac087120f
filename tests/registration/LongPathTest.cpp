// Registration of a plug-in whose path is longer than MAX_PATH: the whole path is
// written, never a cut one. The only plug-in this program loads is that copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RegistryProbe.h"
#include "TestPlugInIds.h"
#include "TestPlugInModule.h"

namespace
{

// Copies a plug-in DLL to the end of a directory chain deep enough to push its path past MAX_PATH,
// loads it from there, registers it and compares the server path in the registry with the path the
// loader reports. The members hold plain paths; the prefix that lifts the MAX_PATH limit is added
// at each file call. TearDown undoes the registration first, then the load, then the files.
const WCHAR g_szLongPrefix[] = L"\\\\?\\";

class LongPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WCHAR szTemp[MAX_PATH] = {};
        ASSERT_NE(0u, GetTempPathW(MAX_PATH, szTemp));
        std::wstring dir =
            std::wstring(szTemp) + L"dsp-longpath-" + std::to_wstring(GetCurrentProcessId());
        // Creates the base and six nested directories; the name appended in the last round is
        // never created. The six levels add 6 * 41 = 246 characters and the file name with its
        // backslash 21, so the path exceeds 260 whatever the temp directory is.
        for (int n = 0; n < 7; ++n)
        {
            ASSERT_TRUE(CreateDirectoryW((g_szLongPrefix + dir).c_str(), nullptr) ||
                        GetLastError() == ERROR_ALREADY_EXISTS);
            m_dirs.push_back(dir);
            dir += L"\\" + std::wstring(40, static_cast<WCHAR>(L'a' + n));
        }
        m_dllPath = m_dirs.back() + L"\\regtest_longpath.dll";
        ASSERT_GT(m_dllPath.size(), static_cast<size_t>(MAX_PATH));
        ASSERT_TRUE(CopyFileW((ProgramDirectory() + L"regtest_longpath.dll").c_str(),
                              (g_szLongPrefix + m_dllPath).c_str(), FALSE));
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        m_bCom = true;
    }

    void TearDown() override
    {
        // gtest runs TearDown even after a failed SetUp, so the COM part depends on CoInitialize
        // having succeeded.
        if (m_bCom)
        {
            RemoveClassRegistration(CLSID_LongPathFilter);
            RemoveEmptyHostKeyParents();
            CoFreeUnusedLibraries();
            CoUninitialize();
        }
        // A DLL file cannot be deleted while it is mapped, so the module is freed first.
        if (m_hModule) FreeLibrary(m_hModule);
        DeleteFileW((g_szLongPrefix + m_dllPath).c_str());
        // RemoveDirectoryW takes only empty directories, hence innermost first.
        for (auto it = m_dirs.rbegin(); it != m_dirs.rend(); ++it)
            RemoveDirectoryW((g_szLongPrefix + *it).c_str());
    }

    std::vector<std::wstring> m_dirs;  // outermost first
    std::wstring m_dllPath;
    HMODULE m_hModule = nullptr;
    bool m_bCom = false;
};

TEST_F(LongPathTest, RegisterServerWritesTheWholePathOfAModuleBeyondMaxPath)
{
    m_hModule = LoadLibraryW((g_szLongPrefix + m_dllPath).c_str());
    ASSERT_NE(nullptr, m_hModule);
    // The expected text comes from the loader, since it can differ from m_dllPath in form, for
    // instance by the prefix.
    const std::wstring loadedPath = ModulePath(m_hModule);
    ASSERT_GT(loadedPath.size(), static_cast<size_t>(MAX_PATH));
    CTestPlugInModule plugIn(loadedPath);
    ASSERT_EQ(S_OK, plugIn.AddResult(0));

    ASSERT_EQ(S_OK, plugIn.Register());

    const CRegValue server =
        ReadValue(HKEY_CLASSES_ROOT, ClassKey(CLSID_LongPathFilter) + L"\\InprocServer32", nullptr);
    ASSERT_EQ(ERROR_SUCCESS, server.lResult);
    EXPECT_EQ(loadedPath, server.String());
    EXPECT_TRUE(server.IsTerminated());
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, PlugInHostKey(CLSID_LongPathFilter)));

    EXPECT_EQ(S_OK, plugIn.Unregister());
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey(CLSID_LongPathFilter)));
}

}  // namespace
