// Loading a plug-in DLL and making its filters through the class-object road.
#include "PlugInModule.h"

#include <cstring>
#include <vector>

#include "ComPtr.h"
#include "Console.h"
#include "PeImports.h"

const char g_szEnumClassesExport[] = "_ZN19CActiveMovieManager11EnumClassesElPPK5_GUIDPPKwPl";

long CountLibraryClasses()
{
    typedef long (*PFNEnumClasses)(long, const CLSID**, const WCHAR**, long*);
    const HMODULE hLibrary = GetModuleHandleW(L"DShowProxy.dll");
    PFNEnumClasses pfnEnum = hLibrary == nullptr
                                 ? nullptr
                                 : reinterpret_cast<PFNEnumClasses>(reinterpret_cast<void*>(
                                       GetProcAddress(hLibrary, g_szEnumClassesExport)));
    if (pfnEnum == nullptr) return -1;
    // The registry holds at most 160 templates.
    for (long n = 0; n < 160; ++n)
    {
        const CLSID* pClsid = nullptr;
        const WCHAR* pName = nullptr;
        long lKind = -1;
        if (pfnEnum(n, &pClsid, &pName, &lKind) != S_OK) return n;
    }
    return 160;
}

CPlugInModule::~CPlugInModule()
{
    if (m_hModule == nullptr)
    {
        return;
    }
    if (m_pfnCanUnloadNow == nullptr || m_pfnCanUnloadNow() == S_OK)
    {
        FreeLibrary(m_hModule);
    }
}

namespace
{
std::wstring FolderOf(const std::wstring& path)
{
    const size_t iSlash = path.find_last_of(L"\\/");
    return iSlash == std::wstring::npos ? std::wstring(L".") : path.substr(0, iSlash);
}

bool IsFile(const std::wstring& path)
{
    const DWORD dwAttributes = GetFileAttributesW(path.c_str());
    return dwAttributes != INVALID_FILE_ATTRIBUTES &&
           (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring FullPath(const std::wstring& path)
{
    wchar_t szFull[MAX_PATH];
    const DWORD cch = GetFullPathNameW(path.c_str(), MAX_PATH, szFull, nullptr);
    return cch == 0 || cch >= MAX_PATH ? std::wstring() : std::wstring(szFull);
}

std::wstring HostFolder()
{
    wchar_t szPath[MAX_PATH];
    const DWORD cch = GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    return cch == 0 || cch >= MAX_PATH ? std::wstring() : FolderOf(std::wstring(szPath, cch));
}

}  // namespace

std::wstring MissingImport(const std::wstring& plugInPath)
{
    std::vector<std::string> names;
    if (!ReadImportedDllNames(plugInPath.c_str(), &names))
    {
        return std::wstring();
    }
    const std::wstring folder = FolderOf(plugInPath);
    // The altered search order of a DLL loaded by path (COM's, and the host's): its own
    // folder, the system folders, then PATH; the host's own folder is not among them.
    wchar_t szSystem[MAX_PATH] = L"";
    wchar_t szWindows[MAX_PATH] = L"";
    GetSystemDirectoryW(szSystem, MAX_PATH);
    GetWindowsDirectoryW(szWindows, MAX_PATH);
    std::wstring searchPath = std::wstring(szSystem) + L";" + szWindows;
    const DWORD cchPath = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (cchPath > 1)
    {
        std::vector<wchar_t> path(cchPath);
        GetEnvironmentVariableW(L"PATH", path.data(), cchPath);
        searchPath += L";";
        searchPath += path.data();
    }
    for (const std::string& name : names)
    {
        const std::wstring wide(name.begin(), name.end());
        wchar_t szFound[MAX_PATH];
        if (GetModuleHandleW(wide.c_str()) != nullptr || IsFile(folder + L"\\" + wide) ||
            SearchPathW(searchPath.c_str(), wide.c_str(), nullptr, MAX_PATH, szFound, nullptr) != 0)
        {
            continue;
        }
        return wide;
    }
    return std::wstring();
}

namespace
{
bool ImportsLibrary(const std::wstring& path, const char* pLibrary)
{
    std::vector<std::string> names;
    if (!ReadImportedDllNames(path.c_str(), &names))
    {
        return false;
    }
    for (const std::string& name : names)
    {
        if (_stricmp(name.c_str(), pLibrary) == 0) return true;
    }
    return false;
}
}  // namespace

EExitCode CPlugInModule::Load(const wchar_t* pPath)
{
    const std::wstring given = pPath;
    std::wstring full;
    if (given.find_first_of(L"\\/:") == std::wstring::npos)
    {
        // A bare name: the current folder, then the host's own folder.
        const std::wstring current = FullPath(given);
        const std::wstring beside = HostFolder() + L"\\" + given;
        full = IsFile(current) ? current : IsFile(beside) ? beside : std::wstring();
        if (full.empty())
        {
            return Fail(kExitDllNotLoadable,
                        L"plug-in '%ls': no such file in the current folder (%ls) nor in "
                        L"dsphost's folder (%ls)",
                        pPath, FolderOf(current).c_str(), HostFolder().c_str());
        }
    }
    else
    {
        full = FullPath(given);
        if (full.empty())
        {
            return Fail(kExitDllNotLoadable, L"plug-in '%ls': the path is not usable", pPath);
        }
        if (!IsFile(full))
        {
            return Fail(kExitDllNotLoadable, L"plug-in '%ls': no such file", pPath);
        }
    }
    m_path = full;
    // A DLL loaded before (by an earlier command step) added its factories then.
    const bool bFirstLoad = GetModuleHandleW(full.c_str()) == nullptr;
    const long cClassesBefore = CountLibraryClasses();
    // The altered search path finds DShowProxy.dll and the plug-in's other DLLs next to
    // the plug-in, then on the usual path; failing that, the host's own folder (which
    // holds DShowProxy.dll) is searched after the plug-in's.
    m_hModule = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    DWORD dwError = m_hModule == nullptr ? GetLastError() : ERROR_SUCCESS;
    if (m_hModule == nullptr && dwError == ERROR_MOD_NOT_FOUND)
    {
        m_hModule =
            LoadLibraryExW(full.c_str(), nullptr,
                           LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        dwError = m_hModule == nullptr ? GetLastError() : ERROR_SUCCESS;
    }
    if (m_hModule == nullptr)
    {
        const std::wstring missing = MissingImport(full);
        if (!missing.empty())
        {
            return Fail(kExitDllNotLoadable,
                        L"plug-in '%ls' cannot be loaded: it needs %ls, which is neither beside "
                        L"it nor on the DLL search path",
                        pPath, missing.c_str());
        }
        return Fail(kExitDllNotLoadable, L"plug-in '%ls' cannot be loaded: %ls", pPath,
                    DescribeError(HRESULT_FROM_WIN32(dwError), full.c_str()));
    }
    m_pfnGetClassObject = reinterpret_cast<PFNDllGetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(m_hModule, "DllGetClassObject")));
    m_pfnCanUnloadNow = reinterpret_cast<PFNDllCanUnloadNow>(
        reinterpret_cast<void*>(GetProcAddress(m_hModule, "DllCanUnloadNow")));
    if (m_pfnGetClassObject == nullptr)
    {
        return Fail(kExitNotAPlugIn, L"'%ls' is no plug-in: it exports no DllGetClassObject",
                    pPath);
    }
    if (!ImportsLibrary(full, "DShowProxy.dll"))
    {
        m_pfnGetClassObject = nullptr;
        return Fail(kExitNotAPlugIn,
                    L"'%ls' is no plug-in: it is a COM server, but not one built on "
                    L"DShowProxy.dll",
                    pPath);
    }
    if (bFirstLoad && CountLibraryClasses() <= (cClassesBefore < 0 ? 0 : cClassesBefore))
    {
        m_pfnGetClassObject = nullptr;
        return Fail(kExitNoFactory,
                    L"'%ls' adds no factory: nothing called CActiveMovieManager::AddFactory "
                    L"while it loaded, so it serves no class. Hand each factory to AddFactory "
                    L"from a static object's initialiser; a DLL without a C runtime runs "
                    L"those only through the SDK's entry (dshowproxy_add_plugin with "
                    L"clang-msvc-x86_64.cmake gives it one)",
                    pPath);
    }
    return kExitOk;
}

EExitCode CPlugInModule::CreateFilter(const CLSID& clsid, IBaseFilter** ppFilter)
{
    *ppFilter = nullptr;
    wchar_t szClsid[40] = L"";
    StringFromGUID2(clsid, szClsid, 40);
    if (m_pfnGetClassObject == nullptr)
    {
        return Fail(kExitFailure, L"no plug-in is loaded");
    }
    TComPtr<IClassFactory> pFactory;
    HRESULT hr = m_pfnGetClassObject(clsid, IID_IClassFactory, pFactory.OutVoid());
    if (hr == CLASS_E_CLASSNOTAVAILABLE)
    {
        return Fail(kExitUnknownClass, L"'%ls' serves no class %ls", m_path.c_str(), szClsid);
    }
    if (FAILED(hr) || !pFactory)
    {
        return Fail(kExitFailure, L"the class object of %ls cannot be had: %ls", szClsid,
                    DescribeError(FAILED(hr) ? hr : E_POINTER));
    }
    hr = pFactory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(ppFilter));
    if (hr == E_NOINTERFACE)
    {
        *ppFilter = nullptr;
        return Fail(kExitUnknownClass,
                    L"'%ls' serves class %ls, but it is no filter (a property page, perhaps)",
                    m_path.c_str(), szClsid);
    }
    if (FAILED(hr) || *ppFilter == nullptr)
    {
        *ppFilter = nullptr;
        return Fail(kExitFailure, L"no filter of class %ls can be made: %ls", szClsid,
                    DescribeError(FAILED(hr) ? hr : E_POINTER));
    }
    return kExitOk;
}
