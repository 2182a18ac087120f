// --set NAME=VALUE and --automate NAME=TIME:VALUE,... of process, play and edit: taken
// out of the command line before the subcommand's own options are parsed, and applied
// to a filter through IMediaParams (values, and envelopes on the stream's timeline).
#pragma once

#include <windows.h>
#include <strmif.h>

#include <string>
#include <vector>

#include "ExitCodes.h"

class CParameterTable;

struct SParameterSetting
{
    std::wstring m_name;
    std::wstring m_value;
    int m_iPlugIn = 0;  // the plug-in the option follows, counted from 0
};

struct SAutomationPoint
{
    REFERENCE_TIME m_rtAt = 0;
    std::wstring m_value;
};

struct SAutomation
{
    std::wstring m_name;
    std::wstring m_text;  // as given, for messages
    std::vector<SAutomationPoint> m_points;
    int m_iPlugIn = 0;
};

// The options of one command line, single-threaded.
class CParameterOptions
{
public:
    // Takes every "--set NAME=VALUE" (repeatable) and, with bAutomate, every "--automate
    // NAME=TIME:VALUE,..." (times in seconds, ascending) out of argv[iFirst..argc-1].
    // Each belongs to the plug-in it follows: the options before the second --plugin
    // to the first, and so on. The other words stay in order in Argc/Argv, which keep
    // argv[0..iFirst-1]. kExitBadArguments after a message for a malformed option.
    EExitCode Extract(int argc, wchar_t** argv, int iFirst, bool bAutomate);
    int Argc() const { return static_cast<int>(m_rest.size()); }
    wchar_t** Argv() { return m_rest.data(); }

    bool Empty() const { return m_settings.empty() && m_automations.empty(); }

    // Sets the values, then adds the envelopes, of plug-in iPlugIn's options on pFilter.
    // kExitBadArguments with a message listing the filter's parameters and their ranges
    // for an unknown name or a value out of range; a refused value or envelope is
    // kExitBadArguments too.
    EExitCode ApplyTo(IBaseFilter* pFilter, int iPlugIn) const;

private:
    EExitCode ApplySetting(const CParameterTable& table, const SParameterSetting& setting) const;
    EExitCode ApplyAutomation(const CParameterTable& table, const SAutomation& automation) const;

    std::vector<wchar_t*> m_rest;
    std::vector<SParameterSetting> m_settings;
    std::vector<SAutomation> m_automations;
};
