// CParameterTable: reading the declaration through IMediaParamInfo and the value texts.
#include "ParameterTable.h"

#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cwctype>

namespace
{
bool SameText(const wchar_t* pA, const wchar_t* pB)
{
    return _wcsicmp(pA, pB) == 0;
}

// Every kind but MPT_FLOAT counts as whole, so booleans and enumerations refuse 1.5 just as
// integers do.
bool IsWhole(MP_TYPE eType)
{
    return eType != MPT_FLOAT;
}

std::wstring Number(float fValue)
{
    wchar_t sz[64];
    std::swprintf(sz, 64, L"%g", static_cast<double>(fValue));
    return sz;
}

// The name, unit and labels of "Name\0Unit\0Label\0...\0\0".
void SplitText(const WCHAR* pText, SParameterEntry* pEntry)
{
    // Each wcslen + 1 steps over one string and its terminator. The name and unit found here
    // replace the ones Read took from MP_PARAMINFO.
    const WCHAR* p = pText;
    pEntry->m_name = p;
    p += std::wcslen(p) + 1;
    pEntry->m_unit = p;
    p += std::wcslen(p) + 1;
    if (pEntry->m_eType != MPT_ENUM) return;
    // Both ends of the range count, so 0 to 2 gives three values. An empty string ends the list
    // early, which can leave fewer labels than values.
    const long cValues = static_cast<long>(pEntry->m_fMaximum - pEntry->m_fMinimum) + 1;
    for (long v = 0; v < cValues && *p != 0; ++v)
    {
        pEntry->m_labels.push_back(p);
        p += std::wcslen(p) + 1;
    }
}
}  // namespace

const wchar_t* ParameterKindName(MP_TYPE eType)
{
    switch (eType)
    {
        case MPT_INT:
            return L"integer";
        case MPT_BOOL:
            return L"boolean";
        case MPT_ENUM:
            return L"enumerated";
        default:
            return L"continuous";
    }
}

HRESULT CParameterTable::Read(IUnknown* pFilter)
{
    // Emptied first, so a repeated Read cannot mix the parameters of two filters.
    m_entries.clear();
    m_pParams.Reset();
    TComPtr<IMediaParamInfo> pInfo;
    // A filter without the interface simply has no parameters, hence S_FALSE and not a failure.
    if (FAILED(pFilter->QueryInterface(IID_IMediaParamInfo, pInfo.OutVoid()))) return S_FALSE;
    DWORD cParams = 0;
    HRESULT hr = pInfo->GetParamCount(&cParams);
    if (FAILED(hr)) return hr;
    if (cParams == 0) return S_FALSE;
    for (DWORD i = 0; i < cParams; ++i)
    {
        MP_PARAMINFO info = {};
        hr = pInfo->GetParamInfo(i, &info);
        if (FAILED(hr)) return hr;
        SParameterEntry entry;
        entry.m_eType = info.mpType;
        entry.m_dwCaps = info.mopCaps;
        entry.m_fMinimum = info.mpdMinValue;
        entry.m_fMaximum = info.mpdMaxValue;
        entry.m_fDefault = info.mpdNeutralValue;
        // The label and unit are fixed arrays of 32 characters that may be full with no
        // terminator, so the scan is bounded.
        entry.m_name.assign(info.szLabel, wcsnlen(info.szLabel, 32));
        entry.m_unit.assign(info.szUnitText, wcsnlen(info.szUnitText, 32));
        WCHAR* pText = nullptr;
        // The text is optional. Without it the label and unit from MP_PARAMINFO stay, and an
        // enumerated entry has no labels.
        if (SUCCEEDED(pInfo->GetParamText(i, &pText)) && pText)
        {
            SplitText(pText, &entry);
            // SplitText copies the strings, so the block can go back to the task allocator right
            // after it.
            CoTaskMemFree(pText);
        }
        m_entries.push_back(entry);
    }
    // The declaration alone is not enough: without IMediaParams the entries are dropped again and
    // the failure is returned.
    hr = pFilter->QueryInterface(IID_IMediaParams, m_pParams.OutVoid());
    if (FAILED(hr)) m_entries.clear();
    return hr;
}

int CParameterTable::Find(const wchar_t* pName) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
    {
        // The first match wins when two names differ only in case.
        if (SameText(m_entries[i].m_name.c_str(), pName)) return static_cast<int>(i);
    }
    return -1;
}

bool CParameterTable::ParseValue(size_t i, const wchar_t* pText, float* pfValue) const
{
    // The index is not checked, so it must be below Count(). The result is stored only when every
    // test has passed.
    const SParameterEntry& entry = m_entries[i];
    double dValue = 0.0;
    bool bFound = false;
    if (entry.m_eType == MPT_ENUM)
    {
        for (size_t v = 0; v < entry.m_labels.size() && !bFound; ++v)
        {
            if (!entry.m_labels[v].empty() && SameText(entry.m_labels[v].c_str(), pText))
            {
                // Labels count up from the minimum: with a minimum of 1, the third label (v = 2)
                // gives 3.
                dValue = entry.m_fMinimum + static_cast<double>(v);
                bFound = true;
            }
        }
    }
    if (entry.m_eType == MPT_BOOL)
    {
        static const wchar_t* const kOn[] = {L"on", L"true", L"yes"};
        static const wchar_t* const kOff[] = {L"off", L"false", L"no"};
        for (int k = 0; k < 3 && !bFound; ++k)
        {
            if (SameText(pText, kOn[k])) dValue = 1.0, bFound = true;
            if (SameText(pText, kOff[k])) dValue = 0.0, bFound = true;
        }
    }
    // Reached by numbers and by words that matched nothing, so an enumerated or boolean parameter
    // also takes its plain number.
    if (!bFound)
    {
        wchar_t* pEnd = nullptr;
        dValue = std::wcstod(pText, &pEnd);
        // Refuses text without a number, text with something after it such as "3dB", and the
        // infinities and NaN that wcstod accepts.
        if (pEnd == pText || *pEnd != L'\0' || !std::isfinite(dValue)) return false;
    }
    if (IsWhole(entry.m_eType) && dValue != std::floor(dValue)) return false;
    const float fValue = static_cast<float>(dValue);
    // Compared after narrowing to float, the type of the limits. A typed 0.1 then equals a minimum
    // of 0.1f, while as a double it would lie just below it.
    if (!(fValue >= entry.m_fMinimum && fValue <= entry.m_fMaximum)) return false;
    *pfValue = fValue;
    return true;
}

std::wstring CParameterTable::FormatValue(size_t i, float fValue) const
{
    const SParameterEntry& entry = m_entries[i];
    if (entry.m_eType == MPT_BOOL) return fValue != 0.0f ? L"on" : L"off";
    if (entry.m_eType == MPT_ENUM)
    {
        // The reverse of ParseValue's label step. A value without a label falls through to the
        // number and unit.
        const long v = static_cast<long>(fValue - entry.m_fMinimum);
        if (v >= 0 && static_cast<size_t>(v) < entry.m_labels.size() && !entry.m_labels[v].empty())
        {
            return entry.m_labels[v];
        }
    }
    std::wstring text = Number(fValue);
    if (!entry.m_unit.empty()) text += L" " + entry.m_unit;
    return text;
}

std::wstring CParameterTable::DescribeRange(size_t i) const
{
    const SParameterEntry& entry = m_entries[i];
    if (entry.m_eType == MPT_BOOL) return L"on or off";
    if (entry.m_eType == MPT_ENUM && !entry.m_labels.empty())
    {
        std::wstring text;
        for (size_t v = 0; v < entry.m_labels.size(); ++v)
        {
            // The last label is joined with "or" and those between with a comma. Three labels give
            // "A, B or C", two give "A or B".
            if (v > 0) text += v + 1 == entry.m_labels.size() ? L" or " : L", ";
            text += entry.m_labels[v];
        }
        return text;
    }
    std::wstring text = Number(entry.m_fMinimum) + L" to " + Number(entry.m_fMaximum);
    if (!entry.m_unit.empty()) text += L" " + entry.m_unit;
    if (entry.m_eType == MPT_INT) text += L", whole";
    return text;
}

std::wstring CParameterTable::RangeList() const
{
    std::wstring text;
    for (size_t i = 0; i < m_entries.size(); ++i)
    {
        text += L"  " + m_entries[i].m_name + L": " + DescribeRange(i) + L" (default " +
                FormatValue(i, m_entries[i].m_fDefault) + L")\n";
    }
    return text;
}
