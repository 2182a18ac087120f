// RegisterAX: registering a DLL by path, its result, and the reset of the factory
// registry that follows; and RegisterServer called with a handle that names no module.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "RegisterAX.h"
#include "RegistryProbe.h"
#include "TestPlugInIds.h"

namespace
{

// Runs RegisterAX on small DLLs beside the program and checks its return value, the keys written
// and whether the factory registry was emptied. The last point is observed from outside: a test
// adds a factory or loads a plug-in, proves with ClassObjectResult that its class is available,
// makes the call and asks again. The registry is shared by the whole process, so TearDown empties
// it for the next test. Two tests call RegisterServer instead, one through a DLL built on the spot
// with a type library, one with a bad module handle.
void* const POISON = reinterpret_cast<void*>(static_cast<uintptr_t>(0xdeadbeef));

// Converts to the ANSI code page in two calls, the first only measuring. A length of -1 makes the
// terminator count: "a.dll" gives cb = 6, and the final resize trims the string back to 5. If
// measuring fails, cb is 0, the buffer has one character and the result is an empty string.
std::string Ansi(const std::wstring& s)
{
    const int cb = WideCharToMultiByte(CP_ACP, 0, s.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(cb > 0 ? cb : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, s.c_str(), -1, &out[0], cb, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

std::string ProgramFile(const WCHAR* pszFile)
{
    return Ansi(ProgramDirectory() + pszFile);
}

// A factory of this program, so that the registry holds a template to be reset.
class CLocalFactory : public IInPlaceFactory
{
public:
    // The tests ask only for the class object and never create an instance, so the class id is
    // what matters here and the other answers can be empty.
    const CLSID* STDMETHODCALLTYPE GetClsid() override { return &CLSID_AxLocal; }
    const WCHAR* STDMETHODCALLTYPE GetName() override { return L"RegisterAX Local"; }
    IUnknown* STDMETHODCALLTYPE CreateInstance() override { return nullptr; }
    const WCHAR* STDMETHODCALLTYPE GetDescription() override { return nullptr; }
    const WCHAR* STDMETHODCALLTYPE GetHelpFilePath() override { return nullptr; }
    DWORD STDMETHODCALLTYPE GetHelpFileTopic() override { return 0; }
};
CLocalFactory g_localFactory;

// A page factory, to ask whether this build has the property-page kind.
class CLocalPageFactory : public IPropPageFactory
{
public:
    const CLSID* STDMETHODCALLTYPE GetClsid() override { return &CLSID_AxLocal; }
    const WCHAR* STDMETHODCALLTYPE GetName() override { return L"RegisterAX Local Page"; }
    IUnknown* STDMETHODCALLTYPE CreateInstance() override { return nullptr; }
    HINSTANCE STDMETHODCALLTYPE GetResourceInstance() override { return nullptr; }
    int STDMETHODCALLTYPE GetDialogID() override { return 0; }
};
CLocalPageFactory g_localPageFactory;

// The result of asking the library for a class object; the object, if any, is released.
HRESULT ClassObjectResult(REFCLSID clsid)
{
    // A recognisable non-null value, so that a failing call that wrote anything to the output,
    // even null, is noticed.
    void* pv = POISON;
    const HRESULT hr = CActiveMovieManager::GetClassObject(clsid, IID_IClassFactory, &pv);
    // The pointer is released only when the call really stored an object; neither null nor the
    // marker may be dereferenced.
    if (SUCCEEDED(hr) && pv && pv != POISON) static_cast<IUnknown*>(pv)->Release();
    if (FAILED(hr))
    {
        EXPECT_EQ(POISON, pv) << "the output was written on failure";
    }
    return hr;
}

class RegisterAXTest : public ::testing::Test
{
protected:
    // S_FALSE once an earlier RegisterAX on this thread has left COM initialised.
    void SetUp() override
    {
        const HRESULT hr = CoInitialize(nullptr);
        ASSERT_TRUE(hr == S_OK || hr == S_FALSE) << hr;
    }

    void TearDown() override
    {
        // Runs before CoUninitialize, because the removal creates the filter mapper through COM.
        for (const CLSID* pClsid : {&CLSID_AxFilter, &CLSID_AxPage, &CLSID_AxOther, &CLSID_AxLocal})
            RemoveClassRegistration(*pClsid);
        RemoveEmptyHostKeyParents();
        // The reset is not exported; registering a DLL without DllRegisterServer empties
        // the registry for the next test.
        RegisterAX(ProgramFile(L"regax_no_register.dll").c_str());
        // Balances the CoInitialize of SetUp; the initialisation left by RegisterAX is not undone
        // here.
        CoUninitialize();
    }
};

TEST_F(RegisterAXTest, RegisterAXOfAPlugInReturnsOneRegistersItAndEmptiesTheRegistry)
{
    // Loading this DLL is enough to make its class available, as the check below proves, so the
    // registry holds the template of a second plug-in when RegisterAX runs.
    HMODULE hOther = LoadLibraryW((ProgramDirectory() + L"regax_other.dll").c_str());
    ASSERT_NE(nullptr, hOther);
    ASSERT_EQ(S_OK, ClassObjectResult(CLSID_AxOther));
    const std::string path = ProgramFile(L"regax_plugin.dll");

    EXPECT_EQ(1, RegisterAX(path.c_str()));

    const std::wstring server = ClassKey(CLSID_AxFilter) + L"\\InprocServer32";
    EXPECT_EQ(ProgramDirectory() + L"regax_plugin.dll",
              ReadValue(HKEY_CLASSES_ROOT, server, nullptr).String());
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, PlugInHostKey(CLSID_AxFilter)));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, MapperInstanceKey(CLSID_AxFilter)));
    // CLSID_AxOther was available before the call, so its absence shows that the reset takes every
    // template and not just those of the DLL being registered.
    for (const CLSID* pClsid : {&CLSID_AxFilter, &CLSID_AxPage, &CLSID_AxOther})
        EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, ClassObjectResult(*pClsid))
            << ClsidString(*pClsid).c_str();

    // The page is registered when this build has property pages; the probe's template
    // goes with the reset after the test.
    const bool bPagesBuilt = CActiveMovieManager::AddFactory(&g_localPageFactory) == S_OK;
    // Compared as equal rather than just true, so that a build without property pages must also
    // leave the key unwritten.
    EXPECT_EQ(bPagesBuilt,
              KeyExists(HKEY_CLASSES_ROOT, ClassKey(CLSID_AxPage) + L"\\InprocServer32"));
}

struct CResultCase
{
    // Becomes the last part of the test name, where gtest accepts only letters, digits and
    // underscores.
    const char* label;
    const WCHAR* pszFile;
    // RegisterAX answers 1 for success and 0 for failure, not an HRESULT.
    int nExpected;
};

class RegisterAXResult : public RegisterAXTest, public ::testing::WithParamInterface<CResultCase>
{
};

TEST_P(RegisterAXResult, RegisterAXAnswersByDllRegisterServerAndEmptiesTheRegistry)
{
    // The reset before each test removed this factory, so it has to be added again every time.
    ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(&g_localFactory));
    ASSERT_EQ(S_OK, ClassObjectResult(CLSID_AxLocal));

    EXPECT_EQ(GetParam().nExpected, RegisterAX(ProgramFile(GetParam().pszFile).c_str()));

    // Expected for the rows that return 0 as well: once the DLL has loaded, the registry is
    // emptied whatever the registration gave.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, ClassObjectResult(CLSID_AxLocal));
}

// S_FALSE is a success code and so counts as 1, like S_OK. A missing export gives 0, the same
// answer as a failing one.
const CResultCase g_resultCases[] = {
    {"ReturnsSOk", L"regax_result_ok.dll", 1},
    {"ReturnsSFalse", L"regax_result_false.dll", 1},
    {"ReturnsEFail", L"regax_result_fail.dll", 0},
    {"HasNoDllRegisterServer", L"regax_no_register.dll", 0},
};

INSTANTIATE_TEST_SUITE_P(DllThat, RegisterAXResult, ::testing::ValuesIn(g_resultCases),
                         [](const ::testing::TestParamInfo<CResultCase>& p)
                         { return std::string(p.param.label); });

// The counterpart of the table above: if nothing was loaded, the reset must not happen. A null
// path is held to the same rule as a missing file.
TEST_F(RegisterAXTest, RegisterAXOfAPathThatDoesNotLoadReturnsZeroAndKeepsTheRegistry)
{
    ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(&g_localFactory));
    const std::string missing = ProgramFile(L"regax_no_such_file.dll");

    EXPECT_EQ(0, RegisterAX(missing.c_str()));
    EXPECT_EQ(S_OK, ClassObjectResult(CLSID_AxLocal));
    EXPECT_EQ(0, RegisterAX(nullptr));
    EXPECT_EQ(S_OK, ClassObjectResult(CLSID_AxLocal));
}

// Needs a thread on which COM was never initialised, since only there does the result of
// CoInitialize tell what RegisterAX left: S_FALSE means already initialised, S_OK means it was
// not. The DLL has no DllRegisterServer, so COM must stay initialised even when registration
// fails.
DWORD WINAPI RegisterAXWithoutCom(void* pv)
{
    HRESULT* phr = static_cast<HRESULT*>(pv);
    const std::string path = ProgramFile(L"regax_no_register.dll");
    RegisterAX(path.c_str());
    *phr = CoInitialize(nullptr);
    if (SUCCEEDED(*phr)) CoUninitialize();
    // Pairs with the initialisation RegisterAX left, while the call above pairs with the probe.
    CoUninitialize();
    return 0;
}

TEST_F(RegisterAXTest, RegisterAXLeavesComInitialisedOnTheCallingThread)
{
    // Starts as a value the test does not accept, so that only a result written by the thread can
    // pass.
    HRESULT hr = E_UNEXPECTED;
    HANDLE hThread = CreateThread(nullptr, 0, RegisterAXWithoutCom, &hr, 0, nullptr);
    ASSERT_NE(nullptr, hThread);
    const DWORD dwWait = WaitForSingleObject(hThread, 20000);
    CloseHandle(hThread);

    ASSERT_EQ(WAIT_OBJECT_0, dwWait);
    EXPECT_EQ(S_FALSE, hr);
}

// Builds a copy of regtest_empty.dll that carries a type library as resource TYPELIB 1.
HRESULT MakeTypeLibPlugIn(const std::wstring& tlbPath, const std::wstring& dllPath)
{
    ICreateTypeLib2* pCreate = nullptr;
    HRESULT hr = CreateTypeLib2(SYS_WIN64, tlbPath.c_str(), &pCreate);
    if (FAILED(hr)) return hr;
    pCreate->SetGuid(LIBID_RegTestTypeLib);
    pCreate->SetVersion(1, 0);
    pCreate->SetName(const_cast<LPOLESTR>(L"RegTestTypeLib"));
    hr = pCreate->SaveAllChanges();
    // Released before hr is checked, so that success and failure both give up the interface.
    pCreate->Release();
    if (FAILED(hr)) return hr;

    // Opened without sharing, which fails if another handle to the file is still open; the library
    // object must therefore be gone by now.
    HANDLE hFile =
        CreateFileW(tlbPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return E_FAIL;
    std::vector<BYTE> bytes(GetFileSize(hFile, nullptr));
    DWORD cbRead = 0;
    const BOOL bRead =
        ReadFile(hFile, bytes.data(), static_cast<DWORD>(bytes.size()), &cbRead, nullptr);
    CloseHandle(hFile);
    // A short read counts as a failure, otherwise a cut type library would go into the DLL.
    if (!bRead || cbRead != bytes.size()) return E_FAIL;

    if (!CopyFileW((ProgramDirectory() + L"regtest_empty.dll").c_str(), dllPath.c_str(), FALSE))
        return E_FAIL;
    // FALSE keeps the resources the copied DLL already has.
    HANDLE hUpdate = BeginUpdateResourceW(dllPath.c_str(), FALSE);
    if (!hUpdate) return E_FAIL;
    const BOOL bUpdated = UpdateResourceW(hUpdate, L"TYPELIB", MAKEINTRESOURCEW(1),
                                          MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), bytes.data(),
                                          static_cast<DWORD>(bytes.size()));
    // The second argument means discard, so the change is written only if the resource was added.
    // The update handle is closed either way, and S_OK needs both steps to succeed.
    return EndUpdateResourceW(hUpdate, !bUpdated) && bUpdated ? S_OK : E_FAIL;
}

TEST_F(RegisterAXTest, RegisterServerWithAnEmptyRegistryRegistersTheTypeLibraryAndReturnsSOk)
{
    WCHAR szTemp[MAX_PATH] = {};
    ASSERT_NE(0u, GetTempPathW(MAX_PATH, szTemp));
    const std::wstring stem =
        std::wstring(szTemp) + L"dsp-regax-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring tlbPath = stem + L".tlb";
    const std::wstring dllPath = stem + L".dll";
    ASSERT_EQ(S_OK, MakeTypeLibPlugIn(tlbPath, dllPath));

    HMODULE hModule = LoadLibraryW(dllPath.c_str());
    ASSERT_NE(nullptr, hModule);
    typedef HRESULT(STDAPICALLTYPE * PFNRegister)();
    const PFNRegister pfnRegister = reinterpret_cast<PFNRegister>(
        reinterpret_cast<void (*)()>(GetProcAddress(hModule, "DllRegisterServer")));
    ASSERT_NE(nullptr, pfnRegister);

    EXPECT_EQ(S_OK, pfnRegister());

    // Must come before the file is deleted below, which fails while the DLL is mapped.
    FreeLibrary(hModule);

    // The parts of this key follow from MakeTypeLibPlugIn: version 1.0 from SetVersion(1, 0),
    // language 0 because none is set, and win64 from SYS_WIN64.
    const std::wstring key = L"TypeLib\\" + ClsidString(LIBID_RegTestTypeLib) + L"\\1.0\\0\\win64";
    EXPECT_EQ(dllPath, ReadValue(HKEY_CLASSES_ROOT, key, nullptr).String());

    // The library has a single version, so removing it must take the whole key of its GUID away.
    UnRegisterTypeLib(LIBID_RegTestTypeLib, 1, 0, 0, SYS_WIN64);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"TypeLib\\" + ClsidString(LIBID_RegTestTypeLib)));
    EXPECT_TRUE(DeleteFileW(dllPath.c_str()));
    EXPECT_TRUE(DeleteFileW(tlbPath.c_str()));
}

TEST_F(RegisterAXTest, RegisterServerWithAHandleThatNamesNoModuleFailsAndWritesNothing)
{
    // Gives the registry something to write; with no template in it, the missing keys below would
    // prove nothing.
    ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(&g_localFactory));
    const HINSTANCE hNoModule = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x10000));

    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND),
              CActiveMovieManager::RegisterServer(hNoModule));

    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey(CLSID_AxLocal)));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, MapperInstanceKey(CLSID_AxLocal)));
}

}  // namespace
