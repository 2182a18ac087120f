// Filter setup registration: the exact mapper calls, seen through fake mappers, and
// IAMovieSetup against the platform's filter mapper.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <dshow.h>

#include "setup.h"
#include "testfilters.h"

namespace
{

// Checks filter registration from two sides. Fake version-1 and version-2 mappers log each
// registration call and return scripted results, so tests can compare the exact call order,
// arguments and error handling of the AMovieSetupRegisterFilter functions. The MapperRegistration
// tests then use real registry entries and the platform's mapper, through IAMovieSetup or a mapper
// created with CoCreateInstance. Both sides share the constant setup data below, and this CLSID
// names the registry key that the fixture deletes after each test.
const CLSID kClsidSetupFilter = {
    0x5e7d0001, 0x7e57, 0x4a11, {0xb0, 0x0b, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60}};
// The literal is unsigned because its top bit is set; the cast turns it into the negative HRESULT
// that FAILED recognises.
const HRESULT kHrNotFound = static_cast<HRESULT>(0x80070002);

// Both pins point at this one entry. Its null subtype is what the version-1 fake logs as "null"
// after "audio".
const AMOVIESETUP_MEDIATYPE g_AudioType = {&MEDIATYPE_Audio, &GUID_NULL};
// The four flags are rendered, output, zero and many, in that order, so the second pin shows up as
// 0100 in the version-1 log. The casts are needed because the structure's name field is a
// non-const LPWSTR.
AMOVIESETUP_PIN g_SetupPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &GUID_NULL, nullptr, 1,
     &g_AudioType},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &GUID_NULL, nullptr, 1,
     &g_AudioType},
};
// This merit keeps automatic graph building from choosing the filter while it is registered on the
// test machine. The pin count must match the length of g_SetupPins.
AMOVIESETUP_FILTER g_Setup = {&kClsidSetupFilter, L"Setup test filter", MERIT_DO_NOT_USE, 2,
                              g_SetupPins};

// Records the calls of the version-2 mapper; the results are scripted.
class CFakeMapper2 : public IFilterMapper2
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constants because each fake lives on a test's stack; Release must not delete
    // it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateCategory(REFCLSID, DWORD, LPCWSTR) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnregisterFilter(const CLSID* pclsidCategory, LPCOLESTR szInstance,
                                               REFCLSID Filter) override
    {
        m_Calls.push_back("unregister");
        // The pointer is tested before it is dereferenced, so a null category is recorded as false
        // instead of crashing the test.
        m_bCategory = pclsidCategory && IsEqualGUID(*pclsidCategory, CLSID_LegacyAmFilterCategory);
        m_bNullInstance = szInstance == nullptr;
        m_Unregistered = Filter;
        return m_hrUnregister;
    }
    HRESULT STDMETHODCALLTYPE RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name,
                                             IMoniker** ppMoniker, const CLSID* pclsidCategory,
                                             LPCOLESTR szInstance, const REGFILTER2* prf2) override
    {
        m_Calls.push_back("register");
        m_Registered = clsidFilter;
        // Building a wstring from a null pointer is undefined, so a missing name is stored as an
        // empty string.
        m_Name = Name ? Name : L"";
        m_bRegisterCategory =
            pclsidCategory && IsEqualGUID(*pclsidCategory, CLSID_LegacyAmFilterCategory);
        m_bNoMoniker = ppMoniker == nullptr;
        // Combines with the value stored by UnregisterFilter, so the flag ends up true only if
        // both calls passed a null instance. A registration with no earlier unregister leaves it
        // false.
        m_bNullInstance = m_bNullInstance && szInstance == nullptr;
        // A shallow copy: rgPins still points at the caller's array, which lets the test compare
        // addresses after the call has returned.
        m_rf2 = *prf2;
        return m_hrRegister;
    }
    HRESULT STDMETHODCALLTYPE EnumMatchingFilters(IEnumMoniker**, DWORD, WINBOOL, DWORD, WINBOOL,
                                                  DWORD, const GUID*, const REGPINMEDIUM*,
                                                  const CLSID*, WINBOOL, WINBOOL, DWORD,
                                                  const GUID*, const REGPINMEDIUM*,
                                                  const CLSID*) override
    {
        return E_NOTIMPL;
    }

    std::vector<std::string> m_Calls;
    HRESULT m_hrUnregister = S_OK;
    HRESULT m_hrRegister = S_OK;
    bool m_bCategory = false;
    bool m_bRegisterCategory = false;
    bool m_bNullInstance = false;
    bool m_bNoMoniker = false;
    CLSID m_Unregistered = GUID_NULL;
    CLSID m_Registered = GUID_NULL;
    std::wstring m_Name;
    REGFILTER2 m_rf2 = {};
};

// A successful registration must first remove the old entry and then add the new one, both under
// the legacy filter category.
TEST(SetupTest, RegisterFilter2UnregistersThenRegistersVersionOnePins)
{
    CFakeMapper2 mapper;

    EXPECT_EQ(S_OK, AMovieSetupRegisterFilter2(&g_Setup, &mapper, TRUE));

    EXPECT_EQ((std::vector<std::string>{"unregister", "register"}), mapper.m_Calls);
    EXPECT_TRUE(mapper.m_bCategory);
    EXPECT_TRUE(mapper.m_bRegisterCategory);
    EXPECT_TRUE(mapper.m_bNullInstance);
    EXPECT_TRUE(mapper.m_bNoMoniker);
    EXPECT_TRUE(IsEqualCLSID(kClsidSetupFilter, mapper.m_Unregistered));
    EXPECT_TRUE(IsEqualCLSID(kClsidSetupFilter, mapper.m_Registered));
    EXPECT_EQ(L"Setup test filter", mapper.m_Name);
    EXPECT_EQ(1u, mapper.m_rf2.dwVersion);
    EXPECT_EQ(static_cast<DWORD>(MERIT_DO_NOT_USE), mapper.m_rf2.dwMerit);
    EXPECT_EQ(2u, mapper.m_rf2.cPins);
    // Compares pointers, not contents: the version-1 structure must carry the setup's own pin
    // array.
    EXPECT_EQ(g_SetupPins, mapper.m_rf2.rgPins);
}

// One row of the result table. hrRegister has no effect when bRegister is FALSE, because the
// mapper's RegisterFilter is then not expected to be called.
struct UnregisterCase
{
    const char* label;
    BOOL bRegister;
    HRESULT hrUnregister;
    HRESULT hrRegister;
    HRESULT expected;
};

TEST(SetupTest, RegisterFilter2ResultsFollowTheMapper)
{
    const UnregisterCase cases[] = {
        {"unregister of an unknown filter succeeds", FALSE, kHrNotFound, S_OK, S_OK},
        {"unregister failure is returned", FALSE, E_ACCESSDENIED, S_OK, E_ACCESSDENIED},
        {"unregister success", FALSE, S_OK, S_OK, S_OK},
        {"register after a missing entry", TRUE, kHrNotFound, S_OK, S_OK},
        {"register failure is returned", TRUE, S_OK, VFW_E_BAD_KEY, VFW_E_BAD_KEY},
    };
    for (const UnregisterCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        // A new fake for each row starts with an empty call log, which the count below relies on.
        CFakeMapper2 mapper;
        mapper.m_hrUnregister = c.hrUnregister;
        mapper.m_hrRegister = c.hrRegister;
        EXPECT_EQ(c.expected, AMovieSetupRegisterFilter2(&g_Setup, &mapper, c.bRegister));
        // Registering takes two calls even when the unregister reports a missing entry or the
        // register itself fails; unregistering alone takes one.
        EXPECT_EQ(c.bRegister ? 2u : 1u, mapper.m_Calls.size());
    }
    CFakeMapper2 mapper;
    EXPECT_EQ(E_POINTER, AMovieSetupRegisterFilter2(nullptr, &mapper, TRUE));
    EXPECT_EQ(E_POINTER, AMovieSetupRegisterFilter2(&g_Setup, nullptr, TRUE));
    // Only the null-setup call was given this mapper, so an empty log shows that the argument was
    // rejected before the mapper was touched.
    EXPECT_TRUE(mapper.m_Calls.empty());
}

// Records the calls of the version-1 mapper; one call can be made to fail.
class CFakeMapper : public IFilterMapper
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE RegisterFilter(CLSID, LPCWSTR Name, DWORD dwMerit) override
    {
        // The merit is logged in decimal: MERIT_DO_NOT_USE, 0x200000, appears as 2097152.
        return Record(L"filter " + std::wstring(Name) + L" " + std::to_wstring(dwMerit));
    }
    HRESULT STDMETHODCALLTYPE RegisterFilterInstance(CLSID, LPCWSTR, CLSID*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RegisterPin(CLSID, LPCWSTR Name, WINBOOL bRendered, WINBOOL bOutput,
                                          WINBOOL bZero, WINBOOL bMany, CLSID ConnectsToFilter,
                                          LPCWSTR) override
    {
        // Each flag becomes one digit, so TRUE must arrive as 1 for the expected strings to match.
        return Record(L"pin " + std::wstring(Name) + L" " + std::to_wstring(bRendered) +
                      std::to_wstring(bOutput) + std::to_wstring(bZero) + std::to_wstring(bMany) +
                      (IsEqualGUID(ConnectsToFilter, GUID_NULL) ? L" null" : L" other"));
    }
    HRESULT STDMETHODCALLTYPE RegisterPinType(CLSID, LPCWSTR strName, CLSID clsMajorType,
                                              CLSID clsSubType) override
    {
        return Record(L"type " + std::wstring(strName) +
                      (IsEqualGUID(clsMajorType, MEDIATYPE_Audio) ? L" audio" : L" other") +
                      (IsEqualGUID(clsSubType, GUID_NULL) ? L" null" : L" other"));
    }
    HRESULT STDMETHODCALLTYPE UnregisterFilter(CLSID) override { return Record(L"unregister"); }
    HRESULT STDMETHODCALLTYPE UnregisterFilterInstance(CLSID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnregisterPin(CLSID, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumMatchingFilters(IEnumRegFilters**, DWORD, WINBOOL, CLSID, CLSID,
                                                  WINBOOL, WINBOOL, CLSID, CLSID) override
    {
        return E_NOTIMPL;
    }

    // Logs the call and then picks its result by position, not by kind. The first call gets
    // m_hrFirstUnregister, since an unregister is expected to come first; later calls succeed
    // unless their position equals m_nFailingCall, which therefore matters from 2 upwards.
    HRESULT Record(const std::wstring& call)
    {
        m_Calls.push_back(call);
        if (m_Calls.size() == 1) return m_hrFirstUnregister;
        return m_Calls.size() == m_nFailingCall ? E_ACCESSDENIED : S_OK;
    }

    std::vector<std::wstring> m_Calls;
    // Missing by default, so a test that doesn't change this also checks that registration carries
    // on when there was no old entry.
    HRESULT m_hrFirstUnregister = kHrNotFound;
    size_t m_nFailingCall = 0;  // 1-based; 0: none
};

// Each pin must be followed by its own media types before the next pin starts, and the whole log
// is compared, so an extra or reordered call fails the test.
TEST(SetupTest, RegisterFilterRegistersEveryPinAndType)
{
    CFakeMapper mapper;

    EXPECT_EQ(S_OK, AMovieSetupRegisterFilter(&g_Setup, &mapper, TRUE));

    const std::vector<std::wstring> expected = {
        L"unregister",           L"filter Setup test filter 2097152",
        L"pin Input 0000 null",  L"type Input audio null",
        L"pin Output 0100 null", L"type Output audio null",
    };
    EXPECT_EQ(expected, mapper.m_Calls);
}

TEST(SetupTest, RegisterFilterThatFailsPartWayIsRemovedAgain)
{
    CFakeMapper mapper;
    // Counting from 1: unregister, filter, Input pin, Input type, Output pin.
    mapper.m_nFailingCall = 5;  // the second pin

    EXPECT_EQ(E_ACCESSDENIED, AMovieSetupRegisterFilter(&g_Setup, &mapper, TRUE));

    // The sixth call is the clean-up after the failed fifth. ASSERT stops the test on a wrong
    // count, so back() is never used on an empty log. The clean-up succeeds in the fake, yet the
    // caller must still see the pin's error.
    ASSERT_EQ(6u, mapper.m_Calls.size());
    EXPECT_EQ(L"unregister", mapper.m_Calls.back());
}

TEST(SetupTest, UnregisterFilterAloneTreatsAMissingEntryAsSuccess)
{
    CFakeMapper mapper;
    EXPECT_EQ(S_OK, AMovieSetupRegisterFilter(&g_Setup, &mapper, FALSE));
    EXPECT_EQ(1u, mapper.m_Calls.size());

    // A second fake is needed because m_hrFirstUnregister applies only to the first call, which
    // the other one has already used.
    CFakeMapper refusing;
    refusing.m_hrFirstUnregister = E_ACCESSDENIED;
    EXPECT_EQ(E_ACCESSDENIED, AMovieSetupRegisterFilter(&g_Setup, &refusing, FALSE));
    EXPECT_EQ(E_POINTER, AMovieSetupRegisterFilter(nullptr, &mapper, FALSE));
}

// Builds the path, relative to HKEY_CLASSES_ROOT, of the filter's instance key under the legacy
// category. A GUID string takes 38 characters and a terminator, so 40 is enough.
std::wstring InstanceKey()
{
    WCHAR category[40];
    WCHAR filter[40];
    StringFromGUID2(CLSID_LegacyAmFilterCategory, category, 40);
    StringFromGUID2(kClsidSetupFilter, filter, 40);
    return std::wstring(L"CLSID\\") + category + L"\\Instance\\" + filter;
}

// Returns whether the key exists. The name is a separate result: if FriendlyName can't be read,
// the function still returns true and leaves *pName as it was.
bool InstanceRegistered(std::wstring* pName)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, InstanceKey().c_str(), 0, KEY_READ, &hKey) !=
        ERROR_SUCCESS)
        return false;
    WCHAR name[256] = {};
    // Holds back one WCHAR of the zeroed buffer, so the name is terminated even if the stored
    // registry string is not.
    DWORD cb = sizeof(name) - sizeof(WCHAR);
    if (RegQueryValueExW(hKey, L"FriendlyName", nullptr, nullptr, reinterpret_cast<BYTE*>(name),
                         &cb) == ERROR_SUCCESS)
        *pName = name;
    RegCloseKey(hKey);
    return true;
}

// Brackets each test with a count of live base objects and removes whatever the test left in the
// registry.
class MapperRegistration : public ::testing::Test
{
protected:
    void SetUp() override { m_cObjects = CBaseObject::ObjectsActive(); }
    void TearDown() override
    {
        // Runs after failed tests too, so a leftover entry can't affect the next one. The result
        // is ignored because the key is normally gone already.
        RegDeleteTreeW(HKEY_CLASSES_ROOT, InstanceKey().c_str());
        EXPECT_EQ(m_cObjects, CBaseObject::ObjectsActive());
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so it spans the
    // whole test and the object count check.
    CComScope m_Com;
    LONG m_cObjects = 0;
};

TEST_F(MapperRegistration, FilterRegistersAndUnregistersItselfWithThePlatformMapper)
{
    CTestFilter* pFilter = CTestFilter::Create(PINDIR_OUTPUT);
    // Must come before Register, since GetSetupData returns null until this is set.
    pFilter->SetSetupData(&g_Setup);
    IAMovieSetup* pSetup = nullptr;
    ASSERT_EQ(S_OK, pFilter->QueryInterface(IID_IAMovieSetup, reinterpret_cast<void**>(&pSetup)));

    EXPECT_EQ(S_OK, pSetup->Register());
    std::wstring name;
    EXPECT_TRUE(InstanceRegistered(&name));
    EXPECT_EQ(L"Setup test filter", name);

    EXPECT_EQ(S_OK, pSetup->Register());  // registering again replaces the entry
    EXPECT_TRUE(InstanceRegistered(&name));

    EXPECT_EQ(S_OK, pSetup->Unregister());
    EXPECT_FALSE(InstanceRegistered(&name));
    EXPECT_EQ(S_OK, pSetup->Unregister());  // nothing left to remove is no failure

    pSetup->Release();
    // The interface reference was given back first, so this is the last one and 0 shows that
    // registering leaked none.
    EXPECT_EQ(0u, pFilter->Release());
}

TEST_F(MapperRegistration, FilterWithoutSetupDataCannotRegister)
{
    CTestFilter* pFilter = CTestFilter::Create(PINDIR_OUTPUT);
    // No setup data was set, so both calls must report E_NOTIMPL and leave the registry alone.
    EXPECT_EQ(E_NOTIMPL, pFilter->Register());
    EXPECT_EQ(E_NOTIMPL, pFilter->Unregister());
    std::wstring name;
    EXPECT_FALSE(InstanceRegistered(&name));
    EXPECT_EQ(0u, pFilter->Release());
}

TEST_F(MapperRegistration, VersionOneMapperRegistrationIsFoundByEnumeration)
{
    IFilterMapper* pMapper = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IFilterMapper, reinterpret_cast<void**>(&pMapper)));
    // A copy, so raising the merit doesn't change g_Setup for other tests. The pin array is still
    // shared.
    AMOVIESETUP_FILTER setup = g_Setup;
    setup.dwMerit = MERIT_NORMAL;  // enumeration skips filters below the merit asked for

    EXPECT_EQ(S_OK, AMovieSetupRegisterFilter(&setup, pMapper, TRUE));

    // Asks the mapper for filters that take audio input and looks for the test CLSID among them.
    // It is called once after registering and once after unregistering, so both answers come from
    // the same query.
    auto found = [pMapper]()
    {
        IEnumRegFilters* pEnum = nullptr;
        bool bFound = false;
        // A success code alone is not enough: the enumerator pointer is also checked before use.
        if (FAILED(pMapper->EnumMatchingFilters(&pEnum, MERIT_NORMAL, TRUE, MEDIATYPE_Audio,
                                                GUID_NULL, FALSE, FALSE, GUID_NULL, GUID_NULL)) ||
            !pEnum)
            return false;
        REGFILTER* pFilter = nullptr;
        ULONG cFetched = 0;
        while (pEnum->Next(1, &pFilter, &cFetched) == S_OK && cFetched == 1)
        {
            // Keeps going after a match, so the loop runs to the end of the enumeration and frees
            // each item it fetched.
            bFound = bFound || IsEqualCLSID(pFilter->Clsid, kClsidSetupFilter);
            CoTaskMemFree(pFilter);
        }
        pEnum->Release();
        return bFound;
    };
    EXPECT_TRUE(found());

    EXPECT_EQ(S_OK, AMovieSetupRegisterFilter(&setup, pMapper, FALSE));
    EXPECT_FALSE(found());
    pMapper->Release();
}

}  // namespace
