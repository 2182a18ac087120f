// The streaming checks: formats, buffer sizes, finite output, the tail, the output
// capacity of the converting kinds.
#include <algorithm>
#include <cwchar>
#include <string>

#include "ActiveMovieManager.h"
#include "ComPtr.h"
#include "ProcessorProbe.h"
#include "ValidatorChecks.h"

namespace
{
// The tail check passes its own 20000, which its failure message quotes as 20 s.
const DWORD kRunTimeoutMs = 15000;

// One verdict for a run that had to be clean; false after reporting a failure.
bool RequireClean(SCheckContext& ctx, const wchar_t* pName, const SOneRun& run,
                  const std::wstring& what)
{
    // The tests run from the broadest cause to the narrowest and stop at the first hit, so a run
    // yields at most one failure. The text in what names the run in each message.
    if (FAILED(run.m_hrBuild))
    {
        ctx.m_pReport->Fail(pName, L"%ls: %ls (0x%08lX)", what.c_str(), run.m_why.c_str(),
                            static_cast<unsigned long>(run.m_hrBuild));
        return false;
    }
    if (!run.m_outcome.Clean())
    {
        ctx.m_pReport->Fail(pName, L"%ls: %ls", what.c_str(), run.m_outcome.Describe().c_str());
        return false;
    }
    // Checked apart from the outcome, so a stream that ended cleanly still fails if an output
    // sample cut a frame in two.
    if (run.m_cPartialFrames != 0)
    {
        ctx.m_pReport->Fail(pName, L"%ls: %ld output samples hold no whole number of frames",
                            what.c_str(), static_cast<long>(run.m_cPartialFrames));
        return false;
    }
    // The probe's finding isn't part of run, so it is asked for separately. Any text at all fails
    // the run, even if the stream looked right at the sink.
    const std::wstring finding = ProbeFinding();
    if (!finding.empty())
    {
        ctx.m_pReport->Fail(pName, L"%ls: %ls", what.c_str(), finding.c_str());
        return false;
    }
    return true;
}

// Picks the kinds for which CheckBufferSizes demands at least as many bytes out as in.
bool IsInPlaceKind(const SCheckContext& ctx)
{
    return ctx.m_class.m_lKind == FK_INPLACE || ctx.m_class.m_lKind == FK_SYNTH;
}
}  // namespace

// Tries 2 sample formats, 2 channel counts and 8 rates, 32 combinations in all. A plug-in may
// refuse any of them, but one that connects must also stream cleanly. Refusing all of them is a
// failure.
void CheckConnectFormats(SCheckContext& ctx, const wchar_t* pName)
{
    static const DWORD kRates[] = {11025, 22050, 44100, 48000, 88200, 96000, 176400, 192000};
    int cAccepted = 0;
    int cRefused = 0;
    for (CPushSource::SampleFormat eFormat : {CPushSource::FormatPcm16, CPushSource::FormatFloat32})
    {
        for (WORD nChannels : {static_cast<WORD>(1), static_cast<WORD>(2)})
        {
            for (DWORD nRate : kRates)
            {
                CPushSource::Config config;
                config.m_eFormat = eFormat;
                config.m_nChannels = nChannels;
                config.m_nSamplesPerSec = nRate;
                config.m_cFramesPerBuffer = 480;
                // Not a multiple of the buffer size: eight buffers of 480 take 3840 frames and
                // leave 256.
                config.m_llTotalFrames = 4096;
                config.m_eSignal = CPushSource::SignalSine;
                SOneRun run;
                StreamOnce(ctx, nullptr, config, false, kRunTimeoutMs, -1, &run);
                // Any failure to build the graph counts as a refusal, whatever its code. Only runs
                // that got past this point can fail the check.
                if (FAILED(run.m_hrBuild))
                {
                    ++cRefused;
                    continue;
                }
                if (!RequireClean(ctx, pName, run, FormatText(config) + L" connected but"))
                {
                    return;
                }
                ++cAccepted;
            }
        }
    }
    if (cAccepted == 0)
    {
        FailNoWorkingFormat(ctx, pName);
        return;
    }
    // Accepted and refused add up to 32 here, since every combination that neither failed nor was
    // refused was counted as accepted.
    ctx.m_pReport->Pass(pName, L"%d formats connect and stream, %d refused cleanly", cAccepted,
                        cRefused);
}

// Streams noise once per buffer size, first the fixed sizes in the base format, then random ones.
// Empty output samples are summed over all runs and lead to a warning, not a failure.
void CheckBufferSizes(SCheckContext& ctx, const wchar_t* pName)
{
    CPushSource::Config base;
    if (!FindWorkingFormat(ctx, &base, true))
    {
        FailNoWorkingFormat(ctx, pName);
        return;
    }
    // The smallest and largest sizes, odd ones and others that are no power of two. The random
    // sizes are appended behind these, and the loop tells them apart by index.
    std::vector<LONG> sizes = {1, 2, 3, 7, 64, 100, 441, 512, 1000, 4096, 16384, 65536};
    std::uniform_int_distribution<LONG> randomSize(1, 65536);
    const long cRandom = Scaled(ctx, 0, 20);
    for (long i = 0; i < cRandom; ++i) sizes.push_back(randomSize(ctx.m_random));
    LONG cEmpty = 0;
    // Must equal the number of sizes in the initial list. If a size is added there and this stays
    // at 12, the last fixed size is treated as a random one.
    const size_t cFixedSizes = 12;
    for (size_t iSize = 0; iSize < sizes.size(); ++iSize)
    {
        const LONG cFrames = sizes[iSize];
        CPushSource::Config config = base;
        // From strictness 5 the random sizes come in random formats too.
        const bool bRandomSize = iSize >= cFixedSizes;
        // RandomWorkingFormat is called only for a random size at strictness 5 or more. If it
        // finds nothing, config is set back to base, so nothing from the failed search is used.
        if (bRandomSize && ctx.m_lStrictness >= 5 && !RandomWorkingFormat(ctx, &config))
        {
            config = base;
        }
        config.m_cFramesPerBuffer = cFrames;
        // Three and a half buffers, so that the input ends inside one, but at least 2048 frames. A
        // size of 65536 gives 229376; a size of 100 would give 350 and is raised to 2048.
        config.m_llTotalFrames = std::max<LONGLONG>(3LL * cFrames + cFrames / 2, 2048);
        config.m_eSignal = CPushSource::SignalNoise;
        SOneRun run;
        StreamOnce(ctx, nullptr, config, false, kRunTimeoutMs, -1, &run);
        wchar_t szWhat[128];
        std::swprintf(szWhat, 128, L"%ld-frame buffers (%ls)", static_cast<long>(cFrames),
                      FormatText(config).c_str());
        if (!RequireClean(ctx, pName, run, szWhat)) return;
        cEmpty += run.m_cEmptySamples;
        // Frames times channels times bytes per sample. The 64-bit frame count comes first, so the
        // whole product is 64-bit: 229376 stereo float frames are 1835008 bytes.
        const LONGLONG llBytesIn = config.m_llTotalFrames * config.m_nChannels *
                                   (config.m_eFormat == CPushSource::FormatFloat32 ? 4 : 2);
        // Only a shortfall fails, since a tail may add bytes. Other kinds may change the rate or
        // the format, so their output size says nothing here.
        if (IsInPlaceKind(ctx) && run.m_llBytesOut < llBytesIn)
        {
            ctx.m_pReport->Fail(pName, L"%ls: %lld bytes in, only %lld out of an in-place filter",
                                szWhat, llBytesIn, run.m_llBytesOut);
            return;
        }
    }
    if (cEmpty != 0)
    {
        ctx.m_pReport->Warn(pName, L"%ld output samples carried no data (delivered empty)",
                            static_cast<long>(cEmpty));
    }
    ctx.m_pReport->Pass(pName, L"%u buffer sizes from 1 to 65536 frames (%ls), %ld random%ls",
                        static_cast<unsigned>(sizes.size()), FormatText(base).c_str(), cRandom,
                        cRandom > 0 && ctx.m_lStrictness >= 5 ? L" in random formats" : L"");
}

// Streams silence, noise and impulses in each round and scans the captured output. NaN or Inf
// fails at once; subnormal samples and an unreadable output format only warn, after all rounds.
void CheckOutputFinite(SCheckContext& ctx, const wchar_t* pName)
{
    CPushSource::Config base;
    if (!FindWorkingFormat(ctx, &base, true))
    {
        FailNoWorkingFormat(ctx, pName);
        return;
    }
    struct SSignal
    {
        CPushSource::Signal m_eSignal;
        const wchar_t* m_pName;
    };
    const SSignal signals[] = {{CPushSource::SignalSilence, L"silence"},
                               {CPushSource::SignalNoise, L"full-scale noise"},
                               {CPushSource::SignalImpulse, L"impulses"}};
    const long cRounds = Scaled(ctx, 1, 5);
    LONGLONG llSubnormal = 0;
    bool bReadable = true;
    WAVEFORMATEX wfxUnread = {};
    for (long r = 0; r < cRounds; ++r)
    {
        for (const SSignal& signal : signals)
        {
            CPushSource::Config config = base;
            // Round 0 keeps the base format for all three signals. Later rounds draw a format for
            // each signal and fall back to base when none is found.
            if (r > 0 && !RandomWorkingFormat(ctx, &config)) config = base;
            config.m_eSignal = signal.m_eSignal;
            config.m_uNoiseSeed = static_cast<unsigned>(ctx.m_random());
            config.m_cFramesPerBuffer =
                r == 0 ? 512 : std::uniform_int_distribution<LONG>(16, 4096)(ctx.m_random);
            // In later rounds the spacing is just over half a buffer, so the impulses move through
            // the buffers. With 512 frames it is 257, and two spacings are 514, which puts the
            // impulses two frames later in each following buffer.
            config.m_cImpulseSpacing = r == 0 ? 1024 : config.m_cFramesPerBuffer / 2 + 1;
            // Half a second at any rate, for example 22050 frames at 44100 Hz.
            config.m_llTotalFrames = config.m_nSamplesPerSec / 2;
            SOneRun run;
            // The flag is true in the runs whose m_data is read afterwards, as here. The other
            // checks in these sources pass false and use only counts and outcomes.
            StreamOnce(ctx, nullptr, config, true, kRunTimeoutMs, -1, &run);
            const std::wstring what =
                std::wstring(signal.m_pName) + L" (" + FormatText(config) + L")";
            if (!RequireClean(ctx, pName, run, what)) return;
            LONGLONG cNonFinite = 0;
            LONGLONG cSub = 0;
            LONGLONG iFirst = -1;
            // An output format that can't be scanned doesn't end the check: the other signals
            // still run, and the last such format is named in the warning.
            if (!ScanSamples(run.m_wfxOut, run.m_data, &cNonFinite, &cSub, &iFirst))
            {
                bReadable = false;
                wfxUnread = run.m_wfxOut;
                continue;
            }
            if (cNonFinite != 0)
            {
                ctx.m_pReport->Fail(pName,
                                    L"%ls: %lld NaN or Inf samples in the output, the "
                                    L"first at sample %lld",
                                    what.c_str(), cNonFinite, iFirst);
                return;
            }
            llSubnormal += cSub;
        }
    }
    if (!bReadable)
    {
        ctx.m_pReport->Warn(pName, L"the output format (tag %u, %u bits) cannot be read here",
                            static_cast<unsigned>(wfxUnread.wFormatTag),
                            static_cast<unsigned>(wfxUnread.wBitsPerSample));
    }
    if (llSubnormal != 0)
    {
        ctx.m_pReport->Warn(pName, L"%lld subnormal output samples (slow on many CPUs)",
                            llSubnormal);
    }
    ctx.m_pReport->Pass(pName, L"silence, full-scale noise and impulses, %ld rounds (%ls)", cRounds,
                        FormatText(base).c_str());
}

// Checks that the output ends after the input does, and measures how many frames it runs on. The
// length of the tail is only reported; what fails is a stream that doesn't end or isn't clean.
void CheckTailBounded(SCheckContext& ctx, const wchar_t* pName)
{
    CPushSource::Config config;
    if (!FindWorkingFormat(ctx, &config, true))
    {
        FailNoWorkingFormat(ctx, pName);
        return;
    }
    const long cRounds = Scaled(ctx, 1, 4);
    LONGLONG llLongestTail = 0;
    LONGLONG llShortestTail = 0;
    DWORD nOutputRate = 0;
    for (long r = 0; r < cRounds; ++r)
    {
        // Even rounds send impulses and odd ones noise. The format stays the same in all rounds,
        // so the tail lengths can be compared in frames.
        config.m_eSignal = r % 2 == 0 ? CPushSource::SignalImpulse : CPushSource::SignalNoise;
        config.m_cFramesPerBuffer =
            r == 0 ? 512 : std::uniform_int_distribution<LONG>(1, 8192)(ctx.m_random);
        config.m_llTotalFrames = config.m_nSamplesPerSec / 4;
        SOneRun run;
        StreamOnce(ctx, nullptr, config, false, 20000, -1, &run);
        if (FAILED(run.m_hrBuild))
        {
            ctx.m_pReport->Fail(pName, L"%ls (0x%08lX)", run.m_why.c_str(),
                                static_cast<unsigned long>(run.m_hrBuild));
            return;
        }
        // Overrun and timeout are tested before RequireClean, whose general message wouldn't name
        // the rule that was broken.
        if (run.m_outcome.m_bOverran)
        {
            ctx.m_pReport->Fail(pName,
                                L"the output went on past %ld s of audio after the input "
                                L"ended: the tail does not terminate. The rule: RenderTail "
                                L"returns FALSE once the held output is written; an "
                                L"asynchronous plug-in delivers its last block and then "
                                L"CAsyncOutput::DeliverEndOfStream",
                                kTailLimitSeconds);
            return;
        }
        if (run.m_outcome.m_bTimedOut)
        {
            ctx.m_pReport->Fail(pName,
                                L"no end of stream within 20 s of the input's end: the "
                                L"tail does not terminate. The rule: after the input's end "
                                L"of stream the filter delivers one downstream; an "
                                L"asynchronous plug-in calls CAsyncOutput::DeliverEndOfStream "
                                L"once NotifyEndOfStream has been called");
            return;
        }
        if (!RequireClean(ctx, pName, run, L"the stream")) return;
        // The tail: output frames beyond the input's length at the output's rate (a
        // converting or asynchronous plug-in may change the rate), negative when the
        // output is shorter.
        const WAVEFORMATEX& wfx = run.m_wfxOut;
        // Guards the divisions below. A round whose output format lacks these values still had to
        // end, but adds nothing to the tail lengths.
        if (wfx.nBlockAlign != 0 && wfx.nSamplesPerSec != 0 && config.m_nSamplesPerSec != 0)
        {
            // Multiplies before dividing to keep precision, in 64 bits. 11025 frames at 44100 Hz
            // become 12000 at 48000 Hz; if 12480 frames come out, the tail is 480 frames, or 10
            // ms.
            const LONGLONG llExpected =
                config.m_llTotalFrames * wfx.nSamplesPerSec / config.m_nSamplesPerSec;
            const LONGLONG llTail = run.m_llBytesOut / wfx.nBlockAlign - llExpected;
            // Round 0 sets both extremes, so the zeros they start with can't hide a longest tail
            // that is negative.
            if (r == 0 || llTail > llLongestTail) llLongestTail = llTail;
            if (r == 0 || llTail < llShortestTail) llShortestTail = llTail;
            nOutputRate = wfx.nSamplesPerSec;
        }
    }
    const double dTailMs = nOutputRate != 0 ? 1000.0 * llLongestTail / nOutputRate : 0.0;
    // A negative tail means less output than input at the output's rate. It is passed with its own
    // text, the sign turned round to give the missing frames.
    if (llShortestTail < 0)
    {
        ctx.m_pReport->Pass(pName,
                            L"the stream ends in every round (%ld); longest tail %lld frames "
                            L"(%.1f ms at %lu Hz); the shortest output was %lld frames short of "
                            L"the input's length",
                            cRounds, llLongestTail, dTailMs, nOutputRate, -llShortestTail);
        return;
    }
    ctx.m_pReport->Pass(pName,
                        L"the stream ends in every round (%ld); longest tail %lld frames "
                        L"(%.1f ms at %lu Hz)",
                        cRounds, llLongestTail, dTailMs, nOutputRate);
}

// Runs noise through each size and reads the probe's counters next to the outcome at the sink, so
// a write beyond the buffer is found even if the stream goes on to its end.
void CheckOutputCapacity(SCheckContext& ctx, const wchar_t* pName)
{
    CPushSource::Config base;
    if (!FindWorkingFormat(ctx, &base, true))
    {
        FailNoWorkingFormat(ctx, pName);
        return;
    }
    std::vector<LONG> sizes = {1, 17, 256, 1024, 4800, 65536};
    const long cRandom = Scaled(ctx, 0, 10);
    for (long i = 0; i < cRandom; ++i)
    {
        sizes.push_back(std::uniform_int_distribution<LONG>(1, 65536)(ctx.m_random));
    }
    LONG cSamplesOut = 0;
    for (LONG cFrames : sizes)
    {
        // Clears the counts before each run, so those read after it belong to this buffer size
        // alone. Without it an earlier size would be counted again in the total.
        ResetProbeCounts();
        CPushSource::Config config = base;
        config.m_cFramesPerBuffer = cFrames;
        // Two buffers and three frames more, so large sizes end with a nearly empty buffer: 65536
        // gives 131075 frames. Sizes up to 2046 get the minimum of 4096.
        config.m_llTotalFrames = std::max<LONGLONG>(2LL * cFrames + 3, 4096);
        config.m_eSignal = CPushSource::SignalNoise;
        SOneRun run;
        StreamOnce(ctx, nullptr, config, false, kRunTimeoutMs, -1, &run);
        const SProbeCounts counts = ReadProbeCounts();
        wchar_t szWhat[128];
        std::swprintf(szWhat, 128, L"%ld-frame buffers", static_cast<long>(cFrames));
        // Comes first because it is the most exact finding; a stream broken by the same fault
        // would otherwise be reported only as missing its end.
        if (counts.m_cBeyondCapacity != 0)
        {
            ctx.m_pReport->Fail(pName, L"%ls: %ls (%ld times)", szWhat, ProbeFinding().c_str(),
                                static_cast<long>(counts.m_cBeyondCapacity));
            return;
        }
        // The missing end of stream has its own message. RequireClean then covers what remains,
        // such as partial frames.
        if (FAILED(run.m_hrBuild) || !run.m_outcome.m_bEndOfStream)
        {
            ctx.m_pReport->Fail(
                pName, L"%ls: no end of stream reached the sink (%ls)", szWhat,
                FAILED(run.m_hrBuild) ? run.m_why.c_str() : run.m_outcome.Describe().c_str());
            return;
        }
        if (!RequireClean(ctx, pName, run, szWhat)) return;
        // Adds up the processing calls the probe saw, not output samples; the Pass message prints
        // it as calls.
        cSamplesOut += counts.m_cProcessCalls;
    }
    ctx.m_pReport->Pass(pName,
                        L"%u buffer sizes: every output within capacity, in whole "
                        L"frames, ended by the end of stream (%ld processing calls)",
                        static_cast<unsigned>(sizes.size()), static_cast<long>(cSamplesOut));
}
