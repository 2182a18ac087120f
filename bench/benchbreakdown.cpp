// Step costs of the in-place path.
#include "benchbreakdown.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "streams.h"

#include "InPlaceFilter.h"

#include "bareinplacefilter.h"
#include "benchclock.h"
#include "benchcreate.h"
#include "benchfactory.h"
#include "benchreport.h"
#include "benchrounds.h"
#include "receiverig.h"

namespace
{

// The median keeps one disturbed round from moving the figure: rounds of 5, 7 and 100 ns print
// 7.0. Median works on its own copy, so the caller's rounds keep their order, and a contender
// without rounds prints 0.0.
void PrintBreakdownLine(const char* pName, const std::vector<double>& ns)
{
    std::printf("ns breakdown_%s %.1f\n", pName, Median(ns));
}

// One batch of the rig's Receive calls on a thread started for it, as a graph's source
// starts its streaming thread on every run; only the calls are timed.
struct SThreadBatch
{
    CReceiveRig* m_pRig;
    LONG m_cBuffers;
    LONGLONG m_llTicks;
    // Carries the result of TimeReceive back to the starter; the thread's own exit code is not
    // used for it.
    HRESULT m_hr;
};

// Fills the caller's batch without a lock: the starter reads it only after the thread has ended.
DWORD WINAPI RunThreadBatch(void* pv)
{
    SThreadBatch* pBatch = static_cast<SThreadBatch*>(pv);
    pBatch->m_hr = pBatch->m_pRig->TimeReceive(pBatch->m_cBuffers, &pBatch->m_llTicks);
    return 0;
}

// Has the shape of a contender once the rig is bound. The ticks are taken inside the thread, so
// starting it and waiting for it stay outside the figure, while whatever a fresh thread makes
// slower in its first calls is spread over the batch.
HRESULT TimeReceiveOnNewThread(CReceiveRig* pRig, LONG cBuffers, LONGLONG* pllTicks)
{
    // Lives on this stack frame while the thread writes to it, so the function must not return
    // before the thread has ended.
    SThreadBatch batch = {pRig, cBuffers, 0, E_FAIL};
    HANDLE hThread = CreateThread(nullptr, 0, RunThreadBatch, &batch, 0, nullptr);
    // GetLastError has to be read before any other call can overwrite it. The caller's tick count
    // stays unset on this path.
    if (hThread == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    // The infinite wait is what makes both the stack-held batch and the unlocked reads below
    // valid.
    WaitForSingleObject(hThread, INFINITE);
    CloseHandle(hThread);
    *pllTicks = batch.m_llTicks;
    return batch.m_hr;
}

// A contender with the name its line is printed under.
struct SNamedContender
{
    // Not owned; the names here are string literals. RunAndPrint also finds the calibrating
    // contender by this text, so renaming a step means changing the matching argument too.
    const char* m_pName;
    // Runs the step the given number of times, stores the ticks taken and returns a failure code
    // if the step could not be measured.
    FnContender m_fn;
};

// Runs the contenders in interleaved rounds, each batch as long as the calibrating
// contender's takes g_dNsPerBatch, and prints one line per contender.
HRESULT RunAndPrint(const std::vector<SNamedContender>& named, const char* pCalibrating,
                    int cRounds)
{
    // Filled in the order of the named list, so that index i means the same contender in the
    // contenders, in the rounds' results and in the names.
    std::vector<FnContender> contenders;
    // A calibrating name that matches no entry leaves the first contender in charge. The list must
    // hold at least one entry, since this index is used unconditionally.
    size_t iCalibrating = 0;
    for (size_t i = 0; i < named.size(); ++i)
    {
        contenders.push_back(named[i].m_fn);
        if (std::strcmp(named[i].m_pName, pCalibrating) == 0) iCalibrating = i;
    }
    // One call count serves all contenders, so a step ten times slower than the calibrating one
    // also runs ten times longer per batch.
    const LONG cBatch = CalibrateBatch(contenders[iCalibrating], g_dNsPerBatch);
    std::vector<std::vector<double>> ns;
    const HRESULT hr = RunRounds(contenders, cBatch, cRounds, &ns);
    // Nothing is printed when a round fails; a partial set of lines would look like a complete
    // run.
    if (FAILED(hr)) return hr;
    for (size_t i = 0; i < ns.size() && i < named.size(); ++i)
    {
        PrintBreakdownLine(named[i].m_pName, ns[i]);
    }
    return S_OK;
}

// The same Receive on this thread and on a new thread per batch, in rounds of their own
// so that the thread starts do not disturb the steps above.
void MeasureThreadSteps(CReceiveRig* pRig, int cRounds)
{
    // Both contenders drive the same rig, so their lines differ only by the thread the calls run
    // on.
    const std::vector<SNamedContender> contenders = {
        {"receive_ours_null_processor_this_thread",
         [pRig](LONG c, LONGLONG* p) { return pRig->TimeReceive(c, p); }},
        {"receive_ours_null_processor_new_thread",
         [pRig](LONG c, LONGLONG* p) { return TimeReceiveOnNewThread(pRig, c, p); }},
    };
    // Calibrated on this thread, so that thread starts have no say in the batch length.
    const HRESULT hr = RunAndPrint(contenders, "receive_ours_null_processor_this_thread", cRounds);
    if (FAILED(hr)) return Fail("breakdown on a new thread", hr);
}

// What the steps are measured on: our in-place filter at 441 and 4096 frames and the bare
// one at 441, each in a receive rig, the platform's allocator, and one sample of ours.
struct SBreakdownSubjects
{
    CReceiveRig m_rigOurs;
    CReceiveRig m_rigOursLarge;
    CReceiveRig m_rigBare;
    // Set by InitAllocator only once the commit has succeeded, so a non-null pointer means there
    // is a commit to undo.
    IMemAllocator* m_pAlloc = nullptr;  // owned; committed
    IMediaSample* m_pSample = nullptr;  // held by m_rigOurs
    CCritSec m_cs;
    volatile LONG m_lSink = 0;  // keeps the measured reads from being dropped

    SBreakdownSubjects() = default;
    // A copy would hold the same allocator pointer without a reference of its own, and the two
    // destructors would release it twice.
    SBreakdownSubjects(const SBreakdownSubjects&) = delete;
    SBreakdownSubjects& operator=(const SBreakdownSubjects&) = delete;
    ~SBreakdownSubjects()
    {
        // Null when set-up ended before the allocator was ready. The sample is not released here,
        // because it is only borrowed from its rig.
        if (m_pAlloc == nullptr) return;
        m_pAlloc->Decommit();
        m_pAlloc->Release();
    }
};

// Each step runs only if those before it succeeded, so the first failure falls through to the
// releases and is returned. The sample is taken last, because a rig has one to give only after
// Init.
HRESULT InitRigs(CBenchFactory* pFactory, SBreakdownSubjects* pSubjects)
{
    IBaseFilter* pOurs = nullptr;
    IBaseFilter* pBare = nullptr;
    IBaseFilter* pOursLarge = nullptr;
    HRESULT hr = CreateWrapper(pFactory, &pOurs);
    if (SUCCEEDED(hr)) hr = CreateWrapper(pFactory, &pOursLarge);
    if (SUCCEEDED(hr)) hr = CreateBare(&pBare);
    if (SUCCEEDED(hr)) hr = pSubjects->m_rigOurs.Init(pOurs, 441);
    if (SUCCEEDED(hr)) hr = pSubjects->m_rigOursLarge.Init(pOursLarge, 4096);
    if (SUCCEEDED(hr)) hr = pSubjects->m_rigBare.Init(pBare, 441);
    // These drop the creation references on success and failure alike; the null tests cover
    // filters that were never created. Later steps reach the filters through the rigs, which must
    // keep them alive.
    if (pOurs != nullptr) pOurs->Release();
    if (pOursLarge != nullptr) pOursLarge->Release();
    if (pBare != nullptr) pBare->Release();
    if (SUCCEEDED(hr)) pSubjects->m_pSample = pSubjects->m_rigOurs.HeldSample(0);
    return hr;
}

// The platform's memory allocator with four buffers of 441 stereo 16-bit frames,
// committed; false after printing the failure.
bool InitAllocator(SBreakdownSubjects* pSubjects)
{
    IMemAllocator* pAlloc = nullptr;
    // COM must already be initialised on the calling thread.
    HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IMemAllocator, reinterpret_cast<void**>(&pAlloc));
    if (FAILED(hr))
    {
        Fail("create memory allocator", hr);
        return false;
    }
    // In order: buffer count, bytes per buffer, alignment and prefix. 441 frames of 2 channels at
    // 2 bytes each make 441 * 4 = 1764 bytes.
    ALLOCATOR_PROPERTIES want = {4, 441 * 4, 16, 0}, got = {};
    hr = pAlloc->SetProperties(&want, &got);
    // The properties come first, since a committed allocator refuses to change them; without the
    // commit, GetBuffer would fail.
    if (SUCCEEDED(hr)) hr = pAlloc->Commit();
    if (FAILED(hr))
    {
        // The subjects do not own the allocator yet, so their destructor would not release it.
        pAlloc->Release();
        Fail("commit memory allocator", hr);
        return false;
    }
    pSubjects->m_pAlloc = pAlloc;
    return true;
}

// The filters' own work: Transform called directly, Receive through the input pin, and
// the sink's Receive alone.
void AddFilterSteps(SBreakdownSubjects& s, std::vector<SNamedContender>* pSteps)
{
    // The casts are unchecked and rely on InitRigs having put a CreateWrapper filter into this rig
    // and a CreateBare filter into the other.
    CInPlaceFilter* pOursFilter = static_cast<CInPlaceFilter*>(s.m_rigOurs.Filter());
    CBareInPlaceFilter* pBareFilter = static_cast<CBareInPlaceFilter*>(s.m_rigBare.Filter());
    IMediaSample* pSample = s.m_pSample;
    // This call comes from outside Receive, so ReceivedProperties gives the filter null here,
    // unlike in a Receive that passes its sample on uncopied.
    pSteps->push_back({"transform_ours_null_processor", [pOursFilter, pSample](LONG c, LONGLONG* p)
                       {
                           // OR-ing the results keeps a failure without a branch per call: the
                           // sign bit, once set by a code such as 0x80004005, stays set. Different
                           // codes blend, so only success or failure can be read from the sum.
                           HRESULT hrAll = S_OK;
                           const LONGLONG llStart = BenchNow();
                           for (LONG i = 0; i < c; ++i) hrAll |= pOursFilter->Transform(pSample);
                           *p = BenchNow() - llStart;
                           return hrAll;
                       }});
    // The bare Transform leaves the sample alone, so this line shows roughly what the loop and the
    // call cost by themselves.
    pSteps->push_back({"transform_bare_filter", [pBareFilter, pSample](LONG c, LONGLONG* p)
                       {
                           HRESULT hrAll = S_OK;
                           const LONGLONG llStart = BenchNow();
                           for (LONG i = 0; i < c; ++i) hrAll |= pBareFilter->Transform(pSample);
                           *p = BenchNow() - llStart;
                           return hrAll;
                       }});
    // The steps capture pointers into the subjects, which must therefore outlive the step list.
    CReceiveRig* pOurs = &s.m_rigOurs;
    CReceiveRig* pOursLarge = &s.m_rigOursLarge;
    CReceiveRig* pBare = &s.m_rigBare;
    pSteps->push_back({"receive_ours_null_processor",
                       [pOurs](LONG c, LONGLONG* p) { return pOurs->TimeReceive(c, p); }});
    // 4096 frames are about 9.3 times 441, so comparing this line with the one before separates
    // the cost that grows with the buffer from the fixed cost per call.
    pSteps->push_back({"receive_ours_null_processor_4096", [pOursLarge](LONG c, LONGLONG* p)
                       { return pOursLarge->TimeReceive(c, p); }});
    pSteps->push_back(
        {"receive_bare_filter", [pBare](LONG c, LONGLONG* p) { return pBare->TimeReceive(c, p); }});
    // The receive lines of the same rig include this downstream share; subtracting it leaves the
    // filter's part.
    pSteps->push_back({"receive_sink_alone",
                       [pOurs](LONG c, LONGLONG* p) { return pOurs->TimeSinkReceive(c, p); }});
}

// The QueryInterface and Release of IMediaSample2 alone, and its properties read
// through an interface already held.
void AddSampleQuerySteps(IMediaSample* pSample, volatile LONG* pSink,
                         std::vector<SNamedContender>* pSteps)
{
    // The volatile count gives every pass a visible effect, and its read and write are part of the
    // figure.
    pSteps->push_back({"sample_query_release", [pSample, pSink](LONG c, LONGLONG* p)
                       {
                           const LONGLONG llStart = BenchNow();
                           for (LONG i = 0; i < c; ++i)
                           {
                               IMediaSample2* pSample2 = nullptr;
                               if (SUCCEEDED(pSample->QueryInterface(
                                       IID_IMediaSample2, reinterpret_cast<void**>(&pSample2))))
                               {
                                   *pSink = *pSink + 1;
                                   pSample2->Release();
                               }
                           }
                           *p = BenchNow() - llStart;
                           return S_OK;
                       }});
    pSteps->push_back({"sample_properties", [pSample, pSink](LONG c, LONGLONG* p)
                       {
                           // Queried before the clock starts and released after it stops, so that
                           // only GetProperties is timed. On failure the function leaves before
                           // any ticks are stored.
                           IMediaSample2* pSample2 = nullptr;
                           if (FAILED(pSample->QueryInterface(IID_IMediaSample2,
                                                              reinterpret_cast<void**>(&pSample2))))
                               return E_NOINTERFACE;
                           const LONGLONG llStart = BenchNow();
                           for (LONG i = 0; i < c; ++i)
                           {
                               // Cleared in every pass, as in sample_query_properties_release, so
                               // both lines carry the same clearing cost and can be compared.
                               AM_SAMPLE2_PROPERTIES props = {};
                               pSample2->GetProperties(sizeof(props),
                                                       reinterpret_cast<BYTE*>(&props));
                               *pSink = *pSink + props.lActual;
                           }
                           *p = BenchNow() - llStart;
                           pSample2->Release();
                           return S_OK;
                       }});
}

// Reading a sample: its pointer and length, its properties through IMediaSample2 with
// and without the QueryInterface and Release around them, and the QueryInterface alone.
void AddSampleSteps(SBreakdownSubjects& s, std::vector<SNamedContender>* pSteps)
{
    IMediaSample* pSample = s.m_pSample;
    volatile LONG* pSink = &s.m_lSink;
    pSteps->push_back({"sample_pointer_and_length", [pSample, pSink](LONG c, LONGLONG* p)
                       {
                           const LONGLONG llStart = BenchNow();
                           for (LONG i = 0; i < c; ++i)
                           {
                               BYTE* pb = nullptr;
                               pSample->GetPointer(&pb);
                               *pSink = *pSink + pSample->GetActualDataLength() +
                                        (pb != nullptr ? 1 : 0);
                           }
                           *p = BenchNow() - llStart;
                           return S_OK;
                       }});
    // The whole sequence in one pass; it can be held against the sum of sample_query_release and
    // sample_properties, which time its parts.
    pSteps->push_back({"sample_query_properties_release", [pSample, pSink](LONG c, LONGLONG* p)
                       {
                           const LONGLONG llStart = BenchNow();
                           for (LONG i = 0; i < c; ++i)
                           {
                               IMediaSample2* pSample2 = nullptr;
                               if (SUCCEEDED(pSample->QueryInterface(
                                       IID_IMediaSample2, reinterpret_cast<void**>(&pSample2))))
                               {
                                   AM_SAMPLE2_PROPERTIES props = {};
                                   pSample2->GetProperties(sizeof(props),
                                                           reinterpret_cast<BYTE*>(&props));
                                   *pSink = *pSink + props.lActual;
                                   pSample2->Release();
                               }
                           }
                           *p = BenchNow() - llStart;
                           return S_OK;
                       }});
    AddSampleQuerySteps(pSample, pSink, pSteps);
}

// One counter read, and the platform allocator's GetBuffer and Release pair.
void AddClockAndAllocatorSteps(IMemAllocator* pAlloc, std::vector<SNamedContender>* pSteps)
{
    // Also tells how much the clock disturbs the other steps: the two readings around a batch of
    // 1000 calls add about one read's cost to the whole batch.
    pSteps->push_back({"one_counter_read", [](LONG c, LONGLONG* p)
                       {
                           LARGE_INTEGER li;
                           const LONGLONG llStart = BenchNow();
                           for (LONG i = 0; i < c; ++i) QueryPerformanceCounter(&li);
                           *p = BenchNow() - llStart;
                           return S_OK;
                       }});
    // Far slower than the rest: a fraction of the batch, scaled up.
    pSteps->push_back({"allocator_get_and_release", [pAlloc](LONG c, LONGLONG* p)
                       {
                           // At least 8 pairs are run: c = 10000 gives n = 39, while c = 1000
                           // gives 3 and is raised to 8. The ticks are then scaled to c calls,
                           // multiplying before dividing to keep the fraction: 3901 ticks for 39
                           // pairs become 1000256, where dividing first would give 1000000.
                           const LONG n = c / 256 > 8 ? c / 256 : 8;
                           const LONGLONG llStart = BenchNow();
                           for (LONG i = 0; i < n; ++i)
                           {
                               // Each buffer goes back before the next is requested, so GetBuffer,
                               // which would block while none is free, finds one on every pass.
                               IMediaSample* pBuffer = nullptr;
                               if (FAILED(pAlloc->GetBuffer(&pBuffer, nullptr, nullptr, 0)))
                                   return E_FAIL;
                               pBuffer->Release();
                           }
                           *p = (BenchNow() - llStart) * c / n;
                           return S_OK;
                       }});
}

// What the path's steps cost beside: a 32-bit division, a sample's times and
// discontinuity flag, a critical section, a counter read, and the platform allocator's
// GetBuffer and Release.
void AddPlatformSteps(SBreakdownSubjects& s, std::vector<SNamedContender>* pSteps)
{
    IMediaSample* pSample = s.m_pSample;
    volatile LONG* pSink = &s.m_lSink;
    pSteps->push_back({"divide_32bit", [pSink](LONG c, LONGLONG* p)
                       {
                           // Volatile, so the compiler has to load the divisor and divide; a known
                           // 4 could become a shift.
                           volatile LONG lDivisor = 4;
                           LONG lDividend = 1764;
                           const LONGLONG llStart = BenchNow();
                           // Every quotient feeds the next division, so they cannot overlap and
                           // the line shows the full latency plus one addition. The dividend stays
                           // small: 1764 becomes 2205, 2315, 2342, 2349 and then settles at 2351.
                           for (LONG i = 0; i < c; ++i) lDividend = lDividend / lDivisor + 1764;
                           *p = BenchNow() - llStart;
                           *pSink = *pSink + lDividend;
                           return S_OK;
                       }});
    pSteps->push_back({"sample_time_and_discontinuity", [pSample, pSink](LONG c, LONGLONG* p)
                       {
                           const LONGLONG llStart = BenchNow();
                           for (LONG i = 0; i < c; ++i)
                           {
                               // GetTime returns S_OK only if the sample has both times; a sample
                               // with just a start time yields another success code and is not
                               // counted.
                               REFERENCE_TIME tStart = 0, tStop = 0;
                               *pSink =
                                   *pSink + (pSample->GetTime(&tStart, &tStop) == S_OK ? 1 : 0);
                               *pSink = *pSink + (pSample->IsDiscontinuity() == S_OK ? 1 : 0);
                           }
                           *p = BenchNow() - llStart;
                           return S_OK;
                       }});
    // No other step takes this lock, so the figure is for entering and leaving without waiting.
    CCritSec* pcs = &s.m_cs;
    pSteps->push_back({"critical_section_enter_leave", [pcs](LONG c, LONGLONG* p)
                       {
                           const LONGLONG llStart = BenchNow();
                           for (LONG i = 0; i < c; ++i)
                           {
                               pcs->Lock();
                               pcs->Unlock();
                           }
                           *p = BenchNow() - llStart;
                           return S_OK;
                       }});
    // Needs the committed allocator, so InitAllocator must have succeeded before the steps are
    // built.
    AddClockAndAllocatorSteps(s.m_pAlloc, pSteps);
}

}  // namespace

// Builds the rigs and the allocator first, because the steps take their pointers from them, then
// runs all steps together in one set of rounds and the thread comparison in a second. Any failure
// is printed and ends the breakdown there.
void MeasureBreakdown(int cRounds)
{
    // Declared before the subjects and so destroyed after them, which keeps the factory alive for
    // as long as the rigs exist.
    CBenchFactory factory(CBenchFactory::KIND_NULL);
    SBreakdownSubjects subjects;
    HRESULT hr = InitRigs(&factory, &subjects);
    if (FAILED(hr)) return Fail("breakdown set-up", hr);
    // Returns without a message, since InitAllocator has already printed the failure.
    if (!InitAllocator(&subjects)) return;
    std::vector<SNamedContender> steps;
    AddFilterSteps(subjects, &steps);
    AddSampleSteps(subjects, &steps);
    AddPlatformSteps(subjects, &steps);
    // The name must match the one given in AddFilterSteps; otherwise the batch length would be
    // taken from the first step in the list.
    hr = RunAndPrint(steps, "receive_ours_null_processor", cRounds);
    if (FAILED(hr)) return Fail("breakdown", hr);
    MeasureThreadSteps(&subjects.m_rigOurs, cRounds);
}
