// The validator's checks: each exercises one plug-in class in the running process and
// reports its verdicts. A check runs in a child process of its own (ValidateCommand),
// so a crash or a hang is that check's failure alone.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <random>
#include <string>
#include <vector>

#include "ActiveMovieManager.h"
#include "CheckReport.h"
#include "PushSource.h"
#include "StreamGraph.h"
#include "ServedClasses.h"

class CPlugInModule;

struct SCheckContext
{
    CPlugInModule* m_pModule = nullptr;
    SServedClass m_class;
    bool m_bEnumerated = false;  // m_class came from the library's enumeration
    long m_lStrictness = 5;
    unsigned m_uSeed = 0;
    std::mt19937 m_random;
    CCheckReport* m_pReport = nullptr;
};

typedef void (*PFNCheck)(SCheckContext& ctx, const wchar_t* pName);

struct SCheckInfo
{
    const wchar_t* m_pName;
    unsigned m_uKinds;  // bit per kind code (1 << kind)
    PFNCheck m_pfnRun;
    const wchar_t* m_pWhat;  // for --help and the README
};

extern const SCheckInfo g_Checks[];
extern const int g_cChecks;
const SCheckInfo* FindCheck(const wchar_t* pName);

// Kind 5: a filter whose kind the library could not be asked for.
const long kKindUnknownFilter = 5;
const unsigned kFilterKinds = (1u << FK_INPLACE) | (1u << FK_BUFTOBUF) | (1u << FK_ASYNC) |
                              (1u << FK_SYNTH) | (1u << kKindUnknownFilter);
const unsigned kPageKinds = 1u << FK_PROPPAGE;

// ---- shared by the checks (CheckSupport.cpp) ----
// A new object of the class through the DLL's own class object.
HRESULT CreateClassObject(const SCheckContext& ctx, REFIID riid, void** ppv);
// The DLL's DllCanUnloadNow, or E_NOTIMPL without the export.
HRESULT DllCanUnloadNowOf(const SCheckContext& ctx);
// Interposes the probe on the class's processor (once per process); false without.
bool EnsureProbe(SCheckContext& ctx, IBaseFilter* pFilter);
// A source format the filter connects with at both ends, float preferred; false when it
// takes none of the tried formats.
bool FindWorkingFormat(SCheckContext& ctx, CPushSource::Config* pConfig, bool bPreferFloat);
// The FAIL line of a check whose FindWorkingFormat found nothing: which formats were tried
// and the rule the filter broke.
void FailNoWorkingFormat(SCheckContext& ctx, const wchar_t* pName);
// A random one of the 32 test formats the filter connects with, from the check's draws.
bool RandomWorkingFormat(SCheckContext& ctx, CPushSource::Config* pConfig);
// Non-finite and subnormal samples in data of the format; false when the format is
// neither 16-bit PCM nor 32-bit float.
bool ScanSamples(const WAVEFORMATEX& wfx, const std::vector<BYTE>& data, LONGLONG* pcNonFinite,
                 LONGLONG* pcSubnormal, LONGLONG* piFirstBad);
std::wstring FormatText(const CPushSource::Config& config);
// Saves the filter's state into memory: S_OK with the bytes.
HRESULT SaveState(IBaseFilter* pFilter, std::vector<BYTE>* pBytes);
HRESULT LoadState(IBaseFilter* pFilter, const std::vector<BYTE>& bytes);
// The hidden window pages are activated in, made once.
HWND HiddenParentWindow();
// Output bytes a stream of llInputFrames at the source's rate may make in wfxOut: twice
// its length, and a tail of at most kTailLimitSeconds.
const long kTailLimitSeconds = 30;
LONGLONG OutputLimit(const CPushSource::Config& config, LONGLONG llInputFrames,
                     const WAVEFORMATEX& wfxOut);
// One run of a source through the class's filter (pFilter, or a new one when null) into
// the sink, up to the end of stream, an error, dwTimeoutMs or llMaxBytes of output
// (OutputLimit of the whole stream when negative).
struct SOneRun
{
    HRESULT m_hrBuild = E_FAIL;  // S_OK once the graph connected
    std::wstring m_why;          // the failing step, when it did not
    SRunOutcome m_outcome;
    std::vector<BYTE> m_data;  // with bRecord
    WAVEFORMATEX m_wfxOut = {};
    LONG m_cPartialFrames = 0;  // output samples that are no whole number of frames
    LONG m_cEmptySamples = 0;   // output samples of no data
    LONGLONG m_llBytesOut = 0;
};
void StreamOnce(SCheckContext& ctx, IBaseFilter* pFilter, const CPushSource::Config& config,
                bool bRecord, DWORD dwTimeoutMs, LONGLONG llMaxBytes, SOneRun* pRun);
// Describes the first probe violation since the last reset, "" for none.
std::wstring ProbeFinding();
// Repetition count for the strictness: lAtOne at 1, up to lAtTen at 10.
long Scaled(const SCheckContext& ctx, long lAtOne, long lAtTen);

// ---- the checks ----
void CheckClassName(SCheckContext& ctx, const wchar_t* pName);
void CheckClassObject(SCheckContext& ctx, const wchar_t* pName);
void CheckCreateRelease(SCheckContext& ctx, const wchar_t* pName);
void CheckConnectFormats(SCheckContext& ctx, const wchar_t* pName);
void CheckBufferSizes(SCheckContext& ctx, const wchar_t* pName);
void CheckOutputFinite(SCheckContext& ctx, const wchar_t* pName);
void CheckTailBounded(SCheckContext& ctx, const wchar_t* pName);
void CheckOutputCapacity(SCheckContext& ctx, const wchar_t* pName);
void CheckStateRoundTrip(SCheckContext& ctx, const wchar_t* pName);
void CheckStateInvalid(SCheckContext& ctx, const wchar_t* pName);
void CheckStateWhileProcessing(SCheckContext& ctx, const wchar_t* pName);
void CheckTransportCycles(SCheckContext& ctx, const wchar_t* pName);
void CheckAsyncAfterStop(SCheckContext& ctx, const wchar_t* pName);
void CheckPagesWhileProcessing(SCheckContext& ctx, const wchar_t* pName);
void CheckPageLifecycle(SCheckContext& ctx, const wchar_t* pName);
void CheckParameters(SCheckContext& ctx, const wchar_t* pName);
