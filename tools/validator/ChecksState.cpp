// The state checks: round trips, invalid streams, and state access from another
// thread while the filter streams.
#include <process.h>

#include <algorithm>
#include <atomic>
#include <cwchar>

#include "ComPtr.h"
#include "Console.h"
#include "ValidatorChecks.h"

namespace
{
// Given to StreamOnce by the round-trip and invalid-stream checks. The check that streams while a
// second thread works on the state passes 30000 instead, since its streams hold four seconds of
// audio.
const DWORD kRunTimeoutMs = 15000;
// Subtracted from state sizes to get the length of the body. Each such subtraction comes after a
// test that the size is at least this large, because size_t would wrap to a huge length otherwise.
const size_t kHeaderBytes = 24;  // the version header before the plug-in's block

// Takes the sample format from base and overrides the signal, the seed and the lengths: 20000
// frames in buffers of 500 make 40 buffers.
CPushSource::Config NoiseConfig(const CPushSource::Config& base, unsigned uSeed)
{
    CPushSource::Config config = base;
    config.m_eSignal = CPushSource::SignalNoise;
    config.m_uNoiseSeed = uSeed;
    config.m_cFramesPerBuffer = 500;
    config.m_llTotalFrames = 20000;
    return config;
}

// Draws one value from the shared generator per byte and keeps its low eight bits. A different cb
// therefore shifts every later draw from ctx.m_random. Zero gives an empty vector.
std::vector<BYTE> RandomBytes(SCheckContext& ctx, size_t cb)
{
    std::vector<BYTE> bytes(cb);
    for (BYTE& b : bytes) b = static_cast<BYTE>(ctx.m_random());
    return bytes;
}

// Reports the failure itself, so callers just return on false. On success the caller's TComPtr
// holds the filter.
bool MakeFilter(SCheckContext& ctx, const wchar_t* pName, TComPtr<IBaseFilter>* pFilter)
{
    const HRESULT hr = CreateClassObject(ctx, IID_IBaseFilter, pFilter->OutVoid());
    if (FAILED(hr))
    {
        ctx.m_pReport->Fail(pName, L"no filter can be made (0x%08lX)",
                            static_cast<unsigned long>(hr));
        return false;
    }
    return true;
}
}  // namespace

// Each round makes two new filters, carries the state of the first into the second and compares
// twice: the saved bytes, then the output for one common input. The first mismatch ends the check,
// so Pass is reported once, after all rounds.
void CheckStateRoundTrip(SCheckContext& ctx, const wchar_t* pName)
{
    CPushSource::Config base;
    if (!FindWorkingFormat(ctx, &base, true))
    {
        FailNoWorkingFormat(ctx, pName);
        return;
    }
    // Round 0 works on the state of a new filter as it is. With a single round no randomised state
    // is tried.
    const long cRounds = Scaled(ctx, 1, 6);
    long cRandomised = 0;
    for (long r = 0; r < cRounds; ++r)
    {
        TComPtr<IBaseFilter> pFirst;
        TComPtr<IBaseFilter> pSecond;
        if (!MakeFilter(ctx, pName, &pFirst) || !MakeFilter(ctx, pName, &pSecond)) return;
        std::vector<BYTE> saved;
        HRESULT hr = SaveState(pFirst.Get(), &saved);
        if (FAILED(hr) || saved.size() < kHeaderBytes)
        {
            ctx.m_pReport->Fail(pName, L"saving a new filter's state failed (0x%08lX)",
                                static_cast<unsigned long>(hr));
            return;
        }
        // A state that is only a header has no body to randomise, so it goes through the round
        // unchanged.
        if (r > 0 && saved.size() > kHeaderBytes)
        {
            // Another state: random bytes behind the header, kept only when accepted.
            std::vector<BYTE> random = saved;
            const std::vector<BYTE> body = RandomBytes(ctx, saved.size() - kHeaderBytes);
            // The body has exactly the length behind the header. For a saved state of 40 bytes, 16
            // random bytes fill offsets 24 to 39 and the header stays intact.
            std::copy(body.begin(), body.end(), random.begin() + kHeaderBytes);
            // The state is saved again after the load, so the later comparison uses what the
            // filter writes and not the raw random bytes, which it may store differently. If the
            // load is refused, the save is skipped and the bytes saved before stay in use.
            if (SUCCEEDED(LoadState(pFirst.Get(), random)) &&
                SUCCEEDED(SaveState(pFirst.Get(), &saved)))
            {
                ++cRandomised;
            }
        }
        // Loaded into the second filter, which has never held this state. Loading it back into the
        // first could hide a setting that is missing from the block.
        hr = LoadState(pSecond.Get(), saved);
        if (FAILED(hr))
        {
            ctx.m_pReport->Fail(pName,
                                L"round %ld: IPersistStream::Load of a new filter refused "
                                L"the state another one saved (0x%08lX, %ls). The rule: "
                                L"SetState returns TRUE for every block GetState wrote",
                                r + 1, static_cast<unsigned long>(hr), DescribeError(hr));
            return;
        }
        std::vector<BYTE> again;
        hr = SaveState(pSecond.Get(), &again);
        // Compares length and content, the header included.
        if (FAILED(hr) || again != saved)
        {
            ctx.m_pReport->Fail(pName,
                                L"round %ld: the reloaded state saves as other bytes "
                                L"(%u bytes before, %u after). The rule: GetState after "
                                L"SetState(block) writes the same block",
                                r + 1, static_cast<unsigned>(saved.size()),
                                static_cast<unsigned>(again.size()));
            return;
        }
        // The seed is drawn once per round and both runs share this config, so a difference in
        // output can't come from the input.
        const CPushSource::Config config = NoiseConfig(base, static_cast<unsigned>(ctx.m_random()));
        SOneRun first;
        SOneRun second;
        StreamOnce(ctx, pFirst.Get(), config, true, kRunTimeoutMs, -1, &first);
        StreamOnce(ctx, pSecond.Get(), config, true, kRunTimeoutMs, -1, &second);
        // The message describes the first run if that one failed, and the second only when the
        // first was clean.
        if (!first.m_outcome.Clean() || !second.m_outcome.Clean())
        {
            ctx.m_pReport->Fail(
                pName, L"round %ld: the stream failed: %ls", r + 1,
                (first.m_outcome.Clean() ? second : first).m_outcome.Describe().c_str());
            return;
        }
        if (first.m_data != second.m_data)
        {
            size_t iDiffer = 0;
            // Stops at the first unequal byte or at the end of the shorter output. With outputs of
            // 100 and 80 bytes that agree as far as both go, the reported position is 80.
            while (iDiffer < first.m_data.size() && iDiffer < second.m_data.size() &&
                   first.m_data[iDiffer] == second.m_data[iDiffer])
            {
                ++iDiffer;
            }
            ctx.m_pReport->Fail(pName,
                                L"round %ld: the same input through the same state gives "
                                L"other output (first difference at byte %u of %u). The "
                                L"rule: the state block holds every setting that changes "
                                L"the sound",
                                r + 1, static_cast<unsigned>(iDiffer),
                                static_cast<unsigned>(first.m_data.size()));
            return;
        }
    }
    // The randomised count can be 0 even after several rounds, when the filter took none of the
    // random bodies.
    ctx.m_pReport->Pass(pName,
                        L"%ld rounds (%ld with a randomised state): same bytes saved, "
                        L"same output",
                        cRounds, cRandomised);
}

// One filter goes through all the phases: truncated streams, random streams, then a real stream.
// The truncated ones must come first, because they are checked against the state saved at the
// start, and an accepted random stream may replace that state.
void CheckStateInvalid(SCheckContext& ctx, const wchar_t* pName)
{
    TComPtr<IBaseFilter> pFilter;
    if (!MakeFilter(ctx, pName, &pFilter)) return;
    std::vector<BYTE> good;
    HRESULT hr = SaveState(pFilter.Get(), &good);
    // The minimum size also protects the subtractions below, which would wrap for a shorter state.
    if (FAILED(hr) || good.size() < kHeaderBytes)
    {
        ctx.m_pReport->Fail(pName, L"saving the state failed (0x%08lX)",
                            static_cast<unsigned long>(hr));
        return;
    }
    // Must be refused, and leave the state as it was.
    std::vector<std::vector<BYTE>> refused;
    refused.push_back(std::vector<BYTE>());
    // Cuts inside the header, at its end, just behind it and one byte before the end of the state.
    // A 40-byte state gives 1, 23, 24, 25 and 39.
    const size_t lengths[] = {1, kHeaderBytes - 1, kHeaderBytes, kHeaderBytes + 1, good.size() - 1};
    for (size_t cb : lengths)
    {
        // Only true prefixes belong in the list, since the full length would be a valid state. For
        // a 24-byte state the lengths 24 and 25 drop out and 23 appears twice, which does no harm.
        if (cb < good.size()) refused.emplace_back(good.begin(), good.begin() + cb);
    }
    const long cRandomCuts = Scaled(ctx, 2, 40);
    for (long i = 0; i < cRandomCuts && good.size() > 1; ++i)
    {
        // Both bounds are inclusive: 0 may be drawn and repeats the empty stream, while the full
        // length can't be.
        const size_t cb = std::uniform_int_distribution<size_t>(0, good.size() - 1)(ctx.m_random);
        refused.emplace_back(good.begin(), good.begin() + cb);
    }
    // All streams go to the same filter one after another. The comparison with good at the end of
    // each pass ensures that the next one starts from the same state.
    for (const std::vector<BYTE>& stream : refused)
    {
        hr = LoadState(pFilter.Get(), stream);
        if (SUCCEEDED(hr))
        {
            ctx.m_pReport->Fail(pName,
                                L"IPersistStream::Load accepted %u of the %u bytes of a "
                                L"saved state (0x%08lX). The rule: SetState returns FALSE "
                                L"for a block of the wrong size or layout",
                                static_cast<unsigned>(stream.size()),
                                static_cast<unsigned>(good.size()), static_cast<unsigned long>(hr));
            return;
        }
        std::vector<BYTE> after;
        // A save that fails after the refusal counts as a changed state too.
        if (FAILED(SaveState(pFilter.Get(), &after)) || after != good)
        {
            ctx.m_pReport->Fail(pName,
                                L"a refused stream of %u bytes changed the saved state. "
                                L"The rule: SetState that returns FALSE changes nothing",
                                static_cast<unsigned>(stream.size()));
            return;
        }
    }
    // Random streams: any answer, no harm. With the right header, random bodies reach
    // the plug-in's SetState.
    const long cRandom = Scaled(ctx, 3, 60);
    long cAccepted = 0;
    for (long i = 0; i < cRandom; ++i)
    {
        std::vector<BYTE> stream;
        // Every third stream is random from its first byte, header included: at i = 2 it is
        // 1048576 bytes long, and from i = 5 on it is 0 to 63 bytes longer than the good state.
        // The others keep the good header.
        if (i % 3 == 2)
        {
            stream = RandomBytes(ctx, i < 3 ? (1u << 20) : good.size() + (ctx.m_random() % 64));
        }
        else
        {
            stream = good;
            // Empty when the state is only a header; the stream is then the good state itself.
            const std::vector<BYTE> body = RandomBytes(ctx, good.size() - kHeaderBytes);
            std::copy(body.begin(), body.end(), stream.begin() + kHeaderBytes);
        }
        // Acceptance is only counted. Any answer is allowed here, so the state isn't compared
        // afterwards.
        if (SUCCEEDED(LoadState(pFilter.Get(), stream))) ++cAccepted;
    }
    // The filter goes on working after all of it.
    CPushSource::Config config;
    if (!FindWorkingFormat(ctx, &config, true))
    {
        FailNoWorkingFormat(ctx, pName);
        return;
    }
    config.m_eSignal = CPushSource::SignalNoise;
    config.m_llTotalFrames = 20000;
    SOneRun run;
    // Runs the filter that took all the streams above, in whatever state they left it. A new
    // filter would prove nothing here.
    StreamOnce(ctx, pFilter.Get(), config, true, kRunTimeoutMs, -1, &run);
    if (FAILED(run.m_hrBuild) || !run.m_outcome.Clean())
    {
        ctx.m_pReport->Fail(
            pName, L"after the invalid streams the filter no longer processes: %ls",
            FAILED(run.m_hrBuild) ? run.m_why.c_str() : run.m_outcome.Describe().c_str());
        return;
    }
    LONGLONG cNonFinite = 0;
    LONGLONG cSub = 0;
    LONGLONG iFirst = 0;
    // When ScanSamples returns false the samples go unchecked and the check can still pass. The
    // subnormal count and the first position aren't used here.
    if (ScanSamples(run.m_wfxOut, run.m_data, &cNonFinite, &cSub, &iFirst) && cNonFinite != 0)
    {
        ctx.m_pReport->Fail(pName,
                            L"after the random states the output holds %lld NaN or Inf "
                            L"samples",
                            cNonFinite);
        return;
    }
    ctx.m_pReport->Pass(pName,
                        L"%u empty or truncated streams refused with the state kept; "
                        L"%ld random streams (%ld accepted), processing still sound",
                        static_cast<unsigned>(refused.size()), cRandom, cAccepted);
}

namespace
{
// Shared by the check and its worker thread. Only the stop flag is touched by both while the
// thread runs. The filter pointer and the load flag are set before the start, and the counters are
// read after the wait, so they need no atomics.
struct SStateThread
{
    IBaseFilter* m_pFilter = nullptr;  // marshalling is not needed: the filter is free-threaded
    std::atomic<bool> m_bStop{false};
    bool m_bLoadToo = false;
    // Counts passes of the loop, failed ones too, so it serves as the total in the failure
    // message.
    LONG m_cSaves = 0;
    LONG m_cFailures = 0;
    HRESULT m_hrFirstFailure = S_OK;
};

// Saves the state over and over without a pause until told to stop, so the calls overlap the
// running stream. Failures are recorded and not reported from here; the check reads them once the
// thread has ended.
unsigned __stdcall StateThreadProc(void* pContext)
{
    SStateThread* pThread = static_cast<SStateThread*>(pContext);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::vector<BYTE> last;
    while (!pThread->m_bStop.load())
    {
        std::vector<BYTE> bytes;
        HRESULT hr = SaveState(pThread->m_pFilter, &bytes);
        // Loads the state saved one pass earlier, not the one just saved. The first pass has none
        // yet and only saves.
        if (SUCCEEDED(hr) && pThread->m_bLoadToo && !last.empty())
        {
            hr = LoadState(pThread->m_pFilter, last);
        }
        if (FAILED(hr))
        {
            // The old value is 0 only at the first failure, so later ones raise the count but keep
            // the first error code.
            if (pThread->m_cFailures++ == 0) pThread->m_hrFirstFailure = hr;
        }
        last = bytes;
        ++pThread->m_cSaves;
    }
    CoUninitialize();
    return 0;
}
}  // namespace

// Each round streams noise through a new filter while StateThreadProc works on the same filter.
// State failures are reported before stream failures, so a round that has both names the state
// call.
void CheckStateWhileProcessing(SCheckContext& ctx, const wchar_t* pName)
{
    CPushSource::Config config;
    if (!FindWorkingFormat(ctx, &config, true))
    {
        FailNoWorkingFormat(ctx, pName);
        return;
    }
    const long cRounds = Scaled(ctx, 1, 4);
    LONG cSaves = 0;
    for (long r = 0; r < cRounds; ++r)
    {
        TComPtr<IBaseFilter> pFilter;
        if (!MakeFilter(ctx, pName, &pFilter)) return;
        config.m_eSignal = CPushSource::SignalNoise;
        config.m_cFramesPerBuffer =
            r == 0 ? 256 : std::uniform_int_distribution<LONG>(1, 2048)(ctx.m_random);
        // Four seconds of audio: at 48000 Hz that is 192000 frames, or 750 buffers of 256 in round
        // 0.
        config.m_llTotalFrames = static_cast<LONGLONG>(config.m_nSamplesPerSec) * 4;
        SStateThread state;
        state.m_pFilter = pFilter.Get();
        // Odd rounds load as well as save, so a run with a single round tests saving only.
        state.m_bLoadToo = r % 2 == 1;
        // _beginthreadex returns 0 on failure, which the null test below catches. On success the
        // handle has to be closed here.
        HANDLE hThread = reinterpret_cast<HANDLE>(
            _beginthreadex(nullptr, 0, StateThreadProc, &state, 0, nullptr));
        if (hThread == nullptr)
        {
            ctx.m_pReport->Fail(pName, L"no thread can be started");
            return;
        }
        SOneRun run;
        StreamOnce(ctx, pFilter.Get(), config, true, 30000, -1, &run);
        // Stop, wait, then close. The thread uses state and the filter, which both end with this
        // round, so no return may come between its start and the end of the wait.
        state.m_bStop = true;
        WaitForSingleObject(hThread, INFINITE);
        CloseHandle(hThread);
        cSaves += state.m_cSaves;
        if (state.m_cFailures != 0)
        {
            ctx.m_pReport->Fail(pName,
                                L"%ld of %ld state %ls from another thread failed, the "
                                L"first with 0x%08lX (%ls)",
                                static_cast<long>(state.m_cFailures),
                                static_cast<long>(state.m_cSaves),
                                state.m_bLoadToo ? L"saves and loads" : L"saves",
                                static_cast<unsigned long>(state.m_hrFirstFailure),
                                DescribeError(state.m_hrFirstFailure));
            return;
        }
        if (FAILED(run.m_hrBuild) || !run.m_outcome.Clean())
        {
            ctx.m_pReport->Fail(
                pName, L"the stream failed while another thread read the state: %ls",
                FAILED(run.m_hrBuild) ? run.m_why.c_str() : run.m_outcome.Describe().c_str());
            return;
        }
        LONGLONG cNonFinite = 0;
        LONGLONG cSub = 0;
        LONGLONG iFirst = 0;
        if (ScanSamples(run.m_wfxOut, run.m_data, &cNonFinite, &cSub, &iFirst) && cNonFinite != 0)
        {
            ctx.m_pReport->Fail(pName, L"%lld NaN or Inf samples while the state was read",
                                cNonFinite);
            return;
        }
    }
    ctx.m_pReport->Pass(pName, L"%ld saves (and loads) from another thread during %ld streams",
                        static_cast<long>(cSaves), cRounds);
}
