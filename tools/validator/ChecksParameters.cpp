// The parameters check: the declaration against the values a filter takes through
// IMediaParams, the plug-in's own answer to values outside the range, values set from
// another thread while the filter streams, and the values a saved state carries.
#include <process.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ComPtr.h"
#include "Console.h"
#include "ParameterTable.h"
#include "ValidatorChecks.h"

namespace
{
// Values of a whole kind tried one by one up to this many; beyond, sampled.
const long kMaxWholeValues = 4096;

bool IsWhole(const SParameterEntry& entry)
{
    return entry.m_eType != MPT_FLOAT;
}

// Whether a value read back is the one set: exactly for whole kinds, to a float's
// rounding of the range otherwise.
bool SameValue(const SParameterEntry& entry, float fSet, float fRead)
{
    if (IsWhole(entry)) return fSet == fRead;
    const double dScale = std::fabs(entry.m_fMaximum) + std::fabs(entry.m_fMinimum) + 1.0;
    return std::fabs(static_cast<double>(fSet) - fRead) <= 1e-6 * dScale;
}

// A random value within the range, whole for the whole kinds.
float RandomValue(SCheckContext& ctx, const SParameterEntry& entry)
{
    if (IsWhole(entry))
    {
        const long lFirst = static_cast<long>(entry.m_fMinimum);
        const long lLast = static_cast<long>(entry.m_fMaximum);
        return static_cast<float>(std::uniform_int_distribution<long>(lFirst, lLast)(ctx.m_random));
    }
    const float f =
        std::uniform_real_distribution<float>(entry.m_fMinimum, entry.m_fMaximum)(ctx.m_random);
    return f > entry.m_fMaximum ? entry.m_fMaximum : f;
}

// The values tried for one parameter: every one of a whole kind (sampled past
// kMaxWholeValues), else the bounds, the default and random ones between.
std::vector<float> ValuesToTry(SCheckContext& ctx, const SParameterEntry& entry)
{
    std::vector<float> values = {entry.m_fMinimum, entry.m_fMaximum, entry.m_fDefault};
    const double dSpan = static_cast<double>(entry.m_fMaximum) - entry.m_fMinimum;
    if (IsWhole(entry) && dSpan < kMaxWholeValues)
    {
        for (long v = 0; v <= static_cast<long>(dSpan); ++v)
            values.push_back(entry.m_fMinimum + static_cast<float>(v));
        return values;
    }
    const long cSamples = Scaled(ctx, 16, 256);
    for (long i = 0; i < cSamples; ++i) values.push_back(RandomValue(ctx, entry));
    return values;
}

std::wstring Text(double dValue)
{
    wchar_t sz[64];
    swprintf(sz, 64, L"%.9g", dValue);
    return sz;
}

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

// A new filter's values are the declared defaults; every value tried is taken and reads
// back. "" or the first finding.
std::wstring CheckValuesReadBack(SCheckContext& ctx, const CParameterTable& table, long* pcSet)
{
    IMediaParams* pParams = table.Params();
    for (size_t i = 0; i < table.Count(); ++i)
    {
        const SParameterEntry& entry = table.At(i);
        const DWORD dwIndex = static_cast<DWORD>(i);
        MP_DATA value = 0.0f;
        HRESULT hr = pParams->GetParam(dwIndex, &value);
        if (FAILED(hr) || !SameValue(entry, entry.m_fDefault, value))
        {
            return L"parameter \"" + entry.m_name + L"\" of a new filter reads " +
                   (FAILED(hr) ? std::wstring(DescribeError(hr)) : Text(value)) +
                   L", not its default " + Text(entry.m_fDefault);
        }
        for (float fValue : ValuesToTry(ctx, entry))
        {
            hr = pParams->SetParam(dwIndex, fValue);
            if (FAILED(hr))
            {
                return L"parameter \"" + entry.m_name + L"\" refuses " + Text(fValue) +
                       L", within its range " + table.DescribeRange(i) + L": " + DescribeError(hr);
            }
            ++*pcSet;
            hr = pParams->GetParam(dwIndex, &value);
            if (FAILED(hr) || !SameValue(entry, fValue, value))
            {
                return L"parameter \"" + entry.m_name + L"\" set to " + Text(fValue) +
                       L" reads back " +
                       (FAILED(hr) ? std::wstring(DescribeError(hr)) : Text(value));
            }
        }
    }
    return std::wstring();
}

// Values outside the range, given to the plug-in's own interface (the filter refuses
// them before the plug-in sees them): each refused with the old value kept, or taken as
// a value within the range. "" or the first finding; *pbAsked false without the
// plug-in's interface on the filter.
std::wstring CheckOutsideValues(IBaseFilter* pFilter, const CParameterTable& table, bool* pbAsked)
{
    TComPtr<IPlugInParameters> pPlugIn;
    *pbAsked = SUCCEEDED(pFilter->QueryInterface(IID_IPlugInParameters, pPlugIn.OutVoid()));
    if (!*pbAsked) return std::wstring();
    for (size_t i = 0; i < table.Count(); ++i)
    {
        const SParameterEntry& entry = table.At(i);
        const LONG nIndex = static_cast<LONG>(i);
        const float fSpan = entry.m_fMaximum - entry.m_fMinimum;
        const float fStep = fSpan > 1.0f ? fSpan : 1.0f;
        const float kOutside[] = {
            entry.m_fMinimum - fStep,
            entry.m_fMaximum + fStep,
            std::numeric_limits<float>::quiet_NaN(),
            std::numeric_limits<float>::infinity(),
            -std::numeric_limits<float>::infinity(),
        };
        for (float fValue : kOutside)
        {
            if (!pPlugIn->SetParameter(nIndex, entry.m_fDefault))
                return L"parameter \"" + entry.m_name + L"\" refuses its default";
            const BOOL bTaken = pPlugIn->SetParameter(nIndex, fValue);
            const float fRead = pPlugIn->GetParameter(nIndex);
            const bool bWithin = fRead >= entry.m_fMinimum && fRead <= entry.m_fMaximum;
            if (!bTaken && !SameValue(entry, entry.m_fDefault, fRead))
            {
                return L"parameter \"" + entry.m_name + L"\" refuses " + Text(fValue) +
                       L" but reads " + Text(fRead) + L" afterwards, not the value it kept";
            }
            if (bTaken && !bWithin)
            {
                return L"parameter \"" + entry.m_name + L"\" takes " + Text(fValue) +
                       L", outside " + table.DescribeRange(i) + L", and reads " + Text(fRead);
            }
        }
        pPlugIn->SetParameter(nIndex, entry.m_fDefault);
    }
    return std::wstring();
}

struct SSetterThread
{
    const CParameterTable* m_pTable = nullptr;
    std::mt19937 m_random;
    std::atomic<bool> m_bStop{false};
    long m_cSets = 0;
    long m_cFailures = 0;
    HRESULT m_hrFirstFailure = S_OK;
};

unsigned __stdcall SetterThreadProc(void* pContext)
{
    SSetterThread* pThread = static_cast<SSetterThread*>(pContext);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const CParameterTable& table = *pThread->m_pTable;
    SCheckContext draws;
    draws.m_random = pThread->m_random;
    while (!pThread->m_bStop.load())
    {
        const size_t i =
            std::uniform_int_distribution<size_t>(0, table.Count() - 1)(draws.m_random);
        const float fValue = RandomValue(draws, table.At(i));
        const HRESULT hr = table.Params()->SetParam(static_cast<DWORD>(i), fValue);
        MP_DATA read = 0.0f;
        if (SUCCEEDED(hr)) table.Params()->GetParam(static_cast<DWORD>(i), &read);
        if (FAILED(hr) && pThread->m_cFailures++ == 0) pThread->m_hrFirstFailure = hr;
        ++pThread->m_cSets;
        Sleep(0);
    }
    CoUninitialize();
    return 0;
}

// Streams noise while another thread sets random values: the stream ends cleanly and
// no sample is NaN or infinite. "" or the finding.
std::wstring CheckWhileStreaming(SCheckContext& ctx, IBaseFilter* pFilter,
                                 const CParameterTable& table, long* pcSets)
{
    CPushSource::Config config;
    if (!FindWorkingFormat(ctx, &config, true))
        return L"the filter connects with none of the tried formats";
    config.m_eSignal = CPushSource::SignalNoise;
    config.m_cFramesPerBuffer = std::uniform_int_distribution<LONG>(64, 2048)(ctx.m_random);
    config.m_llTotalFrames = static_cast<LONGLONG>(config.m_nSamplesPerSec) * 4;
    SSetterThread setter;
    setter.m_pTable = &table;
    setter.m_random.seed(ctx.m_random());
    HANDLE hThread =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, SetterThreadProc, &setter, 0, nullptr));
    if (hThread == nullptr) return L"no thread can be started";
    SOneRun run;
    StreamOnce(ctx, pFilter, config, true, 30000, -1, &run);
    setter.m_bStop = true;
    WaitForSingleObject(hThread, INFINITE);
    CloseHandle(hThread);
    *pcSets += setter.m_cSets;
    if (setter.m_cFailures != 0)
    {
        return Text(setter.m_cFailures) + L" of " + Text(setter.m_cSets) +
               L" values within the range set from another thread were refused, the first "
               L"with " +
               DescribeError(setter.m_hrFirstFailure);
    }
    if (FAILED(run.m_hrBuild) || !run.m_outcome.Clean())
    {
        return L"the stream failed while another thread set values: " +
               (FAILED(run.m_hrBuild) ? run.m_why : run.m_outcome.Describe());
    }
    LONGLONG cNonFinite = 0;
    LONGLONG cSub = 0;
    LONGLONG iFirst = 0;
    if (ScanSamples(run.m_wfxOut, run.m_data, &cNonFinite, &cSub, &iFirst) && cNonFinite != 0)
    {
        return Text(static_cast<double>(cNonFinite)) +
               L" NaN or Inf samples while another thread set values, the first at sample " +
               Text(static_cast<double>(iFirst));
    }
    return std::wstring();
}

// Random values saved in one filter's state come back in a new filter loaded from it.
// "" or the finding; *pbStored false when the plug-in keeps no state to carry them.
std::wstring CheckStateCarriesValues(SCheckContext& ctx, const wchar_t* pName, IBaseFilter* pFilter,
                                     const CParameterTable& table, bool* pbStored)
{
    std::vector<float> values;
    for (size_t i = 0; i < table.Count(); ++i)
    {
        values.push_back(RandomValue(ctx, table.At(i)));
        table.Params()->SetParam(static_cast<DWORD>(i), values.back());
    }
    std::vector<BYTE> bytes;
    HRESULT hr = SaveState(pFilter, &bytes);
    if (FAILED(hr)) return L"the state cannot be saved: " + std::wstring(DescribeError(hr));
    // The version header alone: the plug-in keeps no state.
    *pbStored = bytes.size() > 24;
    if (!*pbStored) return std::wstring();
    TComPtr<IBaseFilter> pSecond;
    if (!MakeFilter(ctx, pName, &pSecond)) return L"no second filter can be made";
    hr = LoadState(pSecond.Get(), bytes);
    if (FAILED(hr)) return L"the saved state does not load: " + std::wstring(DescribeError(hr));
    CParameterTable second;
    if (second.Read(pSecond.Get()) != S_OK || second.Count() != table.Count())
        return L"a second filter declares other parameters";
    for (size_t i = 0; i < table.Count(); ++i)
    {
        MP_DATA value = 0.0f;
        hr = second.Params()->GetParam(static_cast<DWORD>(i), &value);
        if (FAILED(hr) || !SameValue(table.At(i), values[i], value))
        {
            return L"parameter \"" + table.At(i).m_name + L"\" saved at " + Text(values[i]) +
                   L" loads as " + (FAILED(hr) ? std::wstring(DescribeError(hr)) : Text(value));
        }
    }
    return std::wstring();
}
}  // namespace

void CheckParameters(SCheckContext& ctx, const wchar_t* pName)
{
    TComPtr<IBaseFilter> pFilter;
    if (!MakeFilter(ctx, pName, &pFilter)) return;
    CParameterTable table;
    const HRESULT hr = table.Read(pFilter.Get());
    if (FAILED(hr))
    {
        ctx.m_pReport->Fail(pName, L"the parameters cannot be read: %ls", DescribeError(hr));
        return;
    }
    if (hr == S_FALSE)
    {
        ctx.m_pReport->Pass(pName, L"the filter declares no parameters");
        return;
    }
    long cSet = 0;
    std::wstring finding = CheckValuesReadBack(ctx, table, &cSet);
    bool bAsked = false;
    if (finding.empty()) finding = CheckOutsideValues(pFilter.Get(), table, &bAsked);
    long cStreamSets = 0;
    if (finding.empty()) finding = CheckWhileStreaming(ctx, pFilter.Get(), table, &cStreamSets);
    bool bStored = false;
    if (finding.empty())
        finding = CheckStateCarriesValues(ctx, pName, pFilter.Get(), table, &bStored);
    if (!finding.empty())
    {
        ctx.m_pReport->Fail(pName, L"%ls", finding.c_str());
        return;
    }
    ctx.m_pReport->Pass(
        pName,
        L"%u declared; %ld values within the ranges read back%ls, %ld set from "
        L"another thread while streaming, %ls",
        static_cast<unsigned>(table.Count()), cSet,
        bAsked ? L", values outside refused or clamped" : L"", cStreamSets,
        bStored ? L"the state carries the values" : L"no state kept (the values are not stored)");
}
