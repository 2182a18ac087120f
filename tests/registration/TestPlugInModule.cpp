// Calls into a loaded test plug-in through its exports.
#include "TestPlugInModule.h"

namespace
{

template <typename TFunction>
TFunction As(FARPROC pfn)
{
    return reinterpret_cast<TFunction>(reinterpret_cast<void (*)()>(pfn));
}

// The COM entry points are STDAPICALLTYPE, the RegTest exports use the default convention; the
// types must match the exports or a 32-bit x86 call unbalances the stack.
typedef HRESULT(STDAPICALLTYPE* PFNEntry)();
typedef HRESULT (*PFNAddResult)(int);
typedef const char* (*PFNInfoCalls)(int);
typedef void (*PFNClear)();
typedef LONG (*PFNCount)();

}  // namespace

CTestPlugInModule::CTestPlugInModule(const std::wstring& path)
    : m_path(path), m_hModule(LoadLibraryW(path.c_str()))
{
}

FARPROC CTestPlugInModule::Export(const char* pszName) const
{
    return m_hModule ? GetProcAddress(m_hModule, pszName) : nullptr;
}

HRESULT CTestPlugInModule::Register() const
{
    PFNEntry pfn = As<PFNEntry>(Export("DllRegisterServer"));
    return pfn ? pfn() : E_NOTIMPL;
}

HRESULT CTestPlugInModule::Unregister() const
{
    PFNEntry pfn = As<PFNEntry>(Export("DllUnregisterServer"));
    return pfn ? pfn() : E_NOTIMPL;
}

HRESULT CTestPlugInModule::AddResult(int n) const
{
    PFNAddResult pfn = As<PFNAddResult>(Export("RegTestAddResult"));
    return pfn ? pfn(n) : E_NOTIMPL;
}

std::string CTestPlugInModule::InfoCalls(int n) const
{
    PFNInfoCalls pfn = As<PFNInfoCalls>(Export("RegTestInfoCalls"));
    const char* psz = pfn ? pfn(n) : nullptr;
    return psz ? psz : "<none>";
}

void CTestPlugInModule::ClearCalls() const
{
    PFNClear pfn = As<PFNClear>(Export("RegTestClearCalls"));
    if (pfn) pfn();
}

LONG CTestPlugInModule::ProcessorsMade() const
{
    PFNCount pfn = As<PFNCount>(Export("RegTestProcessorsMade"));
    return pfn ? pfn() : -1;
}

LONG CTestPlugInModule::ProcessorsLive() const
{
    PFNCount pfn = As<PFNCount>(Export("RegTestProcessorsLive"));
    return pfn ? pfn() : -1;
}
