// The two taps around a filter in a playing graph, and what their notes say.
#include "playlatency.h"

#include <control.h>
#include <uuids.h>

#include "benchnewfilter.h"
#include "latencytap.h"

namespace
{
// The platform's WAVE Parser.
const CLSID g_clsidWaveParser = {
    0xD51BD5A1, 0x7548, 0x11CF, {0xA5, 0x20, 0x00, 0x80, 0xC7, 0x7E, 0xF5, 0x8A}};

// A counted reference to pFilter's first pin of that direction, or null.
IPin* FirstPin(IBaseFilter* pFilter, PIN_DIRECTION eWanted)
{
    IEnumPins* pEnum = nullptr;
    if (FAILED(pFilter->EnumPins(&pEnum))) return nullptr;
    IPin* pFound = nullptr;
    IPin* pPin = nullptr;
    while (pFound == nullptr && pEnum->Next(1, &pPin, nullptr) == S_OK)
    {
        // Starts at input so the variable holds a defined value; the match counts only if
        // QueryDirection succeeded.
        PIN_DIRECTION eDirection = PINDIR_INPUT;
        if (SUCCEEDED(pPin->QueryDirection(&eDirection)) && eDirection == eWanted)
        {
            // The reference that Next returned passes to the caller, and the loop ends here; pins
            // that don't match are released at once.
            pFound = pPin;
        }
        else
        {
            pPin->Release();
        }
    }
    pEnum->Release();
    return pFound;
}

// Joins the first output pin of pFrom to the first input pin of pTo with no filter inserted
// between them, so a tap stays directly beside what it measures. The null media type leaves the
// format to the pins. E_UNEXPECTED if either pin is missing.
HRESULT ConnectDirect(IGraphBuilder* pGraph, IBaseFilter* pFrom, IBaseFilter* pTo)
{
    IPin* pOut = FirstPin(pFrom, PINDIR_OUTPUT);
    IPin* pIn = FirstPin(pTo, PINDIR_INPUT);
    HRESULT hr = pOut != nullptr && pIn != nullptr ? pGraph->ConnectDirect(pOut, pIn, nullptr)
                                                   : E_UNEXPECTED;
    if (pOut != nullptr) pOut->Release();
    if (pIn != nullptr) pIn->Release();
    return hr;
}

// Unlike ConnectDirect, leaves the choice of what follows pFrom to the graph, which finds the
// renderer and may add filters before it.
HRESULT Render(IGraphBuilder* pGraph, IBaseFilter* pFrom)
{
    IPin* pOut = FirstPin(pFrom, PINDIR_OUTPUT);
    if (pOut == nullptr) return E_UNEXPECTED;
    const HRESULT hr = pGraph->Render(pOut);
    pOut->Release();
    return hr;
}

// Runs the graph to its end and returns with it stopped, on failure too, since the taps' records
// may only be read then. A wait that times out returns its own failure code.
HRESULT Play(IGraphBuilder* pGraph, double dTimeoutSeconds)
{
    IMediaControl* pControl = nullptr;
    IMediaEvent* pEvent = nullptr;
    HRESULT hr = pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl));
    if (SUCCEEDED(hr))
        hr = pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&pEvent));
    if (SUCCEEDED(hr)) hr = pControl->Pause();
    if (SUCCEEDED(hr))
    {
        // Paused until the renderer holds its first buffer, as dsphost play starts.
        OAFilterState eState = State_Stopped;
        // Pause can return before the change of state is complete; this waits up to 5 s for it.
        pControl->GetState(5000, &eState);
        hr = pControl->Run();
    }
    if (SUCCEEDED(hr))
    {
        LONG lCode = 0;
        hr = pEvent->WaitForCompletion(static_cast<LONG>(dTimeoutSeconds * 1000.0), &lCode);
        // The wait also succeeds when playback ends by an error or a user abort; only EC_COMPLETE
        // counts as played through.
        if (SUCCEEDED(hr) && lCode != EC_COMPLETE) hr = E_FAIL;
    }
    if (pControl != nullptr)
    {
        pControl->Stop();
        pControl->Release();
    }
    if (pEvent != nullptr) pEvent->Release();
    return hr;
}

// Merges the two taps' records by performance counter. Both lists are in arrival order, so
// iArrived only moves forward while j walks the output.
void Measure(const CLatencyTap& in, const CLatencyTap& out, SPlayLatency* pLatency)
{
    LARGE_INTEGER frequency = {};
    QueryPerformanceFrequency(&frequency);
    const double dCounterMs = 1000.0 / static_cast<double>(frequency.QuadPart);
    *pLatency = SPlayLatency();
    double dHeldSum = 0.0;
    double dWallSum = 0.0;
    double dLeadSum = 0.0;
    LONG cWall = 0;
    LONG cLead = 0;
    LONG iArrived = 0;  // input records that had arrived by the output sample's arrival
    REFERENCE_TIME rtArrived = -1;
    for (LONG j = 0; j < out.Count(); ++j)
    {
        const STapRecord& o = out.Record(j);
        // Without a start time nothing below can be computed; the sample is left out of m_cSamples
        // as well.
        if (o.m_rtStart < 0) continue;
        while (iArrived < in.Count() && in.Record(iArrived).m_llCounter <= o.m_llCounter)
        {
            // Keeps the furthest stop time, so a record without one (-1) cannot pull it back.
            if (in.Record(iArrived).m_rtStop > rtArrived) rtArrived = in.Record(iArrived).m_rtStop;
            ++iArrived;
        }
        // An output sample without a usable stop time counts as ending at its start.
        const REFERENCE_TIME rtStop = o.m_rtStop > o.m_rtStart ? o.m_rtStop : o.m_rtStart;
        // Media times are in 100 ns units, 10000 to the ms: input arrived up to 3000000 and output
        // ending at 2000000 give 100 ms held. Output that reaches past the input counts as 0.
        const double dHeld = rtArrived > rtStop ? (rtArrived - rtStop) / 10000.0 : 0.0;
        dHeldSum += dHeld;
        if (dHeld > pLatency->m_dMaxHeldMs) pLatency->m_dMaxHeldMs = dHeld;
        // The source's sample holding this one's start: the last to arrive before it.
        for (LONG i = iArrived - 1; i >= 0; --i)
        {
            const STapRecord& s = in.Record(i);
            // The interval is half open, so a start on the boundary of two samples belongs to the
            // later one. If no record matches, the sample adds to the held figures but not to the
            // wall ones, hence the separate count cWall.
            if (s.m_rtStart <= o.m_rtStart && o.m_rtStart < s.m_rtStop)
            {
                const double dWall =
                    static_cast<double>(o.m_llCounter - s.m_llCounter) * dCounterMs;
                dWallSum += dWall;
                if (dWall > pLatency->m_dMaxWallMs) pLatency->m_dMaxWallMs = dWall;
                ++cWall;
                break;
            }
        }
        if (o.m_rtStream >= 0)
        {
            // A start of 5000000 arriving at stream time 3000000 leads by 200 ms; a negative lead
            // means the sample came late.
            const double dLead = (o.m_rtStart - o.m_rtStream) / 10000.0;
            // The first lead replaces the initial 0, which would otherwise remain the minimum
            // whenever all leads are positive.
            if (cLead == 0 || dLead < pLatency->m_dMinLeadMs) pLatency->m_dMinLeadMs = dLead;
            dLeadSum += dLead;
            ++cLead;
        }
        ++pLatency->m_cSamples;
    }
    if (pLatency->m_cSamples > 0) pLatency->m_dMeanHeldMs = dHeldSum / pLatency->m_cSamples;
    if (cWall > 0) pLatency->m_dMeanWallMs = dWallSum / cWall;
    if (cLead > 0) pLatency->m_dMeanLeadMs = dLeadSum / cLead;
    if (in.Count() > 0 && out.Count() > 0)
    {
        pLatency->m_dShiftMs = (out.Record(0).m_rtStart - in.Record(0).m_rtStart) / 10000.0;
    }
}
}  // namespace

// Each step runs only if those before it succeeded, and the cleanup at the end runs either way.
// pPlugIn stays the caller's reference, and *pLatency is written only on success.
HRESULT MeasurePlayLatency(const std::wstring& file, IBaseFilter* pPlugIn, double dTimeoutSeconds,
                           SPlayLatency* pLatency)
{
    IGraphBuilder* pGraph = nullptr;
    IBaseFilter* pSource = nullptr;
    IBaseFilter* pParser = nullptr;
    IBaseFilter* pTapIn = nullptr;
    IBaseFilter* pTapOut = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, reinterpret_cast<void**>(&pGraph));
    if (SUCCEEDED(hr)) hr = pGraph->AddSourceFilter(file.c_str(), L"source", &pSource);
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(g_clsidWaveParser, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&pParser));
    if (SUCCEEDED(hr)) hr = NewBenchFilter<CLatencyTap>(&pTapIn);
    if (SUCCEEDED(hr)) hr = NewBenchFilter<CLatencyTap>(&pTapOut);
    // The filters join the graph before any connection, because the graph connects only pins of
    // filters it contains.
    if (SUCCEEDED(hr)) hr = pGraph->AddFilter(pParser, L"parser");
    if (SUCCEEDED(hr)) hr = pGraph->AddFilter(pTapIn, L"tap before");
    if (SUCCEEDED(hr) && pPlugIn != nullptr) hr = pGraph->AddFilter(pPlugIn, L"plug-in");
    if (SUCCEEDED(hr)) hr = pGraph->AddFilter(pTapOut, L"tap after");
    if (SUCCEEDED(hr)) hr = ConnectDirect(pGraph, pSource, pParser);
    if (SUCCEEDED(hr)) hr = ConnectDirect(pGraph, pParser, pTapIn);
    if (SUCCEEDED(hr) && pPlugIn != nullptr) hr = ConnectDirect(pGraph, pTapIn, pPlugIn);
    // Without a plug-in the first tap feeds the second directly, which gives the baseline.
    if (SUCCEEDED(hr)) hr = ConnectDirect(pGraph, pPlugIn != nullptr ? pPlugIn : pTapIn, pTapOut);
    if (SUCCEEDED(hr)) hr = Render(pGraph, pTapOut);
    if (SUCCEEDED(hr)) hr = Play(pGraph, dTimeoutSeconds);
    if (SUCCEEDED(hr))
    {
        // The downcasts hold because both pointers came from NewBenchFilter<CLatencyTap>. The
        // records live inside the taps, so they are read before the releases below.
        Measure(*static_cast<CLatencyTap*>(pTapIn), *static_cast<CLatencyTap*>(pTapOut), pLatency);
    }
    // Detaches the caller's filter from the graph, so that it outlives the graph unconnected.
    if (pGraph != nullptr && pPlugIn != nullptr) pGraph->RemoveFilter(pPlugIn);
    for (IBaseFilter* p : {pSource, pParser, pTapIn, pTapOut})
    {
        if (p != nullptr) p->Release();
    }
    if (pGraph != nullptr) pGraph->Release();
    return hr;
}
