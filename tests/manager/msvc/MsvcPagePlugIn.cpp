// A property-page plug-in built for Microsoft's ABI (clang, x86_64-pc-windows-msvc) with
// no system headers and no C run time: its factory goes through the decorated
// AddFactory(IPropPageFactory*), and its page object makes its own window
// (IPlugInPageWindow), records every slot the library calls and reports a change through
// the library's IPropPageStatusAdvise.
#include "MsvcAbi.h"

typedef struct HWND__* HWND;
typedef struct HINSTANCE__* HINSTANCE;
typedef unsigned int UINT;
typedef unsigned long long WPARAM;
typedef long long LPARAM;
typedef long long INT_PTR;

extern "C" __declspec(dllimport) HWND
    __stdcall CreateWindowExW(DWORD dwExStyle, const WCHAR* pClassName, const WCHAR* pWindowName,
                              DWORD dwStyle, int x, int y, int cx, int cy, HWND hwndParent,
                              void* hMenu, HINSTANCE hInstance, void* pParam);
extern "C" __declspec(dllimport) BOOL __stdcall DestroyWindow(HWND hwnd);

// {7C1A9E42-5D3B-4F60-8A27-1E4B6C9D0F35}
const _GUID CLSID_MsvcPage = {
    0x7C1A9E42, 0x5D3B, 0x4F60, {0x8A, 0x27, 0x1E, 0x4B, 0x6C, 0x9D, 0x0F, 0x35}};
// {B801CE21-67D7-11D0-953F-00AA00A76449}
const _GUID IID_IPlugInPage = {
    0xB801CE21, 0x67D7, 0x11D0, {0x95, 0x3F, 0x00, 0xAA, 0x00, 0xA7, 0x64, 0x49}};
// {B27846C0-2F49-11D1-9A70-00A0C90DA1EF}
const _GUID IID_IPlugInPageWindow = {
    0xB27846C0, 0x2F49, 0x11D1, {0x9A, 0x70, 0x00, 0xA0, 0xC9, 0x0D, 0xA1, 0xEF}};

struct IPropPageFactory
{
    virtual const _GUID* __stdcall GetClsid() = 0;
    virtual const WCHAR* __stdcall GetName() = 0;
    virtual IUnknown* __stdcall CreateInstance() = 0;
    virtual HINSTANCE __stdcall GetResourceInstance() = 0;
    virtual int __stdcall GetDialogID() = 0;
};

struct IPropPageStatusAdvise
{
    virtual HRESULT __stdcall NotifyDirty() = 0;
};

struct IPlugInPage : public IUnknown
{
    virtual BOOL __stdcall SetObject(IUnknown* pObject) = 0;
    virtual BOOL __stdcall ReleaseObject() = 0;
    virtual INT_PTR __stdcall DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) = 0;
    virtual BOOL __stdcall OnActivate() = 0;
    virtual BOOL __stdcall OnDeactivate() = 0;
    virtual BOOL __stdcall OnShow(UINT nCmdShow) = 0;
    virtual BOOL __stdcall Apply() = 0;
    virtual BOOL __stdcall OnObjectSet() = 0;
    virtual BOOL __stdcall SetStatusAdvise(IPropPageStatusAdvise* pAdvise) = 0;
};

struct IPlugInPageWindow : public IPlugInPage
{
    virtual HWND __stdcall CreatePageWindow(HWND hwndParent) = 0;
    virtual BOOL __stdcall DestroyPageWindow() = 0;
};

// The slots called, as their slot numbers, in order; read by the test.
const int kMaxCalls = 64;
int g_calls[kMaxCalls];
int g_cCalls = 0;
HRESULT g_hrNotifyDirty = -1;

void Record(int nSlot)
{
    if (g_cCalls < kMaxCalls) g_calls[g_cCalls++] = nSlot;
}

// One page object, made once: without a C run time there is no heap.
class CPage final : public IPlugInPageWindow
{
public:
    constexpr CPage() {}

    HRESULT __stdcall QueryInterface(const _GUID& riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (!SameGuid(riid, IID_IUnknown) && !SameGuid(riid, IID_IPlugInPage) &&
            !SameGuid(riid, IID_IPlugInPageWindow))
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IPlugInPageWindow*>(this);
        ++m_cRef;
        return S_OK;
    }
    ULONG __stdcall AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG __stdcall Release() override { return static_cast<ULONG>(--m_cRef); }

    BOOL __stdcall SetObject(IUnknown*) override { return Record(3), 1; }
    BOOL __stdcall ReleaseObject() override { return Record(4), 1; }
    INT_PTR __stdcall DialogProc(HWND, UINT, WPARAM, LPARAM) override { return Record(5), 0; }
    BOOL __stdcall OnActivate() override
    {
        Record(6);
        // The page's values change as it opens: the library hears of it at once.
        if (m_pAdvise) g_hrNotifyDirty = m_pAdvise->NotifyDirty();
        return 1;
    }
    BOOL __stdcall OnDeactivate() override { return Record(7), 1; }
    BOOL __stdcall OnShow(UINT) override { return Record(8), 1; }
    BOOL __stdcall Apply() override { return Record(9), 1; }
    BOOL __stdcall OnObjectSet() override { return Record(10), 1; }
    BOOL __stdcall SetStatusAdvise(IPropPageStatusAdvise* pAdvise) override
    {
        Record(11);
        m_pAdvise = pAdvise;
        return 1;
    }
    HWND __stdcall CreatePageWindow(HWND hwndParent) override
    {
        Record(12);
        const DWORD WS_CHILD = 0x40000000;
        m_hwnd = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 180, 90, hwndParent, nullptr,
                                 nullptr, nullptr);
        return m_hwnd;
    }
    BOOL __stdcall DestroyPageWindow() override
    {
        Record(13);
        BOOL bDestroyed = m_hwnd ? DestroyWindow(m_hwnd) : 0;
        m_hwnd = nullptr;
        return bDestroyed;
    }

    LONG References() const { return m_cRef; }

private:
    LONG m_cRef = 0;
    IPropPageStatusAdvise* m_pAdvise = nullptr;
    HWND m_hwnd = nullptr;
};

class CPageFactory final : public IPropPageFactory
{
public:
    constexpr CPageFactory() {}

    const _GUID* __stdcall GetClsid() override { return &CLSID_MsvcPage; }
    const WCHAR* __stdcall GetName() override { return L"Microsoft-ABI page"; }
    IUnknown* __stdcall CreateInstance() override
    {
        return static_cast<IPlugInPageWindow*>(&m_page);
    }
    HINSTANCE __stdcall GetResourceInstance() override { return nullptr; }
    int __stdcall GetDialogID() override { return 0; }

    CPage m_page;
};

constinit CPageFactory g_factory;
HRESULT g_hrAdded = -1;

extern "C"
{
    int __stdcall MsvcPagePlugInEntry(void*, unsigned long ulReason, void*)
    {
        return AddOnAttach(ulReason, &g_factory, &g_hrAdded);
    }

    // The result of the AddFactory made on load.
    __declspec(dllexport) HRESULT __stdcall MsvcPagePlugInAddResult()
    {
        return g_hrAdded;
    }

    // The slots the library called since the last read, into pSlots (at most cMax), and
    // their number; NotifyDirty's last answer; the page object's references.
    __declspec(dllexport) int __stdcall MsvcPageTakeCalls(int* pSlots, int cMax)
    {
        int n = g_cCalls < cMax ? g_cCalls : cMax;
        for (int i = 0; i < n; ++i) pSlots[i] = g_calls[i];
        g_cCalls = 0;
        return n;
    }
    __declspec(dllexport) HRESULT __stdcall MsvcPageNotifyDirtyResult()
    {
        return g_hrNotifyDirty;
    }
    __declspec(dllexport) LONG __stdcall MsvcPageReferences()
    {
        return g_factory.m_page.References();
    }
}
