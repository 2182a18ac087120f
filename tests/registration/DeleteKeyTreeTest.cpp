// DeleteKeyTree on trees written below a key of this test run in HKEY_CURRENT_USER.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeleteKeyTree.h"

namespace
{

// The fixture makes a base key with a Sibling in it, and CreateTree adds the Target tree that a
// case describes. The tests then call DeleteKeyTree and look at which keys still open, so both a
// leftover and a deletion that goes too far are noticed.
struct CTreeCase
{
    const char* label;
    std::vector<std::wstring> subkeys;  // paths below the target, created in order
};

class KeyTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process identifier keeps test programs running at the same time out of each other's
        // keys.
        m_base = L"Software\\DShowProxyTests\\KeyTree-" + std::to_wstring(GetCurrentProcessId());
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CURRENT_USER, m_base.c_str(), &m_hBase));
        HKEY hKey = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(m_hBase, L"Sibling", &hKey));
        RegCloseKey(hKey);
    }

    void TearDown() override
    {
        if (m_hBase) RegCloseKey(m_hBase);
        RegDeleteTreeW(HKEY_CURRENT_USER, m_base.c_str());
        // RegDeleteKeyW refuses a key that has subkeys, so the shared parent stays while another
        // run still has its base key there.
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\DShowProxyTests");
    }

    // Creates Target and each listed subkey with a value in it.
    void CreateTree(const std::vector<std::wstring>& subkeys)
    {
        for (const std::wstring& path : subkeys)
        {
            HKEY hKey = nullptr;
            // RegCreateKeyW also creates missing keys on the way: A\B\C\D makes four levels, of
            // which the last gets the value. An empty path stands for Target itself.
            const std::wstring key = path.empty() ? L"Target" : L"Target\\" + path;
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(m_hBase, key.c_str(), &hKey));
            const DWORD dw = static_cast<DWORD>(path.size());
            RegSetValueExW(hKey, L"Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dw),
                           sizeof(dw));
            RegCloseKey(hKey);
        }
    }

    // Any failure to open counts as absent; an empty name opens m_hBase itself.
    bool Exists(const WCHAR* pszKey) const
    {
        HKEY hKey = nullptr;
        if (RegOpenKeyExW(m_hBase, pszKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
        RegCloseKey(hKey);
        return true;
    }

    std::wstring m_base;
    HKEY m_hBase = nullptr;
};

class DeleteKeyTreeOf : public KeyTreeTest, public ::testing::WithParamInterface<CTreeCase>
{
};

TEST_P(DeleteKeyTreeOf, DeleteKeyTreeRemovesTheWholeTreeAndKeepsItsSibling)
{
    CreateTree(GetParam().subkeys);
    // A failed assertion in CreateTree leaves just that helper, so the test checks for itself that
    // there is a tree to delete.
    ASSERT_TRUE(Exists(L"Target"));

    EXPECT_EQ(ERROR_SUCCESS, DeleteKeyTree(m_hBase, L"Target"));

    EXPECT_FALSE(Exists(L"Target"));
    EXPECT_TRUE(Exists(L"Sibling"));
}

// 255 characters is the registry's limit for a key name, so an enumeration buffer needs 256 with
// the terminator. The longest name also has a child, which forces a descent through it.
const CTreeCase g_treeCases[] = {
    {"KeyWithoutSubkeys", {L""}},
    {"SubkeysFourLevelsDeepWithSiblings",
     {L"", L"A\\B\\C\\D", L"A\\B\\C2", L"E", L"F\\G", L"F\\H\\I"}},
    {"SubkeyWithTheLongestName", {L"", std::wstring(255, L'k'), std::wstring(255, L'k') + L"\\x"}},
};

// The label becomes part of the test's name, so it has to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Tree, DeleteKeyTreeOf, ::testing::ValuesIn(g_treeCases),
                         [](const ::testing::TestParamInfo<CTreeCase>& p)
                         { return std::string(p.param.label); });

TEST_F(KeyTreeTest, DeleteKeyTreeOfAMissingKeyReturnsTheOpenErrorAndDeletesNothing)
{
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, DeleteKeyTree(m_hBase, L"Missing"));

    EXPECT_TRUE(Exists(L"Sibling"));
    EXPECT_TRUE(Exists(L""));
}

}  // namespace
