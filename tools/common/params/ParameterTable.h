// A filter's parameters as a host sees them through IMediaParamInfo: names, units,
// ranges, kinds and labels read once, values parsed from and written as text, and the
// listing the tools print.
#pragma once

#include <windows.h>
#include <medparam.h>

#include <string>
#include <vector>

#include "ComPtr.h"

struct SParameterEntry
{
    std::wstring m_name;
    std::wstring m_unit;                 // empty for none
    std::vector<std::wstring> m_labels;  // enumerated: one per value from m_fMinimum
    MP_TYPE m_eType = MPT_FLOAT;
    MP_CAPS m_dwCaps = 0;
    float m_fMinimum = 0.0f;
    float m_fMaximum = 0.0f;
    float m_fDefault = 0.0f;
};

// Single-threaded: one tool thread reads and uses it. Holds a reference to the filter's
// IMediaParams from Read on.
class CParameterTable
{
public:
    // S_OK with the parameters; S_FALSE for a filter without IMediaParamInfo or without
    // parameters (the table is then empty); a failure of the interfaces otherwise.
    HRESULT Read(IUnknown* pFilter);

    size_t Count() const { return m_entries.size(); }
    const SParameterEntry& At(size_t i) const { return m_entries[i]; }
    // Null when Read found no parameters.
    IMediaParams* Params() const { return m_pParams.Get(); }

    // The index of the parameter named pName, compared without case; -1 for none.
    int Find(const wchar_t* pName) const;
    // The value pText gives parameter i: a number (on/off, true/false, yes/no too for a
    // boolean; a label, without case, for an enumerated one), whole for the whole kinds
    // and within the range. False for anything else.
    bool ParseValue(size_t i, const wchar_t* pText, float* pfValue) const;
    // The value as a user reads it: the label, on/off, or the number with its unit.
    std::wstring FormatValue(size_t i, float fValue) const;
    // What parameter i takes: "-96 to 24 dB", "0 to 8, whole", "on or off",
    // "Draft, Standard or High".
    std::wstring DescribeRange(size_t i) const;
    // One line per parameter, "  Name: range (default D)", for messages.
    std::wstring RangeList() const;

private:
    TComPtr<IMediaParams> m_pParams;
    std::vector<SParameterEntry> m_entries;
};

// The kind's name as the listing shows it: continuous, integer, boolean, enumerated.
const wchar_t* ParameterKindName(MP_TYPE eType);
