// Reading DShowProxy.dll's registry of factories through its exported enumeration.
#include "ServedClasses.h"

#include "PlugInModule.h"

namespace
{
// The host tool is built with GCC and binds to that name; a Microsoft-built plug-in
// uses the same library and the same registry.
typedef long (*PFNEnumClasses)(long nIndex, const CLSID** ppClsid, const WCHAR** ppName,
                               long* plKind);
const long kMaxClasses = 160;  // the registry's size
}  // namespace

HRESULT ReadServedClasses(std::vector<SServedClass>* pClasses)
{
    pClasses->clear();
    HMODULE hLibrary = GetModuleHandleW(L"DShowProxy.dll");
    if (hLibrary == nullptr) return E_NOTIMPL;
    PFNEnumClasses pfnEnum = reinterpret_cast<PFNEnumClasses>(
        reinterpret_cast<void*>(GetProcAddress(hLibrary, g_szEnumClassesExport)));
    if (pfnEnum == nullptr) return E_NOTIMPL;
    for (long n = 0; n < kMaxClasses; ++n)
    {
        const CLSID* pClsid = nullptr;
        const WCHAR* pName = nullptr;
        long lKind = -1;
        const HRESULT hr = pfnEnum(n, &pClsid, &pName, &lKind);
        if (hr == S_FALSE) return S_OK;
        if (hr != S_OK) return FAILED(hr) ? hr : E_UNEXPECTED;
        SServedClass entry;
        entry.m_bNullClsid = pClsid == nullptr;
        entry.m_bNullName = pName == nullptr;
        if (pClsid != nullptr) entry.m_clsid = *pClsid;
        if (pName != nullptr) entry.m_name = pName;
        entry.m_lKind = lKind;
        pClasses->push_back(entry);
    }
    return S_OK;
}

bool FindServedClass(const CLSID& clsid, SServedClass* pClass)
{
    std::vector<SServedClass> classes;
    // An error partway counts as not found, even if the class was already read.
    if (ReadServedClasses(&classes) != S_OK) return false;
    for (const SServedClass& entry : classes)
    {
        if (!entry.m_bNullClsid && IsEqualCLSID(entry.m_clsid, clsid))
        {
            *pClass = entry;
            return true;
        }
    }
    return false;
}

const wchar_t* KindWord(long lKind)
{
    switch (lKind)
    {
        case 0:
            return L"in-place";
        case 1:
            return L"buffer-to-buffer";
        case 2:
            return L"asynchronous";
        case 3:
            return L"soft synth";
        case 4:
            return L"property page";
        case 5:
            return L"filter of unknown kind";
        // Also takes -1, the value preset before each query.
        default:
            return L"unknown kind";
    }
}

std::wstring ClsidText(const CLSID& clsid)
{
    // The text form has 38 characters with its braces; the terminator makes 39, which fits into
    // 40.
    wchar_t szGuid[40] = L"";
    StringFromGUID2(clsid, szGuid, 40);
    return szGuid;
}
