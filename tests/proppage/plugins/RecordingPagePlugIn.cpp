// A page plug-in whose factory and page objects record every call they receive, so that
// a test can see what a property frame does with a page it created through COM.
#include <windows.h>

#include <cstdio>
#include <new>
#include <string>

#include "ActiveMovieManager.h"
#include "RecordingPage.h"

// Factory and page objects write to one global log, so the order of calls is kept across objects
// and outlives each page. The factory is handed to CActiveMovieManager while the DLL's globals are
// initialised, and its CreateInstance makes the pages, which then live by their reference count.
// The page methods do little beyond recording and reporting success, though SetStatusAdvise also
// reports a change at once. Two exports let a test empty the log and read it.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace
{
// Defined ahead of g_hrAdded, so the string is constructed before the factory can be called.
std::string g_log;

// A negative argument means none: "OnShow" with 5 gives "OnShow 5", "Apply" alone gives "Apply".
// Names must fit the buffer, since a cut line would lose the newline that separates entries.
void Record(const char* pCall, long lArgument = -1)
{
    char szLine[96];
    if (lArgument >= 0)
        std::snprintf(szLine, sizeof(szLine), "%s %ld\n", pCall, lArgument);
    else
        std::snprintf(szLine, sizeof(szLine), "%s\n", pCall);
    g_log += szLine;
}

const char* MessageName(UINT uMsg)
{
    switch (uMsg)
    {
        case WM_INITDIALOG:
            return "WM_INITDIALOG";
        case WM_DESTROY:
            return "WM_DESTROY";
        case WM_NCDESTROY:
            return "WM_NCDESTROY";
        case WM_SHOWWINDOW:
            return "WM_SHOWWINDOW";
        default:
            // Other messages have no name here and are left out of the log.
            return nullptr;
    }
}

class CRecordingPage final : public IPlugInPage
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IPlugInPage))
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IPlugInPage*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_cRef; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG cRef = --m_cRef;
        if (cRef == 0)
        {
            Record("page object destroyed");
            delete this;
        }
        return cRef;
    }
    BOOL STDMETHODCALLTYPE SetObject(IUnknown*) override { return Record("SetObject"), TRUE; }
    BOOL STDMETHODCALLTYPE ReleaseObject() override { return Record("ReleaseObject"), TRUE; }
    INT_PTR STDMETHODCALLTYPE DialogProc(HWND, UINT uMsg, WPARAM, LPARAM) override
    {
        const char* pName = MessageName(uMsg);
        if (pName)
        {
            std::string call = std::string("DialogProc ") + pName;
            Record(call.c_str());
        }
        return uMsg == WM_INITDIALOG ? TRUE : FALSE;
    }
    BOOL STDMETHODCALLTYPE OnActivate() override { return Record("OnActivate"), TRUE; }
    BOOL STDMETHODCALLTYPE OnDeactivate() override { return Record("OnDeactivate"), TRUE; }
    BOOL STDMETHODCALLTYPE OnShow(UINT nCmdShow) override
    {
        return Record("OnShow", static_cast<long>(nCmdShow)), TRUE;
    }
    BOOL STDMETHODCALLTYPE Apply() override { return Record("Apply"), TRUE; }
    BOOL STDMETHODCALLTYPE OnObjectSet() override { return Record("OnObjectSet"), TRUE; }
    BOOL STDMETHODCALLTYPE SetStatusAdvise(IPropPageStatusAdvise* pAdvise) override
    {
        // Recorded before NotifyDirty, so calls that the notification provokes appear after this
        // line.
        Record(pAdvise ? "SetStatusAdvise callback" : "SetStatusAdvise null");
        // A change right away, as a page whose values move on their own would report.
        if (pAdvise) pAdvise->NotifyDirty();
        return TRUE;
    }

private:
    // Starts at zero: CreateInstance returns a page without a reference, and the caller's first
    // AddRef or QueryInterface makes it 1.
    ULONG m_cRef = 0;
};

class CRecordingPageFactory final : public IPropPageFactory
{
public:
    const CLSID* STDMETHODCALLTYPE GetClsid() override { return &CLSID_RecordingPage; }
    const WCHAR* STDMETHODCALLTYPE GetName() override
    {
        Record("factory GetName");
        return L"Recording Page";
    }
    IUnknown* STDMETHODCALLTYPE CreateInstance() override
    {
        Record("factory CreateInstance");
        // Null when memory runs out, so no exception crosses the COM boundary.
        return new (std::nothrow) CRecordingPage();
    }
    HINSTANCE STDMETHODCALLTYPE GetResourceInstance() override
    {
        // The address of __ImageBase is this DLL's load address and thus its instance handle, so
        // resources are looked up here and not in the executable.
        return reinterpret_cast<HINSTANCE>(&__ImageBase);
    }
    int STDMETHODCALLTYPE GetDialogID() override
    {
        Record("factory GetDialogID");
        return IDD_RECORDING_PAGE;
    }
};

CRecordingPageFactory g_factory;
// The variable exists for its initialiser, which adds the factory when the DLL is loaded;
// g_factory has to be defined above it.
[[maybe_unused]] const long g_hrAdded = CActiveMovieManager::AddFactory(&g_factory);
}  // namespace

extern "C" __declspec(dllexport) const char* __cdecl RecordedPageCalls()
{
    // The pointer is valid until the next recorded call or a clear, so callers copy the text at
    // once.
    return g_log.c_str();
}

extern "C" __declspec(dllexport) void __cdecl ClearRecordedPageCalls()
{
    g_log.clear();
}
