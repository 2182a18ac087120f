// The contenders of the picture at one buffer size: our three filter kinds, the DMO
// Wrapper Filter and nothing, each in a graph of its own, and each kind's processor work
// called directly.
#pragma once

#include <vector>

#include "streams.h"

#include "benchfactory.h"
#include "benchgraph.h"
#include "benchrounds.h"
#include "convertprocessors.h"
#include "directbuffers.h"

class CPlotSizeRig
{
public:
    // The contenders in the order AddContenders appends them; a kind's graph is
    // OURS_INPLACE + k and its direct work OWN_INPLACE + k, k in kind order.
    enum EContender
    {
        OURS_INPLACE,
        OURS_BUFTOBUF,
        OURS_ASYNC,
        PEER,
        ENDS,
        OWN_INPLACE,
        OWN_BUFTOBUF,
        OWN_ASYNC,
        CONTENDER_COUNT
    };
    static const int kKinds = 3;

    CPlotSizeRig();
    CPlotSizeRig(const CPlotSizeRig&) = delete;
    CPlotSizeRig& operator=(const CPlotSizeRig&) = delete;

    // Builds the graphs (cBuffers cFrames-frame buffers a run) and the direct buffers;
    // prints what failed. The gain DMO must be registered.
    HRESULT Init(LONG cFrames, LONG cBuffers);
    // Appends CONTENDER_COUNT contenders, valid while the rig lives.
    void AddContenders(std::vector<FnContender>* pContenders);
    // Prints a note for every graph whose sink got another number of samples than the
    // buffers sent in the last run, and for failed asynchronous deliveries.
    void ReportSplits() const;

private:
    static const int kGraphs = ENDS + 1;

    LONG m_cFrames;
    LONG m_cBuffers;
    CBenchFactory m_InPlace;
    CBenchBufToBufFactory m_BufToBuf;
    CBenchAsyncFactory m_Async;
    CBenchGraph m_aGraph[kGraphs];
    CDirectBuffers m_Buffers;
};
