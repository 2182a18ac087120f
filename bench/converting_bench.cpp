// Measures the buffer-to-buffer and asynchronous filter paths against direct calls of the
// same processor work on the same buffers, the contenders interleaved in rounds, and
// prints "ratio NAME VALUE" lines (medians of the per-round ratios) each followed by the
// nanoseconds per buffer behind it. The sink insists on a cheap allocator of its own, so
// the figures hold our path and not an allocator's. Options: --rounds N.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "streams.h"

#include "ComScope.h"
#include "benchclock.h"
#include "benchformat.h"
#include "benchreport.h"
#include "benchrounds.h"
#include "cheapallocator.h"
#include "convertingcreate.h"
#include "convertprocessors.h"
#include "receiverig.h"

namespace
{

struct SOptions
{
    int cRounds = 601;
};

// The rig around the filter with the cheap allocator on its output; the data pointers of
// the rig's input samples and of the allocator's buffers, for the direct contender.
struct SConvertingRig
{
    CReceiveRig m_Rig;
    CCheapAllocator* m_pAllocator = nullptr;
    std::vector<BYTE*> m_Inputs;

    ~SConvertingRig()
    {
        m_Rig.Teardown();
        if (m_pAllocator != nullptr) m_pAllocator->Release();
    }

    HRESULT Init(IBaseFilter* pFilter, LONG cFrames)
    {
        HRESULT hr = CCheapAllocator::Create(&m_pAllocator);
        if (SUCCEEDED(hr)) hr = m_Rig.Init(pFilter, cFrames, m_pAllocator);
        if (FAILED(hr)) return hr;
        for (LONG i = 0; i < m_Rig.HeldCount(); ++i)
        {
            BYTE* p = nullptr;
            hr = m_Rig.HeldSample(i)->GetPointer(&p);
            if (FAILED(hr)) return hr;
            m_Inputs.push_back(p);
        }
        // Committed by the pause: the filter's output draws from it.
        return m_pAllocator->Buffer(0) != nullptr ? S_OK : VFW_E_NOT_COMMITTED;
    }

    BYTE* Output(LONG i) const
    {
        ALLOCATOR_PROPERTIES props = {};
        m_pAllocator->GetProperties(&props);
        return m_pAllocator->Buffer(i % props.cBuffers);
    }

    // Prints what went where in the runs, so that a figure that skipped its work shows.
    void Report(const char* pName) const
    {
        std::printf("# %s: %ld output samples from the sink's allocator\n", pName,
                    static_cast<long>(m_pAllocator->Handed()));
    }
};

// The filter path (contender 0) and its floor (1) in interleaved rounds; false after
// reporting a failure.
bool RunContenders(const SOptions& opt, const std::vector<FnContender>& contenders,
                   const char* pName, std::vector<std::vector<double>>* pNs)
{
    const LONG cBatch = CalibrateBatch(contenders[0], g_dNsPerBatch);
    const HRESULT hr = RunRounds(contenders, cBatch, opt.cRounds, pNs);
    if (FAILED(hr))
    {
        Fail(pName, hr);
        return false;
    }
    return true;
}

void AddPathFigure(const SConvertingRig& rig, const std::vector<std::vector<double>>& ns,
                   const char* pName, double dGoal)
{
    rig.Report(pName);
    std::printf("# %s: median extra time of the filter path %.1f ns per buffer\n", pName,
                MedianDifference(ns[0], ns[1]));
    AddFigure(pName, MedianRatio(ns[0], ns[1]), Median(ns[0]), Median(ns[1]), dGoal, true);
}

void MeasureBufToBufVsDirect(const SOptions& opt, LONG cFrames, const char* pName, double dGoal)
{
    CBenchBufToBufFactory factory;
    IBaseFilter* pFilter = nullptr;
    HRESULT hr = CreateBufToBufFilter(&factory, &pFilter);
    if (FAILED(hr)) return Fail("create buffer-to-buffer filter", hr);
    SConvertingRig rig;
    hr = rig.Init(pFilter, cFrames);
    pFilter->Release();
    if (FAILED(hr)) return Fail("connect buffer-to-buffer filter", hr);
    CBenchBufToBufProcessor* pProcessor = factory.LastProcessor();
    const LONG cCapacity = rig.m_pAllocator->BufferSize() / g_cbBenchFrame;
    const LONG cInputs = static_cast<LONG>(rig.m_Inputs.size());

    std::vector<FnContender> contenders = {
        [&rig](LONG c, LONGLONG* p) { return rig.m_Rig.TimeReceive(c, p); },
        [&rig, pProcessor, cFrames, cCapacity, cInputs](LONG c, LONGLONG* p)
        {
            BOOL bAllOk = TRUE;
            LONG k = 0;
            LONG cWritten = 0;
            const LONGLONG llStart = BenchNow();
            for (LONG i = 0; i < c; ++i)
            {
                cWritten = cCapacity;
                if (!pProcessor->ProcessBuffers(rig.m_Inputs[k], cFrames, rig.Output(i), cCapacity,
                                                &cWritten))
                    bAllOk = FALSE;
                if (++k == cInputs) k = 0;
            }
            *p = BenchNow() - llStart;
            return bAllOk ? S_OK : E_FAIL;
        },
    };
    std::vector<std::vector<double>> ns;
    if (RunContenders(opt, contenders, pName, &ns)) AddPathFigure(rig, ns, pName, dGoal);
}

void MeasureAsyncVsDirect(const SOptions& opt, LONG cFrames, const char* pName, double dGoal)
{
    CBenchAsyncFactory factory;
    IBaseFilter* pFilter = nullptr;
    HRESULT hr = CreateAsyncFilter(&factory, &pFilter);
    if (FAILED(hr)) return Fail("create asynchronous filter", hr);
    SConvertingRig rig;
    hr = rig.Init(pFilter, cFrames);
    pFilter->Release();
    if (FAILED(hr)) return Fail("connect asynchronous filter", hr);
    CBenchAsyncProcessor* pProcessor = factory.LastProcessor();
    const LONG cInputs = rig.m_Rig.HeldCount();

    std::vector<FnContender> contenders = {
        [&rig](LONG c, LONGLONG* p) { return rig.m_Rig.TimeReceive(c, p); },
        [&rig, pProcessor, cInputs](LONG c, LONGLONG* p)
        {
            BOOL bAllOk = TRUE;
            LONG k = 0;
            const LONGLONG llStart = BenchNow();
            for (LONG i = 0; i < c; ++i)
            {
                if (!pProcessor->DirectWork(rig.m_Rig.HeldSample(k), rig.Output(i))) bAllOk = FALSE;
                if (++k == cInputs) k = 0;
            }
            *p = BenchNow() - llStart;
            return bAllOk ? S_OK : E_FAIL;
        },
    };
    std::vector<std::vector<double>> ns;
    if (!RunContenders(opt, contenders, pName, &ns)) return;
    if (pProcessor->Failures() != 0)
        std::printf("# note %s: %ld deliveries failed\n", pName,
                    static_cast<long>(pProcessor->Failures()));
    AddPathFigure(rig, ns, pName, dGoal);
}

bool ParseOptions(int argc, char** argv, SOptions* pOpt)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            pOpt->cRounds = std::atoi(argv[++i]);
        else
            return false;
    }
    return pOpt->cRounds > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    SOptions opt;
    if (!ParseOptions(argc, argv, &opt))
    {
        std::fprintf(stderr, "usage: converting_bench [--rounds N]\n");
        return 2;
    }
    CComScope com;
    if (FAILED(com.Result())) return 1;
    MeasureBufToBufVsDirect(opt, 441, "buftobuf_vs_direct_441", 1.15);
    MeasureBufToBufVsDirect(opt, 4096, "buftobuf_vs_direct_4096", 1.03);
    MeasureAsyncVsDirect(opt, 441, "async_vs_direct_441", 1.25);
    PrintGoals();
    return FailureCount() == 0 ? 0 : 1;
}
