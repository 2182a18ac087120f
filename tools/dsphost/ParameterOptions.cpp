// CParameterOptions: parsing --set and --automate, and applying them through IMediaParams.
#include "ParameterOptions.h"

#include <medparam.h>

#include <cmath>
#include <cwchar>

#include "Console.h"
#include "ParameterTable.h"

namespace
{
// Envelope points one --automate may give: the filter keeps 64 segments a parameter.
const size_t kMaxAutomationPoints = 64;
// Times are later multiplied by 1e7 into 100-nanosecond units; at this limit that gives 1e13, far
// inside the 64-bit range.
const double kMaxAutomationSeconds = 1e6;

// "NAME=REST" into its two halves; false without a name or an equals sign.
bool SplitAssignment(const wchar_t* pText, std::wstring* pName, std::wstring* pRest)
{
    // The first equals sign splits, so a name cannot contain one but the rest can: "A=B=C" gives
    // "A" and "B=C". An empty rest is accepted here, and --set rejects it itself.
    const wchar_t* pEquals = std::wcschr(pText, L'=');
    if (pEquals == nullptr || pEquals == pText) return false;
    pName->assign(pText, pEquals);
    pRest->assign(pEquals + 1);
    return true;
}

// "T:V,T:V,..." into points; false for a malformed list or times not in order.
bool ParsePoints(const std::wstring& text, std::vector<SAutomationPoint>* pPoints)
{
    size_t at = 0;
    double dLast = 0.0;
    // The comparison includes the end of the text so that an empty list or a trailing comma yields
    // one empty point, which is then refused for having no colon. After a proper last point, at is
    // one past the size and the loop ends.
    while (at <= text.size())
    {
        size_t comma = text.find(L',', at);
        if (comma == std::wstring::npos) comma = text.size();
        const std::wstring point = text.substr(at, comma - at);
        const size_t colon = point.find(L':');
        if (colon == std::wstring::npos || colon + 1 == point.size()) return false;
        const std::wstring time = point.substr(0, colon);
        wchar_t* pEnd = nullptr;
        const double dSeconds = std::wcstod(time.c_str(), &pEnd);
        // The whole time text must be a number. Written as a negated comparison, the order test
        // also refuses NaN, and as dLast starts at 0 it refuses negative times. Equal times pass,
        // so "1:0,1:5" is a valid list.
        if (time.empty() || *pEnd != L'\0' || !(dSeconds >= dLast) ||
            dSeconds > kMaxAutomationSeconds)
        {
            return false;
        }
        dLast = dSeconds;
        SAutomationPoint p;
        // Reference time counts 100-nanosecond units: 1.5 seconds becomes 15000000.
        p.m_rtAt = static_cast<REFERENCE_TIME>(std::llround(dSeconds * 1e7));
        // The value stays text here, because turning it into a number needs the plug-in's
        // parameter table, which ApplyAutomation has.
        p.m_value = point.substr(colon + 1);
        pPoints->push_back(p);
        at = comma + 1;
    }
    return !pPoints->empty() && pPoints->size() <= kMaxAutomationPoints;
}

EExitCode FailWithList(const CParameterTable& table, const wchar_t* pWhat)
{
    if (table.Count() == 0)
    {
        return Fail(kExitBadArguments, L"%ls: this plug-in declares no parameters", pWhat);
    }
    std::wstring list = table.RangeList();
    if (!list.empty()) list.pop_back();  // Fail ends the line itself
    return Fail(kExitBadArguments, L"%ls; the plug-in's parameters:\n%ls", pWhat, list.c_str());
}
}  // namespace

EExitCode CParameterOptions::Extract(int argc, wchar_t** argv, int iFirst, bool bAutomate)
{
    // The arguments before iFirst are copied unchanged, so iFirst means the same position in
    // m_rest as it did in argv.
    m_rest.assign(argv, argv + iFirst);
    int cPlugIns = 0;
    for (int i = iFirst; i < argc; ++i)
    {
        const bool bSet = std::wcscmp(argv[i], L"--set") == 0;
        // Where automation is not wanted, --automate is treated like any other argument and passes
        // through to m_rest.
        const bool bAutomation = bAutomate && std::wcscmp(argv[i], L"--automate") == 0;
        if (!bSet && !bAutomation)
        {
            if (std::wcscmp(argv[i], L"--plugin") == 0) ++cPlugIns;
            m_rest.push_back(argv[i]);
            continue;
        }
        const wchar_t* pOption = argv[i];
        if (i + 1 >= argc)
        {
            return Fail(kExitBadArguments, L"%ls needs a value (%ls)", pOption,
                        bSet ? L"NAME=VALUE" : L"NAME=SECONDS:VALUE,...");
        }
        // Taken whatever it looks like and skipped by the loop, so a value that resembles an
        // option is not read as one.
        const wchar_t* pValue = argv[++i];
        // An option belongs to the --plugin most recently seen: after the second one the index is
        // 1. Options before the first --plugin go to index 0, the same as those right after it.
        const int iPlugIn = cPlugIns > 0 ? cPlugIns - 1 : 0;
        std::wstring name;
        std::wstring rest;
        if (bSet)
        {
            if (!SplitAssignment(pValue, &name, &rest) || rest.empty())
            {
                return Fail(kExitBadArguments, L"--set '%ls': give NAME=VALUE", pValue);
            }
            m_settings.push_back({name, rest, iPlugIn});
            continue;
        }
        SAutomation automation;
        if (!SplitAssignment(pValue, &automation.m_name, &rest) ||
            !ParsePoints(rest, &automation.m_points))
        {
            return Fail(kExitBadArguments,
                        L"--automate '%ls': give NAME=SECONDS:VALUE,SECONDS:VALUE,... with "
                        L"the times in order, at most %u points",
                        pValue, static_cast<unsigned>(kMaxAutomationPoints));
        }
        automation.m_text = pValue;
        automation.m_iPlugIn = iPlugIn;
        m_automations.push_back(automation);
    }
    return kExitOk;
}

EExitCode CParameterOptions::ApplyTo(IBaseFilter* pFilter, int iPlugIn) const
{
    bool bAny = false;
    for (const SParameterSetting& s : m_settings) bAny = bAny || s.m_iPlugIn == iPlugIn;
    for (const SAutomation& a : m_automations) bAny = bAny || a.m_iPlugIn == iPlugIn;
    // With nothing meant for this plug-in its parameters are not even read, so a filter without
    // parameter interfaces passes.
    if (!bAny) return kExitOk;
    CParameterTable table;
    const HRESULT hr = table.Read(pFilter);
    if (FAILED(hr))
    {
        return Fail(kExitFailure, L"the filter's parameters cannot be read: %ls",
                    DescribeError(hr));
    }
    EExitCode eCode = kExitOk;
    // Settings go first and in command-line order, so the later of two for the same parameter
    // wins; automation follows. The first failure stops both loops, and what was applied before it
    // stays applied.
    for (size_t i = 0; i < m_settings.size() && eCode == kExitOk; ++i)
    {
        if (m_settings[i].m_iPlugIn == iPlugIn) eCode = ApplySetting(table, m_settings[i]);
    }
    for (size_t i = 0; i < m_automations.size() && eCode == kExitOk; ++i)
    {
        if (m_automations[i].m_iPlugIn == iPlugIn) eCode = ApplyAutomation(table, m_automations[i]);
    }
    return eCode;
}

EExitCode CParameterOptions::ApplySetting(const CParameterTable& table,
                                          const SParameterSetting& setting) const
{
    const std::wstring what = L"--set " + setting.m_name + L"=" + setting.m_value;
    const int iParam = table.Find(setting.m_name.c_str());
    if (iParam < 0)
    {
        return FailWithList(table, (what + L": no parameter of that name").c_str());
    }
    float fValue = 0.0f;
    // The text is checked against the table before the filter sees it, so a bad value gives the
    // list of ranges, while a refusal by SetParam below gives the plug-in's own error.
    if (!table.ParseValue(iParam, setting.m_value.c_str(), &fValue))
    {
        return FailWithList(table, (what + L": " + table.At(iParam).m_name + L" takes " +
                                    table.DescribeRange(iParam))
                                       .c_str());
    }
    const HRESULT hr = table.Params()->SetParam(static_cast<DWORD>(iParam), fValue);
    if (FAILED(hr))
    {
        return Fail(kExitBadArguments, L"%ls: the plug-in refuses the value: %ls", what.c_str(),
                    DescribeError(hr));
    }
    return kExitOk;
}

// Points of a parameter that ramps become linear segments from each point to the next;
// a single point, and every point of a parameter that only jumps (boolean, enumerated),
// becomes a jump to its value at its time, held until the next.
EExitCode CParameterOptions::ApplyAutomation(const CParameterTable& table,
                                             const SAutomation& automation) const
{
    const std::wstring what = L"--automate " + automation.m_text;
    const int iParam = table.Find(automation.m_name.c_str());
    if (iParam < 0)
    {
        return FailWithList(table, (what + L": no parameter of that name").c_str());
    }
    const SParameterEntry& entry = table.At(iParam);
    // Runs parallel to m_points, index for index. All values are parsed before AddEnvelope is
    // called, so one bad value means that no part of the envelope is sent.
    std::vector<float> values;
    for (const SAutomationPoint& point : automation.m_points)
    {
        float fValue = 0.0f;
        if (!table.ParseValue(iParam, point.m_value.c_str(), &fValue))
        {
            return FailWithList(
                table,
                (what + L": " + entry.m_name + L" takes " + table.DescribeRange(iParam)).c_str());
        }
        values.push_back(fValue);
    }
    // A ramp needs two ends, so a single point is sent as a jump even if the parameter can ramp
    // linearly.
    const bool bRamps = (entry.m_dwCaps & MP_CAPS_CURVE_LINEAR) != 0 && values.size() > 1;
    std::vector<MP_ENVELOPE_SEGMENT> segments;
    const size_t cPoints = automation.m_points.size();
    // Points 0:0, 2:10 and 5:4 make two ramps, 0 to 10 over seconds 0 to 2 and 10 to 4 over
    // seconds 2 to 5. As jumps they make three segments, holding 0, 10 and 4.
    for (size_t i = 0; i < (bRamps ? cPoints - 1 : cPoints); ++i)
    {
        MP_ENVELOPE_SEGMENT segment = {};
        segment.rtStart = automation.m_points[i].m_rtAt;
        // The last point has no successor, so its jump starts and ends at the same time. Ramps
        // stop one point earlier and always have a next one.
        segment.rtEnd = i + 1 < cPoints ? automation.m_points[i + 1].m_rtAt : segment.rtStart;
        segment.valStart = values[i];
        segment.valEnd = bRamps ? values[i + 1] : values[i];
        segment.iCurve = bRamps ? MP_CURVE_LINEAR : MP_CURVE_JUMP;
        segments.push_back(segment);
    }
    // All segments go in one call. There are never more of them than points, so the limit checked
    // in ParsePoints covers them too.
    const HRESULT hr = table.Params()->AddEnvelope(
        static_cast<DWORD>(iParam), static_cast<DWORD>(segments.size()), segments.data());
    if (FAILED(hr))
    {
        return Fail(kExitBadArguments, L"%ls: the filter refuses the envelope: %ls", what.c_str(),
                    DescribeError(hr));
    }
    return kExitOk;
}
