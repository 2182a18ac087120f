// The picture's contenders at one size.
#include "plotsizerig.h"

#include <cstdio>

#include "ActiveMovieManager.h"

#include "benchclock.h"
#include "benchcreate.h"
#include "benchreport.h"
#include "convertingcreate.h"
#include "dmopeer.h"

namespace
{

// Sets up five filter graphs and three processors for one frame count, and packs each as a timing
// function for the round runner. Init creates a filter per kind and gives each to its own graph.
// AddContenders then pairs those graphs with the processors that the same factories report, so it
// has to follow Init. Graph contenders time a whole run, direct ones loop over shared buffers
// through TimeDirect. ReportSplits reads the counters a run leaves behind. These names are indexed
// by graph number and so follow the order of EContender.
const char* const g_apGraphWhat[] = {"in-place filter", "buffer-to-buffer filter",
                                     "asynchronous filter", "DMO Wrapper Filter",
                                     "source and sink alone"};

// Times c calls of fnWork(k), k cycling through the direct buffers.
template <class TWork>
HRESULT TimeDirect(const CDirectBuffers& buffers, LONG c, LONGLONG* pllTicks, TWork fnWork)
{
    // A failed call clears this flag but does not end the loop, so the time covers c calls
    // whatever they return.
    BOOL bAllOk = TRUE;
    LONG k = 0;
    const LONG cBuffers = buffers.Count();
    const LONGLONG llStart = BenchNow();
    for (LONG i = 0; i < c; ++i)
    {
        if (!fnWork(k)) bAllOk = FALSE;
        // Wraps by comparison, which keeps a division out of the timed loop. With 3 buffers k runs
        // 0, 1, 2, 0.
        if (++k == cBuffers) k = 0;
    }
    *pllTicks = BenchNow() - llStart;
    return bAllOk ? S_OK : E_FAIL;
}

}  // namespace

CPlotSizeRig::CPlotSizeRig() : m_cFrames(0), m_cBuffers(0), m_InPlace(CBenchFactory::KIND_GAIN) {}

HRESULT CPlotSizeRig::Init(LONG cFrames, LONG cBuffers)
{
    m_cFrames = cFrames;
    m_cBuffers = cBuffers;
    IBaseFilter* apMiddle[kGraphs] = {};
    // The initialisers stand in EContender order. The last graph has no filter to create, so its
    // pointer stays null and its S_OK lets Init below join the source straight to the sink.
    HRESULT ahr[kGraphs] = {CreateWrapper(&m_InPlace, &apMiddle[OURS_INPLACE]),
                            CreateBufToBufFilter(&m_BufToBuf, &apMiddle[OURS_BUFTOBUF]),
                            CreateAsyncFilter(&m_Async, &apMiddle[OURS_ASYNC]),
                            CreateDmoWrapper(&apMiddle[PEER]), S_OK};
    HRESULT hrAll = S_OK;
    for (int i = 0; i < kGraphs; ++i)
    {
        if (SUCCEEDED(ahr[i])) ahr[i] = m_aGraph[i].Init(apMiddle[i], cFrames, cBuffers, FALSE);
        // The creation reference is dropped whether or not the graph was built, so nothing is left
        // to release on the error path.
        if (apMiddle[i] != nullptr) apMiddle[i]->Release();
        if (FAILED(ahr[i]))
        {
            Fail(g_apGraphWhat[i], ahr[i]);
            // The loop goes on after a failure so that each broken graph gets its own message; the
            // last failure is the one returned.
            hrAll = ahr[i];
        }
    }
    if (FAILED(hrAll)) return hrAll;
    const HRESULT hr = m_Buffers.Init(cFrames);
    if (FAILED(hr)) Fail("direct buffers", hr);
    return hr;
}

void CPlotSizeRig::AddContenders(std::vector<FnContender>* pContenders)
{
    for (int i = 0; i < kGraphs; ++i)
    {
        CBenchGraph* pGraph = &m_aGraph[i];
        // The count argument is ignored because the graph got its buffer count in Init.
        pContenders->push_back([pGraph](LONG, LONGLONG* p) { return pGraph->RunOnce(p); });
    }
    // The lambdas below capture raw pointers into this rig and a copy of the frame count, so they
    // must not be called once the rig is gone.
    const CDirectBuffers* pBuffers = &m_Buffers;
    const LONG cFrames = m_cFrames;
    IInPlaceProcessor* pInPlace = m_InPlace.LastProcessor();
    pContenders->push_back(
        [pBuffers, pInPlace, cFrames](LONG c, LONGLONG* p)
        {
            return TimeDirect(*pBuffers, c, p,
                              [&](LONG k)
                              { return pInPlace->ProcessInPlace(pBuffers->Input(k), cFrames); });
        });
    CBenchBufToBufProcessor* pBufToBuf = m_BufToBuf.LastProcessor();
    pContenders->push_back(
        [pBuffers, pBufToBuf, cFrames](LONG c, LONGLONG* p)
        {
            return TimeDirect(*pBuffers, c, p,
                              [&](LONG k)
                              {
                                  // The call needs somewhere to put the written count; the timing
                                  // looks only at success.
                                  LONG cWritten = 0;
                                  return pBufToBuf->ProcessBuffers(pBuffers->Input(k), cFrames,
                                                                   pBuffers->Output(k), cFrames,
                                                                   &cWritten);
                              });
        });
    CBenchAsyncProcessor* pAsync = m_Async.LastProcessor();
    pContenders->push_back(
        [pBuffers, pAsync](LONG c, LONGLONG* p)
        {
            return TimeDirect(
                *pBuffers, c, p,
                [&](LONG k)
                { return pAsync->DirectWork(pBuffers->InputSample(k), pBuffers->Output(k)); });
        });
}

void CPlotSizeRig::ReportSplits() const
{
    // With 100 buffers sent, a graph whose sink counted 200 samples gets a note, since its time
    // then includes more deliveries than its neighbours'.
    for (int i = 0; i < kGraphs; ++i)
        if (m_aGraph[i].LastReceived() != m_cBuffers)
            std::printf("# note %ld frames, %s: %ld samples reached the sink for %ld buffers\n",
                        static_cast<long>(m_cFrames), g_apGraphWhat[i],
                        static_cast<long>(m_aGraph[i].LastReceived()),
                        static_cast<long>(m_cBuffers));
    CBenchAsyncProcessor* pAsync = m_Async.LastProcessor();
    if (pAsync != nullptr && pAsync->Failures() != 0)
        std::printf("# note %ld frames: %ld asynchronous deliveries failed\n",
                    static_cast<long>(m_cFrames), static_cast<long>(pAsync->Failures()));
}
