// The page checks: each page a filter names, and each page class the DLL serves, driven
// through IPropertyPage by a page site that does nothing (no property frame), activated
// in a hidden window; the filter's pages also while it streams.
#include <ocidl.h>
#include <olectl.h>

#include <cwchar>

#include "ComPtr.h"
#include "Console.h"
#include "PlugInModule.h"
#include "ValidatorChecks.h"

namespace
{
typedef HRESULT(STDAPICALLTYPE* PFNDllGetClassObject)(REFCLSID, REFIID, void**);

// The null page site: answers as a frame that shows nothing would.
class CNullPageSite : public IPropertyPageSite
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyPageSite))
        {
            *ppv = static_cast<IPropertyPageSite*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override
    {
        // Interlocked, so that calls from a page's other threads cannot spoil the count DrivePage
        // reads at the end.
        return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
    }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // Never deletes: the site is a local of DrivePage.
        return static_cast<ULONG>(InterlockedDecrement(&m_cRef));
    }
    HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetLocaleID(LCID* pLocaleID) override
    {
        if (pLocaleID == nullptr) return E_POINTER;
        *pLocaleID = GetUserDefaultLCID();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown** ppUnk) override
    {
        // Cleared although the call is refused, so a page that ignores the result finds null and
        // not a stray pointer.
        if (ppUnk != nullptr) *ppUnk = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return E_NOTIMPL; }
    // The 1 is DrivePage's own reference; a page that balances its calls brings the count back to
    // it.
    volatile LONG m_cRef = 1;
};

// Empties the calling thread's queue and returns, since PeekMessageW does not wait. A page shown
// in the hidden parent gets its posted messages handled this way.
void PumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Asks the DLL under test first, so its own page is used even where another copy is registered. On
// failure the output stays null unless a later creation call sets it.
HRESULT CreatePage(const SCheckContext& ctx, const CLSID& clsid, IPropertyPage** ppPage)
{
    *ppPage = nullptr;
    PFNDllGetClassObject pfn = reinterpret_cast<PFNDllGetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(ctx.m_pModule->Handle(), "DllGetClassObject")));
    TComPtr<IClassFactory> pFactory;
    HRESULT hr = pfn(clsid, IID_IClassFactory, pFactory.OutVoid());
    // Only this answer leads to the registry. Any other failure means the DLL knows the class but
    // could not serve it, and is returned as it is.
    if (hr == CLASS_E_CLASSNOTAVAILABLE)
    {
        // A page served by another DLL: through its registration.
        return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                reinterpret_cast<void**>(ppPage));
    }
    if (FAILED(hr)) return hr;
    return pFactory->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(ppPage));
}

// One whole page life: site, objects, info, activate, show, deactivate, release.
// Empty on success, else what went wrong. With pObject null the page is shown for a
// plain object that no page knows (a refused SetObjects is then no error: *pbRefused).
std::wstring DrivePage(const SCheckContext& ctx, const CLSID& clsid, IUnknown* pObject,
                       bool* pbRefused)
{
    wchar_t szWhy[256];
    IPropertyPage* pPage = nullptr;
    HRESULT hr = CreatePage(ctx, clsid, &pPage);
    if (FAILED(hr) || pPage == nullptr)
    {
        std::swprintf(szWhy, 256, L"the page cannot be made (0x%08lX, %ls)",
                      static_cast<unsigned long>(hr), DescribeError(hr));
        return szWhy;
    }
    CNullPageSite site;
    std::wstring why;
    // Keeps the first failure only; later calls may still run for cleanup without replacing it.
    // The result says whether the whole life so far is free of findings, not whether this one step
    // succeeded.
    auto step = [&](const wchar_t* pWhat, HRESULT hrStep)
    {
        if (why.empty() && FAILED(hrStep))
        {
            std::swprintf(szWhy, 256, L"%ls failed with 0x%08lX (%ls)", pWhat,
                          static_cast<unsigned long>(hrStep), DescribeError(hrStep));
            why = szWhy;
        }
        return why.empty();
    };
    TComPtr<IStream> pStandIn;
    if (pObject == nullptr)
    {
        // An empty memory stream serves as a real COM object of a type the page does not expect.
        // pStandIn owns it until the function ends, and pObject only borrows it. Its being set
        // also marks below that a refusal is acceptable.
        CreateStreamOnHGlobal(nullptr, TRUE, pStandIn.Out());
        pObject = pStandIn.Get();
    }
    bool bActive = false;
    if (step(L"SetPageSite", pPage->SetPageSite(&site)))
    {
        hr = pPage->SetObjects(1, &pObject);
        if (FAILED(hr) && pStandIn)
        {
            *pbRefused = true;
        }
        else if (step(L"SetObjects", hr))
        {
            PROPPAGEINFO info = {};
            // The caller must fill in the structure's size before the call.
            info.cb = sizeof(info);
            if (step(L"GetPageInfo", pPage->GetPageInfo(&info)))
            {
                if (info.pszTitle == nullptr)
                {
                    why = L"GetPageInfo gave no title";
                }
                // The strings belong to the caller once GetPageInfo returns. The structure was
                // zeroed, so any the page left out are null, which CoTaskMemFree accepts.
                CoTaskMemFree(info.pszTitle);
                CoTaskMemFree(info.pszDocString);
                CoTaskMemFree(info.pszHelpFile);
            }
            // Each side falls back on its own when the page gives no size: 0 x 120 becomes 300 x
            // 120.
            RECT rect = {0, 0, info.size.cx > 0 ? info.size.cx : 300,
                         info.size.cy > 0 ? info.size.cy : 200};
            if (why.empty() &&
                step(L"Activate", pPage->Activate(HiddenParentWindow(), &rect, FALSE)))
            {
                bActive = true;
                step(L"Show(SW_SHOW)", pPage->Show(SW_SHOW));
                // Pumped between showing and hiding, so the page handles messages while it is
                // visible.
                PumpMessages();
                // Clean and dirty are both valid answers, so the result is ignored; the call only
                // has to return.
                pPage->IsPageDirty();
                step(L"Show(SW_HIDE)", pPage->Show(SW_HIDE));
                hr = pPage->Deactivate();
                if (step(L"Deactivate", hr)) bActive = false;
            }
            if (!bActive) pPage->SetObjects(0, nullptr);
        }
    }
    if (bActive)
    {
        // The page refused to go: one more try, so that it can be released at all.
        pPage->Deactivate();
        pPage->SetObjects(0, nullptr);
    }
    // The site is taken back before the last release, so that the count tested below should hold
    // nothing but DrivePage's own reference.
    pPage->SetPageSite(nullptr);
    const ULONG cLast = pPage->Release();
    if (why.empty() && cLast != 0)
    {
        std::swprintf(szWhy, 256, L"the page's last Release returned %lu, not 0",
                      static_cast<unsigned long>(cLast));
        why = szWhy;
    }
    // A count of 3 here reports 2 kept references. An earlier finding takes precedence.
    if (why.empty() && site.m_cRef != 1)
    {
        std::swprintf(szWhy, 256, L"the page kept %ld references to its site",
                      static_cast<long>(site.m_cRef - 1));
        why = szWhy;
    }
    return why;
}

// Falls back to the identifier's text when the DLL does not serve the page or gives it no name.
std::wstring PageName(const CLSID& clsid)
{
    SServedClass served;
    if (FindServedClass(clsid, &served) && !served.m_name.empty()) return served.m_name;
    return ClsidText(clsid);
}
}  // namespace

void CheckPagesWhileProcessing(SCheckContext& ctx, const wchar_t* pName)
{
    TComPtr<IBaseFilter> pFilter;
    HRESULT hr = CreateClassObject(ctx, IID_IBaseFilter, pFilter.OutVoid());
    if (FAILED(hr))
    {
        ctx.m_pReport->Fail(pName, L"no filter can be made (0x%08lX)",
                            static_cast<unsigned long>(hr));
        return;
    }
    TComPtr<ISpecifyPropertyPages> pSpecify;
    CAUUID pages = {};
    hr = pFilter->QueryInterface(IID_ISpecifyPropertyPages, pSpecify.OutVoid());
    // GetPages allocates the array and the caller frees it, so each return from here on that
    // follows a successful call must free pElems first.
    if (SUCCEEDED(hr)) hr = pSpecify->GetPages(&pages);
    if (FAILED(hr))
    {
        ctx.m_pReport->Fail(pName, L"GetPages failed with 0x%08lX", static_cast<unsigned long>(hr));
        return;
    }
    if (pages.cElems == 0)
    {
        CoTaskMemFree(pages.pElems);
        ctx.m_pReport->Pass(pName, L"the filter names no pages");
        return;
    }
    CPushSource::Config config;
    if (!FindWorkingFormat(ctx, &config, true))
    {
        CoTaskMemFree(pages.pElems);
        FailNoWorkingFormat(ctx, pName);
        return;
    }
    config.m_eSignal = CPushSource::SignalNoise;
    // One hour of audio, 172,800,000 frames at 48 kHz, meant to outlast all the rounds so that
    // pages always meet a running stream.
    config.m_llTotalFrames = static_cast<LONGLONG>(config.m_nSamplesPerSec) * 3600;
    // Declared after pFilter and therefore destroyed before it, so the filter reference outlives
    // the graph that uses it.
    CStreamGraph graph;
    std::wstring why;
    hr = graph.Build(pFilter.Get(), config, false, &why);
    if (SUCCEEDED(hr)) hr = graph.Control()->Run();
    if (FAILED(hr))
    {
        CoTaskMemFree(pages.pElems);
        ctx.m_pReport->Fail(pName, L"the stream cannot start: %ls (0x%08lX)", why.c_str(),
                            static_cast<unsigned long>(hr));
        return;
    }
    const long cRounds = Scaled(ctx, 2, 50);
    std::wstring failure;
    for (long r = 0; r < cRounds && failure.empty(); ++r)
    {
        for (ULONG i = 0; i < pages.cElems && failure.empty(); ++i)
        {
            bool bRefused = false;
            const std::wstring pageWhy = DrivePage(ctx, pages.pElems[i], pFilter.Get(), &bRefused);
            if (!pageWhy.empty())
            {
                failure = L"page " + PageName(pages.pElems[i]) + L": " + pageWhy;
            }
            SRunOutcome outcome;
            // Drained after every page, so a stream error is tied to the page just closed. The
            // page's own finding, if there is one, is reported instead.
            graph.DrainEvents(&outcome);
            if (failure.empty() && outcome.m_lErrorEvent != 0)
            {
                failure = L"the stream failed while a page was open: " + outcome.Describe();
            }
        }
    }
    const ULONG cPages = pages.cElems;
    CoTaskMemFree(pages.pElems);
    // Stopped on success and failure alike, before anything is reported.
    graph.Control()->Stop();
    if (!failure.empty())
    {
        ctx.m_pReport->Fail(pName, L"%ls", failure.c_str());
        return;
    }
    ctx.m_pReport->Pass(pName, L"%lu pages opened and closed %ld times each while streaming",
                        static_cast<unsigned long>(cPages), cRounds);
}

void CheckPageLifecycle(SCheckContext& ctx, const wchar_t* pName)
{
    // Shown for a filter of the DLL that names the page, where there is one.
    TComPtr<IBaseFilter> pOwner;
    std::vector<SServedClass> classes;
    if (ReadServedClasses(&classes) == S_OK)
    {
        for (const SServedClass& served : classes)
        {
            // Only kinds 0 to 3 are tried as filters here. Once an owner is found, the same test
            // skips the remaining classes.
            if (served.m_lKind < 0 || served.m_lKind > 3 || pOwner) continue;
            // ctx describes the page class, so each candidate filter needs a context of its own
            // for CreateClassObject to make that class.
            SCheckContext filterCtx;
            filterCtx.m_pModule = ctx.m_pModule;
            filterCtx.m_class = served;
            TComPtr<IBaseFilter> pFilter;
            // A filter that cannot be made says nothing about the page, so the search moves on.
            if (FAILED(CreateClassObject(filterCtx, IID_IBaseFilter, pFilter.OutVoid()))) continue;
            TComPtr<ISpecifyPropertyPages> pSpecify;
            CAUUID pages = {};
            if (SUCCEEDED(pFilter->QueryInterface(IID_ISpecifyPropertyPages, pSpecify.OutVoid())) &&
                SUCCEEDED(pSpecify->GetPages(&pages)))
            {
                for (ULONG i = 0; i < pages.cElems; ++i)
                {
                    if (IsEqualCLSID(pages.pElems[i], ctx.m_class.m_clsid))
                    {
                        *pOwner.Out() = pFilter.Get();
                        // The line above stores the bare pointer without counting it. This gives
                        // pOwner its own reference, which keeps the filter alive when pFilter
                        // releases its own at the end of the pass.
                        pFilter.Get()->AddRef();
                        break;
                    }
                }
                // The break above also lands here, so the array is freed whether or not the page
                // was found.
                CoTaskMemFree(pages.pElems);
            }
        }
    }
    const long cRounds = Scaled(ctx, 3, 50);
    bool bRefused = false;
    for (long r = 0; r < cRounds; ++r)
    {
        const std::wstring why = DrivePage(ctx, ctx.m_class.m_clsid, pOwner.Get(), &bRefused);
        if (!why.empty())
        {
            ctx.m_pReport->Fail(pName, L"round %ld: %ls", r + 1, why.c_str());
            return;
        }
    }
    const bool bOwned = static_cast<bool>(pOwner);
    // The owner is itself an object of the DLL and must go before the unload question, or S_FALSE
    // would be blamed on the pages. bOwned remembers it for the message.
    pOwner.Reset();
    const HRESULT hr = DllCanUnloadNowOf(ctx);
    if (hr != S_OK)
    {
        ctx.m_pReport->Fail(pName, L"DllCanUnloadNow gives 0x%08lX after every page was released",
                            static_cast<unsigned long>(hr));
        return;
    }
    // A warning only; the pass below is still written.
    if (bRefused)
    {
        ctx.m_pReport->Warn(pName,
                            L"no filter of the DLL names the page, and it refuses a "
                            L"stand-in object; only its creation and release were checked");
    }
    ctx.m_pReport->Pass(pName,
                        L"%ld lives: site, objects, info, activate, show, deactivate, "
                        L"release (shown for %ls)",
                        cRounds, bOwned ? L"its filter" : L"a stand-in object");
}
