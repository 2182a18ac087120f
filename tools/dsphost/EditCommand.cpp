// dsphost edit: loads the plug-in, makes its filter through the DLL's class object, puts
// it in a graph, shows the pages it names in the platform's property frame, and saves
// its state once the frame has closed.
#include <windows.h>
#include <dshow.h>
#include <objbase.h>
#include <ole2.h>

#include <string>

#include "Arguments.h"
#include "ComPtr.h"
#include "Commands.h"
#include "Console.h"
#include "FilterSource.h"
#include "PageFrame.h"
#include "ParameterOptions.h"
#include "PlugInModule.h"
#include "StateFile.h"
#include "Watchdog.h"

namespace
{
// Takes one editing session from the command line to the saved state. The arguments are checked
// before anything is loaded; then come the time limit, OLE, the plug-in's DLL, its filter, the
// graph and the frame. eCode carries the result along: most steps run only while it is kExitOk, so
// the first failure skips those after it and becomes the exit code.
const SOptionSpec kEditOptions[] = {
    {L"--plugin", true, true},       {L"--clsid", true, true},       {L"--load-state", true, false},
    {L"--save-state", true, false},  {L"--screenshot", true, false}, {L"--page", true, false},
    {L"--close-after", true, false},
};

// An unattended frame (a picture, or closing after a time) ends within this limit.
const long kUnattendedLimitSeconds = 120;

// OLE for this thread (the frame needs a single-threaded apartment) while it lives.
class COleScope
{
public:
    COleScope() : m_hr(OleInitialize(nullptr)) {}
    // A copy would call OleUninitialize a second time for one OleInitialize.
    COleScope(const COleScope&) = delete;
    COleScope& operator=(const COleScope&) = delete;
    ~COleScope()
    {
        // S_FALSE, for a thread that already had OLE, is a success too and needs its own
        // OleUninitialize. A failed call must not be balanced.
        if (SUCCEEDED(m_hr))
        {
            OleUninitialize();
        }
    }
    HRESULT Result() const { return m_hr; }

private:
    HRESULT m_hr;
};

// The DLL's file name without its folder and extension, as the frame's caption.
std::wstring CaptionFor(const wchar_t* pPath)
{
    std::wstring name = pPath;
    size_t nSlash = name.find_last_of(L"\\/");
    if (nSlash != std::wstring::npos)
    {
        name.erase(0, nSlash + 1);
    }
    size_t nDot = name.find_last_of(L'.');
    // Only the last extension goes, so "C:\fx\Gain.v2.dll" becomes "Gain.v2". A name whose only
    // dot comes first, such as ".dll", stays whole rather than becoming empty.
    if (nDot != std::wstring::npos && nDot > 0)
    {
        name.erase(nDot);
    }
    return name;
}

// The pages the filter names, in *pPages (freed by the caller with CoTaskMemFree).
// kExitNoPages when it names none.
EExitCode GetFilterPages(IBaseFilter* pFilter, const CLSID& clsid, CAUUID* pPages)
{
    // Cleared first so that the caller may free pElems whatever the result, as CoTaskMemFree
    // accepts null.
    pPages->cElems = 0;
    pPages->pElems = nullptr;
    // The text form of a GUID is 38 characters and a null, so 40 is enough.
    wchar_t szClsid[40] = L"";
    StringFromGUID2(clsid, szClsid, 40);
    TComPtr<ISpecifyPropertyPages> pSpecify;
    HRESULT hr = pFilter->QueryInterface(IID_ISpecifyPropertyPages, pSpecify.OutVoid());
    // Only a missing interface means that there are no pages. Other errors fall through to
    // kExitFailure, so a script can tell the two apart.
    if (hr == E_NOINTERFACE)
    {
        return Fail(kExitNoPages,
                    L"the filter of class %ls has no property pages (no ISpecifyPropertyPages): "
                    L"there is nothing to edit",
                    szClsid);
    }
    if (SUCCEEDED(hr))
    {
        hr = pSpecify->GetPages(pPages);
    }
    if (FAILED(hr))
    {
        // A failed call may have left anything in these fields, and the caller will free pElems.
        pPages->cElems = 0;
        pPages->pElems = nullptr;
        return Fail(kExitFailure, L"the filter does not name its property pages: %ls",
                    DescribeError(hr));
    }
    if (pPages->cElems == 0 || pPages->pElems == nullptr)
    {
        // An empty list may still come with an allocated array, so it is freed before the pointer
        // is cleared.
        CoTaskMemFree(pPages->pElems);
        pPages->cElems = 0;
        pPages->pElems = nullptr;
        return Fail(kExitNoPages,
                    L"the filter of class %ls names no property pages: there is nothing to edit",
                    szClsid);
    }
    return kExitOk;
}
}  // namespace

void PrintEditUsage()
{
    PrintOut(
        L"  dsphost edit --plugin PLUGIN.dll --clsid {CLSID} [--load-state FILE]\n"
        L"               [--save-state FILE] [--page N] [--screenshot FILE.png]\n"
        L"               [--close-after SECONDS] [--set NAME=VALUE]...\n"
        L"      Makes the plug-in's filter of class CLSID (no registration needed), puts it\n"
        L"      in a filter graph and shows the property pages it names in the platform's\n"
        L"      property frame; --page N opens it at the Nth page. --set sets a parameter\n"
        L"      (as for process) after --load-state, before the pages open. When the\n"
        L"      frame closes, --save-state writes the filter's state, for process\n"
        L"      --load-state.\n"
        L"      --screenshot saves a PNG of the frame once it has painted and closes it\n"
        L"      (needs a display: see scripts/screenshot.sh); --close-after closes it with\n"
        L"      OK after that many seconds.\n");
}

EExitCode RunEditCommand(int argc, wchar_t** argv, int iFirst)
{
    CArguments args;
    CParameterOptions parameters;
    // --set is not in kEditOptions, so Extract has to deal with it before args parses the words
    // that parameters hands back.
    EExitCode eCode = parameters.Extract(argc, argv, iFirst, false);
    if (eCode == kExitOk)
    {
        eCode = args.Parse(parameters.Argc(), parameters.Argv(), iFirst, kEditOptions,
                           sizeof(kEditOptions) / sizeof(kEditOptions[0]));
    }
    CLSID clsid = {};
    // Zero stands for an option that was not given; it lies outside the accepted range, which
    // starts at 1.
    long lPage = 0;
    long lCloseAfterSeconds = 0;
    if (eCode == kExitOk) eCode = args.GetGuid(L"--clsid", &clsid);
    if (eCode == kExitOk) eCode = args.GetInt(L"--page", 1, 64, &lPage);
    if (eCode == kExitOk) eCode = args.GetInt(L"--close-after", 1, 86400, &lCloseAfterSeconds);
    // Found before the user has tuned anything in the frame.
    if (eCode == kExitOk && args.Has(L"--save-state"))
    {
        eCode = CheckStateFileWritable(args.Value(L"--save-state"));
    }
    if (eCode != kExitOk)
    {
        return eCode;
    }
    SFrameOptions options;
    if (args.Has(L"--screenshot"))
    {
        options.m_screenshotPath = args.Value(L"--screenshot");
    }
    // The largest accepted value, 86400 seconds, gives 86,400,000 ms, well within a DWORD.
    options.m_dwCloseAfterMs = static_cast<DWORD>(lCloseAfterSeconds) * 1000;

    // Nobody may be there to close an unattended frame: the limit ends it.
    CWatchdog watchdog;
    const bool bUnattended = args.Has(L"--screenshot") || args.Has(L"--close-after");
    // The wait that was asked for is added to the limit, so it cannot use it up: --close-after 30
    // allows 150 seconds in all, a screenshot alone 120. Without either option no limit runs, as a
    // user may take any time.
    if (bUnattended && !watchdog.Start(kUnattendedLimitSeconds + lCloseAfterSeconds))
    {
        return Fail(kExitFailure, L"the time limit cannot be started");
    }
    // Declared before the module, the filter and the graph so that it is destroyed after them:
    // their COM references must be gone before OLE is closed.
    COleScope ole;
    if (FAILED(ole.Result()))
    {
        return Fail(kExitFailure, L"OLE cannot be initialised: %ls", DescribeError(ole.Result()));
    }
    // Destroyed in reverse: the graph, the filter, then the DLL.
    CPlugInModule module;
    TComPtr<IBaseFilter> pFilter;
    TComPtr<IGraphBuilder> pGraph;
    watchdog.SetActivity(L"loading the plug-in");
    eCode = module.Load(args.Value(L"--plugin"));
    watchdog.SetActivity(L"making the plug-in's filter");
    if (eCode == kExitOk) eCode = CheckPlugInServesFilter(args.Value(L"--plugin"), clsid);
    if (eCode == kExitOk) eCode = module.CreateFilter(clsid, pFilter.Out());
    watchdog.SetActivity(L"loading the state");
    if (eCode == kExitOk && args.Has(L"--load-state"))
    {
        eCode = LoadStateFile(pFilter.Get(), args.Value(L"--load-state"));
    }
    watchdog.SetActivity(L"setting the parameters");
    // Comes after the state is loaded, which could otherwise overwrite the values given with
    // --set.
    if (eCode == kExitOk) eCode = parameters.ApplyTo(pFilter.Get(), 0);
    if (eCode != kExitOk)
    {
        return eCode;
    }
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, pGraph.OutVoid());
    if (SUCCEEDED(hr))
    {
        hr = pGraph->AddFilter(pFilter.Get(), L"Plug-in");
    }
    if (FAILED(hr))
    {
        return Fail(kExitFailure, L"the filter cannot be put in a filter graph: %ls",
                    DescribeError(hr));
    }

    // From here on a failure no longer returns early but runs down to the end, so that the page
    // list is freed and the filter leaves the graph.
    CAUUID pages = {};
    eCode = GetFilterPages(pFilter.Get(), clsid, &pages);
    // Parsing could only hold the number to 1 to 64; the real count is known now. With three
    // pages, --page 5 ends as a bad argument before a frame is shown.
    if (eCode == kExitOk && lPage > static_cast<long>(pages.cElems))
    {
        eCode = Fail(kExitBadArguments, L"--page %ld: the filter names %ls", lPage,
                     CountText(pages.cElems, L"page", L"pages").c_str());
    }
    if (eCode == kExitOk)
    {
        // The option counts from 1 and the frame from 0: --page 3 becomes 2, and no option gives
        // the first page.
        options.m_nStartPage = lPage > 0 ? static_cast<ULONG>(lPage - 1) : 0;
        watchdog.SetActivity(L"showing the property frame");
        const std::wstring caption = CaptionFor(args.Value(L"--plugin"));
        eCode = ShowPageFrame(module.Handle(), pFilter.Get(), caption.c_str(), pages, options);
    }
    // Reached with or without pages; GetFilterPages leaves pElems null when it fails.
    CoTaskMemFree(pages.pElems);
    watchdog.SetActivity(L"saving the state");
    // Skipped when the frame failed, so an existing state file is not replaced after a session
    // that went wrong.
    if (eCode == kExitOk && args.Has(L"--save-state"))
    {
        eCode = SaveStateFile(pFilter.Get(), args.Value(L"--save-state"));
        if (eCode == kExitOk)
        {
            PrintOut(L"state saved to %ls\n", args.Value(L"--save-state"));
        }
    }
    // Done after a failure too, while the filter, the graph and the DLL are all still there.
    pGraph->RemoveFilter(pFilter.Get());
    return eCode;
}
