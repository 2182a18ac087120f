// Reading the library's registry of a loaded plug-in through its exported enumeration.
#include "PlugInClasses.h"

#include "ActiveMovieManager.h"
#include "Console.h"
#include "PlugInModule.h"

namespace
{
typedef long (*PFNEnumClasses)(long nIndex, const CLSID** ppClsid, const WCHAR** ppName,
                               long* plKind);
// The registry holds at most this many templates; a longer walk means a broken library.
const long kMaxClasses = 160;
}  // namespace

const wchar_t* KindName(long lKind)
{
    switch (lKind)
    {
        case FK_INPLACE:
            return L"in-place";
        case FK_BUFTOBUF:
            return L"buffer-to-buffer";
        case FK_ASYNC:
            return L"asynchronous";
        case FK_SYNTH:
            return L"soft synth";
        case FK_PROPPAGE:
            return L"property page";
        default:
            return L"unknown kind";
    }
}

bool IsFilterKind(long lKind)
{
    return lKind >= FK_INPLACE && lKind <= FK_SYNTH;
}

std::wstring GuidText(REFGUID guid)
{
    wchar_t szGuid[40] = L"";
    StringFromGUID2(guid, szGuid, 40);
    return szGuid;
}

HMODULE FindLibraryModule()
{
    return GetModuleHandleW(L"DShowProxy.dll");
}

EExitCode ReadPlugInClasses(const wchar_t* pPlugInPath, std::vector<SPlugInClass>* pClasses)
{
    pClasses->clear();
    HMODULE hLibrary = FindLibraryModule();
    if (hLibrary == nullptr)
    {
        return Fail(kExitNotAPlugIn,
                    L"'%ls' is no DShowProxy plug-in: it does not link DShowProxy.dll",
                    pPlugInPath);
    }
    PFNEnumClasses pfnEnum = reinterpret_cast<PFNEnumClasses>(
        reinterpret_cast<void*>(GetProcAddress(hLibrary, g_szEnumClassesExport)));
    if (pfnEnum == nullptr)
    {
        return Fail(kExitNotAPlugIn,
                    L"the DShowProxy.dll that '%ls' links to cannot list its classes (an older "
                    L"library without CActiveMovieManager::EnumClasses)",
                    pPlugInPath);
    }
    for (long n = 0; n < kMaxClasses; ++n)
    {
        const CLSID* pClsid = nullptr;
        const WCHAR* pName = nullptr;
        long lKind = -1;
        HRESULT hr = pfnEnum(n, &pClsid, &pName, &lKind);
        if (hr == S_FALSE)
        {
            break;
        }
        if (hr != S_OK)
        {
            return Fail(kExitFailure, L"the library refuses to list class %ld: %ls", n,
                        DescribeError(hr));
        }
        SPlugInClass entry = {};
        // The plug-in's own pointers; a null one is the plug-in's fault, shown as such.
        entry.m_clsid = pClsid != nullptr ? *pClsid : GUID_NULL;
        entry.m_name = pName != nullptr ? pName : L"(null name)";
        entry.m_lKind = lKind;
        pClasses->push_back(entry);
    }
    return kExitOk;
}
